#pragma once
#include "CashBook.h"
#include "QueryListModel.h"
#include <QDate>
#include <QStringList>
#include <algorithm>
#include <array>

class Tdm_datenbank;

// The page "Kassenbuch" of the sale window without its widgets: the switch, the period and the
// cash-only filter, the list of entries with the balances, and the entry panel for deposits and
// withdrawals. The window shows this state and forwards its controls' events here.
class CashBookPage {
public:
    explicit CashBookPage(Tdm_datenbank& dm);

    // The switch sw_kassenbuch ("Kassenbuch", on or off). Switching is audited "Kassenbuch On" or
    // "Kassenbuch Off";
    // while the switch cannot be operated (Shift+F3 toggles that) nothing changes.
    bool isOn() const;
    bool setOn(bool on);
    bool switchEnabled() const;
    void toggleSwitchEnabled();

    // Choices of the entry panel: the reason lists of the settings and the four VAT rates as texts.
    QStringList depositReasons() const;
    QStringList withdrawalReasons() const;
    QStringList rateChoices() const;

    // Period ("von Datum", "bis Datum"; both today when the page is made) and "nur Barverkäufe
    // anzeigen" (stored; changing it refreshes an open list).
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    void setPeriod(const QDate& from, const QDate& to);
    bool cashOnly() const;
    void setCashOnly(bool on);

    // "Anzeigen" (also when the page is activated): the list and the balances.
    void show();
    bool isListOpen() const { return m_list.isOpen(); }
    // Columns "Beleg", "Datum", "Vorgang", "UST", "Einl. Brutto", "enth. UST", "Ausg. Brutto",
    // "enth. Vorsteuer", "Ausg. Netto"; newest first.
    QueryListModel& list() { return m_list; }
    const CashBookBalances& balances() const { return m_balances; }

    // "neue Einlage" / "neue Entnahme": the kind of the next entry; with the list open also the
    // title, empty fields, amount 0 and the fourth rate (slot D).
    void prepareEntry(CashEntryKind kind);
    CashEntryKind entryKind() const { return m_kind; }
    QString entryTitle() const { return m_title; } // "Einlage erfassen" / "Entnahme erfassen"
    QString beleg() const { return m_beleg; }
    void setBeleg(const QString& text) { m_beleg = text; }
    QString reason() const { return m_reason; }
    void setReason(const QString& text) { m_reason = text; }
    int rateIndex() const { return m_rateIndex; }
    void setRateIndex(int slot) { m_rateIndex = std::clamp(slot, 0, 3); }
    double amount() const { return m_amount; }
    void setAmount(double amount) { m_amount = amount; }
    // A typed amount ("," or "."); false when it is not a number (the amount stays as it was).
    bool setAmountText(const QString& text);

    // "Übernehmen": saves the entry (only while the list is open), logs it with the fiscal step and
    // refreshes the list. True when saved. A period setting that is not a number is refused with
    // its message; an error of the fiscal step propagates after the refresh, the entry saved.
    bool save();

private:
    Tdm_datenbank& m_dm;
    CashBook m_book;
    QueryListModel m_list;
    CashBookBalances m_balances;
    QDate m_from, m_to;
    CashEntryKind m_kind = CashEntryKind::Withdrawal; // a panel not yet coloured saves withdrawals
    QString m_title, m_beleg, m_reason;
    int m_rateIndex = 0;
    double m_amount = 0;
};
