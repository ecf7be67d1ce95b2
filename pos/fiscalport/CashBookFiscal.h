#pragma once
#include <QDateTime>
#include <QString>

// A deposit (Einlage) or a withdrawal (Entnahme) of the cash book.
enum class CashEntryKind { Deposit, Withdrawal };

// A deposit or withdrawal just saved, as the fiscal step logs it.
struct ManualCashLog {
    int id = 0; // ID_Kassenbuch
    CashEntryKind kind = CashEntryKind::Withdrawal;
    int slot = 3;            // the slot (0 = A … 3 = D) of the chosen rate
    double rate = 0;         // that rate in percent
    double signedAmount = 0; // positive for a deposit, negative for a withdrawal
    QString beleg, reason;
    QDateTime time;
};

// Where the German fiscal step logs manual cash-book entries in the TSE ("SonstigerVorgang"). It is
// called after the entry was saved; an error it raises (a failed finish) reaches the caller while
// the entry stays saved. The default does nothing, which is right with no fiscal mode on; the
// fiscal subsystem installs its own, which checks its mode and TSE state itself.
class CashBookFiscal {
public:
    virtual ~CashBookFiscal() = default;
    virtual void logManualEntry(const ManualCashLog& entry) { Q_UNUSED(entry); }

    static CashBookFiscal& instance();
    // Installs an implementation (not owned); nullptr restores the default.
    static void setInstance(CashBookFiscal* fiscal);
};
