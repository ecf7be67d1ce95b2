#pragma once
#include "ProcessData.h"
#include "TseStart.h"
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class TTSESwissBit;
class Tdm_datenbank;

// One receipt (or the counter-receipt of a cancellation) as its TSE transaction needs it.
struct TseReceipt {
    // The receipt's rows in BarverkaeufeGastro the result is stored on.
    int company = 1;       // Firma
    int period = 0;        // Periode_bv
    int receiptNumber = 0; // Barverkauf_nr
    // VAT and net of slots A to D (19 %, 7 %, 10.7 %, 0 %); negative on a counter-receipt.
    std::array<double, 4> vat{};
    std::array<double, 4> net{};
    double total = 0;    // BarBetrag
    int paymentType = 0; // Zahlungsart: 0 cash ("Bar"), anything else "Unbar"
    bool training = false; // booked in training: "AVTraining" in place of "Beleg"
    // A booking only: its table and whether every position of the table was settled, which resets
    // the table.
    int table = 0;
    bool tableFullySettled = false;
};

// What a receipt's TSE transaction stored on its rows, for printing.
struct TseReceiptResult {
    qint64 transactionNumber = -1;
    qint64 signatureCounter = -1;
    QString signature;   // base64
    QString processData; // of the finish
    QString startTime;   // hashTransactionItems
    QString endTime;     // sig
    QString qrText;      // JWSString and JWSSignatur
    // The cause when the TSE failed: the receipt is stored as one made without TSE (no transaction
    // values, times from the till's clock, qrText the outage code of TseOutage).
    QString outage;
    bool failed() const { return !outage.isEmpty(); }
};

// The timers of the main window in German mode.
struct TseTimers {
    int timeUpdateInterval = 3600000; // ms; a setting below 1000 becomes 3600000
    bool timeUpdateEnabled = true;    // cb_zeitaktualisieren
    int selfTestInterval = 86400000;  // ms
};
TseTimers TseTimersFor(int timeUpdateSetting, bool timeUpdateOn);

// RKSV and KassenSichV both on: shows and audits the refusal and returns true; the caller then does
// not open the booking.
bool RefuseBothFiscalModes(bool rksvOn, bool kassenSichVOn);

// The German fiscal mode of the running till: the TSE driver, the TSE state the sale window shows, and
// the transactions that orders, receipts, cancellations and cash-book entries log in the TSE. Created
// at program start when the mode is on; every operation assumes the mode is on.
//
// Errors: for orders and cash-book entries a finish the TSE refuses raises ETestException
// "TSE-Transaktion abschließen fehlgeschlagen!" + code (the caller keeps what it was about to change);
// a failed start is shown and logged by the driver. Receipts and cancellations never fail on the TSE:
// a TSE that fails makes them outage receipts (TseOutage), and the TSE is started again before the
// next receipt.
class KassenSichV {
public:
    static const QString qry_Barverkauf_KassenSichVUpdaten;
    static const QString qry_bestellungen;
    static const QString qry_Kassenbuch_TSEUpdaten; // :ptsedaten, :pfirma, :pid

    // Works on the till's data module. Without a driver, startAtProgramStart creates it.
    explicit KassenSichV(Tdm_datenbank& dm, std::unique_ptr<TTSESwissBit> tse = nullptr);
    ~KassenSichV();
    KassenSichV(const KassenSichV&) = delete;
    KassenSichV& operator=(const KassenSichV&) = delete;

    TseState& state() { return m_state; }
    const TseState& state() const { return m_state; }
    TTSESwissBit* tse() const { return m_tse.get(); }
    // A driver exists and the state reads "TSE OK".
    bool ready() const;

    // ---- Start and maintenance ----
    // Program start: the driver is created (loading the library from the program folder) unless one
    // was given, its clock set (failures ignored), then the TSE start runs. Returns its outcome.
    bool startAtProgramStart(const QString& pin, TseStartHost& host);
    // "TSE initialisieren" (also used by the program start).
    bool start(const QString& pin, TseStartHost& host);
    // Time-update timer: TSE clock to now (failures ignored), audit "Settime".
    void timeUpdateTick();
    // Self-test timer: self-test; a failure audits "Fehler tse_runSelfTest:" + name, else the clock is
    // set. Nothing is shown; raised errors are swallowed.
    void selfTestTick();

    // ---- Table transaction start (GastroObjekte.StartZeitUnix, true Unix seconds) ----
    bool isTableStarted(int table);
    void startTable(int table); // StartZeitUnix = now, Transaktionsnummer = 0
    void resetTable(int table); // both 0

    // ---- Orders ("Bestellung-V1") ----
    // This visit's positions of a table with quantity above 0, by Position_X.
    QList<OrderLine> visitOrderLines(int table, const QString& visitStamp);
    // Closing the sale window without a booking, while the table has positions: starts the table when
    // not started and logs this visit's lines with quantity above 0 (none: nothing is logged). False
    // when the TSE is not ready (nothing done). Raises on a finish error.
    bool logOrdersOnClose(int table, const QList<OrderLine>& visitLines);
    // Deleting a position: one from an earlier visit is withdrawn with its negated quantity first.
    // Returns whether the position may be deleted: true when not ready, for a position of this visit
    // or when logged; false on any failure (no further message).
    bool logDeletedPosition(const OrderLine& position, bool ofEarlierVisit);
    // Moving positions to targetTable: the moved positions of this visit are logged (after setting the
    // TSE clock); when anyMoved, a target without start is started. Raises on a finish error (the caller
    // rolls the move back). False when the TSE is not ready (nothing done).
    bool logMovedPositions(int targetTable, const QList<OrderLine>& currentVisitLines, bool anyMoved);
    // The lines as one order as they are (a withdrawn order carries its negated quantity). Raises on a
    // finish error and when there is no driver; the caller has asked ready().
    void logOrder(const QList<OrderLine>& lines);

    // ---- Receipts ("Kassenbeleg-V1") ----
    // Inside the booking's database transaction: start, finish with the slot amounts, total and payment
    // kind; the result is stored on the receipt's rows and the table reset when it was fully settled.
    // A TSE that is not ready, or whose start or finish fails, makes it an outage receipt (stored
    // with the cause; the first of an outage shows MsgBegins and is audited); the state becomes
    // "TSE NICHT OK" and a transaction started but not finished is kept to be finished later.
    TseReceiptResult logReceipt(const TseReceipt& receipt);
    // Inside the cancellation's database transaction, for the counter-receipt (negative amounts): as
    // a receipt, without a table.
    TseReceiptResult logCancellation(const TseReceipt& counterReceipt);
    // Writes the result onto every row of the receipt (Umsatzzaehler 0).
    void storeReceiptResult(int company, int period, int receiptNumber, const TseReceiptResult& result);

    // ---- Cash book ("SonstigerVorgang") ----
    // After the cash-book row was saved: a deposit or withdrawal of gross at vatRate. False when the
    // TSE is not ready (nothing done). Raises on a finish error (the cash-book row stays). With the
    // row's ID_Kassenbuch, what the TSE signed is kept on the row (TSEDaten, the fields of a receipt's
    // QR text with the type "SonstigerVorgang") for the DSFinV-K export.
    bool logCashBookEntry(double gross, double vatRate, bool deposit, int cashBookId = 0);

    // ---- Outage ----
    // Before a receipt: a TSE that is not ready is started again quietly (no wait window, its failures
    // neither shown nor audited: the outage receipt names the cause). Once it is ready, transactions
    // the outage left open are finished as aborted receipts and the end of the outage is audited.
    // True when the TSE is ready. Without a driver one is created (loading the library).
    bool recover(const QString& pin, TseStartHost& host);
    // The receipt number the running outage began with.
    std::optional<int> outageSince() const { return m_outageSince; }
    // Transactions the TSE started but could not finish.
    const QList<qint64>& openTransactions() const { return m_openTransactions; }

private:
    QString clientId() const;
    // Start with the fixed start data, finish with the given type and data; raises on a finish error.
    struct Signed {
        qint64 transactionNumber = -1;
        qint64 startLogTime = -1;
        qint64 signatureCounter = -1;
        qint64 endLogTime = -1;
        QString signature;
    };
    Signed logTransaction(const QString& startType, const QString& startData, const QString& finishType,
                          const QString& finishData);
    TseReceiptResult receiptTransaction(const TseReceipt& receipt);

    TseReceiptResult outageReceipt(const TseReceipt& receipt, TseReceiptResult r, const QString& cause);
    void finishOpenTransactions();

    Tdm_datenbank& m_dm;
    std::unique_ptr<TTSESwissBit> m_tse;
    TseState m_state;
    std::optional<int> m_outageSince;
    QString m_lastFailure; // why the TSE is not ready, for the receipts made meanwhile
    QList<qint64> m_openTransactions;
};
