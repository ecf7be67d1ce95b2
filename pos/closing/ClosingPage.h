#pragma once
#include "ClosingReport.h"
#include "DailyClosing.h"
#include "QueryListModel.h"
#include "ReportDestination.h"
#include "ReportPrintDialog.h"
#include <QDate>
#include <QHash>
#include <optional>

class Tdm_datenbank;

// A closing of the closings list.
struct ClosingKey {
    int company = 1;
    int till = 1;
    QVariant closingTime; // Tagesabrechnung as stored
    int number = 0;       // TagesabrechnungNummer
};

// The page "Tagesabrechnungen" of the sale window without its widgets: the open receipts of the
// register with their total, the closing ("KASSE ABRECHNEN") with the cash fields, the closings of
// a period and register with the selected closing's receipts and totals, the payment filter, and
// the X-BON, Z-BON and period report. The window shows this state and forwards its events here.
class ClosingPage {
public:
    explicit ClosingPage(Tdm_datenbank& dm);

    // The register this till books for (ed_kassanummer, "1").
    int till() const { return m_till; }
    void setTill(int till) { m_till = till; }

    // Page activated: totals 0, period today − 30 days … today, register filter = the register,
    // every list opened and the totals computed. Deactivated: the lists closed.
    void activate();
    void deactivate();
    bool isOpen() const { return m_openReceipts.isOpen(); }

    // The six boxes (stored settings); changing one refreshes the open lists and totals, keeping the
    // period and the register filter.
    PaymentFilter filter() const;
    void setPaymentTypeShown(int paymentType, bool shown);

    // The closings list's period and register (ed_vondatum, ed_bisdatum, ed_kassafilter);
    // "neu anzeigen" reloads the closings, the selected closing's receipts and the totals.
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    int tillFilter() const { return m_tillFilter; }
    void setPeriod(const QDate& from, const QDate& to) {
        m_from = from;
        m_to = to;
    }
    void setTillFilter(int till) { m_tillFilter = till; }
    void reloadClosings();
    // After a receipt action: the open receipts with their total; the selected closing's receipts
    // with its total and the period totals (the selection stays).
    void reloadOpenDay();
    void reloadSelectedClosing();

    // gr_tagesbons: the open receipts of the register, one line per receipt; columns "BON-Nr.",
    // "TNr", "Erfassung", "Zahlungsart", the receipt period (not shown) and "Betrag" (titles from the
    // texts), full rows by field().
    QueryListModel& openReceipts() { return m_openReceipts; }
    // The closings: "Kasse", "Nummer", "Tagesabrechnung".
    QueryListModel& closings() { return m_closings; }
    // gr_tagesabrechnung_details: the receipts of the selected closing.
    QueryListModel& closingReceipts() { return m_closingReceipts; }

    // Selecting a closing shows its receipts and its total; after a reload the first is selected.
    void selectClosing(int row);
    std::optional<ClosingKey> selectedClosing() const { return m_selected; }

    double openDayTotal() const { return m_openDayTotal; }               // ed_gesamt_heute
    double selectedClosingTotal() const { return m_closingTotal.gross; } // ed_gesamt_tagesabrechnung
    const SlotAmounts& selectedClosingTotals() const { return m_closingTotal; }
    const SlotAmounts& periodTotals() const {
        return m_periodTotals;
    } // ed_gesamt_tagesabrechnungen, ed_mwsta_ue …

    // The cash fields (stored settings of the sale window).
    CashFigures cash() const;
    void setCash(const CashFigures& cash);
    // With the cash book on, the deposit and withdrawal fields take the register's deposits and
    // withdrawals of the cash book since its last closing (one field each in time order, the tenth
    // the rest), so nothing is typed twice. Fields the owner has changed since they were last filled
    // stay as they are; the opening cash is never touched. Activating the page does this.
    void prefillCashFromCashBook();

    // "KASSE ABRECHNEN": asks "Tagesabrechnung starten?"; on Yes closes every open row of the
    // register in one transaction, refreshes the page and sets the cash fields back to 0 (also when
    // there was nothing to close). A database error rolls the closing back, keeps the cash fields
    // and propagates. Returns the closing written (rows 0 when nothing was closed); empty on No.
    std::optional<DailyClosing::Result> closeRegister();

    // X-BON over the open receipts (their stored cash figures are updated first), Z-BON of the
    // selected closing, report of the period's closings. Destination None does nothing; an empty
    // list says "keine Daten für Druck!"; the printer is reached through the print dialog when one is
    // installed. True when something was printed or shown. Every printout writes its audit row; a
    // Z-BON printed before is titled as a repetition (lg_tw1w instead of lg_tw1).
    bool printXBon(ReportDestination destination);
    bool printZBon(ReportDestination destination);
    bool printPeriodReport(ReportDestination destination);

    // The print dialog shown before a report goes to the printer (not owned); none prints at once.
    void setPrintDialog(ReportPrintDialog* dialog) { m_printDialog = dialog; }
    ReportPrintDialog* printDialog() const { return m_printDialog; }

    // The contents of the three reports as they would print now (no cash figures written).
    ClosingReportData xBonData() const;
    std::optional<ClosingReportData> zBonData() const;
    ClosingReportData periodReportData() const;

private:
    void refreshOpenDay();
    void refreshClosings();
    // The totals of the list's period, summed from its closings' totals.
    SlotAmounts sumPeriodTotals();
    // One closing's totals under the page's payment filter, each read once while the page is shown:
    // a closing never changes once made, so after a closing only the new one is read.
    SlotAmounts readClosingTotals(const ClosingKey& key);
    bool output(const ClosingReportData& data, ReportDestination destination);
    ClosingReportHead head() const;
    bool cashBookOn() const;

    Tdm_datenbank& m_dm;
    DailyClosing m_closing;
    int m_till = 1;
    int m_tillFilter = 1;
    QDate m_from, m_to;
    QueryListModel m_openReceipts, m_closings, m_closingReceipts;
    std::optional<ClosingKey> m_selected;
    double m_openDayTotal = 0;
    SlotAmounts m_closingTotal, m_periodTotals;
    ReportPrintDialog* m_printDialog = nullptr;
    std::optional<CashFigures> m_prefilled; // the cash fields as this page last filled them
    QHash<QString, SlotAmounts> m_closingTotals; // by closing and payment filter; emptied on deactivate
};
