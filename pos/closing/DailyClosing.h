#pragma once
#include "PaymentFilter.h"
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <array>

class QSqlRecord;
class Tdm_datenbank;
class WindowSettings;

// The VAT split of receipts: gross total, VAT and net amounts of the slots A to D.
struct SlotAmounts {
    double gross = 0;
    std::array<double, 4> vat{};
    std::array<double, 4> net{};
};

// The cash figures of a closing: opening cash, ten withdrawals and ten deposits. They live in the
// sale window's settings (ed_anfangsbestand, ed_e1 … ed_e10, ed_ei1 … ed_ei10) from one closing to
// the next and are stored on the receipt rows by the X-BON and the closing.
struct CashFigures {
    double anfangsbestand = 0;
    std::array<double, 10> entnahmen{};
    std::array<double, 10> einlagen{};

    double sumEntnahmen() const;
    double sumEinlagen() const;
    // Kassensoll: opening cash − withdrawals + deposits + cash sales, to the cent.
    double expectedCash(double cashSales) const;

    static CashFigures fromSettings(const WindowSettings& saleWindow);
    void store(WindowSettings& saleWindow) const;
    // From a receipt row's Anfangsbestand, Entnahme1 … Entnahme10, Einlage1 … Einlage10.
    static CashFigures fromRecord(const QSqlRecord& record);
};

// Which receipts a list, total or report covers: the open day of a register, one closing of it, or
// all its closings of a period (from the start of the from-day up to, not including, the start of
// the day after the to-day); always within the payment filter.
struct ReceiptSelection {
    enum class Kind { OpenDay, Closing, Period };
    Kind kind = Kind::OpenDay;
    int company = 1;
    int till = 1;
    QVariant closingTime; // Closing: Tagesabrechnung as read from the closings list
    QDate from, to;       // Period
    PaymentFilter filter;

    static ReceiptSelection openDay(int company, int till, const PaymentFilter& filter);
    static ReceiptSelection closing(int company, int till, const QVariant& closingTime,
                                    const PaymentFilter& filter);
    static ReceiptSelection period(int company, int till, const QDate& from, const QDate& to,
                                   const PaymentFilter& filter);

    // The condition on the receipt rows (columns qualified with table when given).
    QString condition(const QString& table = QString()) const;
    void bind(QSqlQuery& query) const;
};

// Gross total, VAT and net amounts of slots A to D of one closing (company, register, closing time),
// summed over its distinct receipts whose payment type passes the filter.
SlotAmounts ClosingTotals(const QSqlDatabase& db, int company, int till, const QVariant& closingTime,
                          const PaymentFilter& filter);

// The total of one closing's distinct receipts of one payment type, whatever the filter of the page.
double ClosingPaymentTotal(const QSqlDatabase& db, int company, int till, const QVariant& closingTime,
                           int paymentType);

// The closing's statements and operations on the receipt rows.
class DailyClosing {
public:
    // Receipts (one line per receipt) of the open day, of one closing and of a period's closings.
    static const QString qry_tagesbons;
    static const QString qry_tagesabrechnung_details;
    static const QString qry_tagesabrechnung_details_b;
    // One line per closing of a register in a period, newest first.
    static const QString qry_tagesabrechnungen;
    // The open rows of a register in time order; the closing's update; the cash figures on open rows.
    static const QString qry_tagesbons_abrechnen;
    static const QString qry_tagesabrechnung_schreiben;
    static const QString qry_einaus;
    static const QString qry_tagesabrechnung_kasse;
    // The time of a register's newest closing; the audit rows of a printed Z-BON.
    static const QString qry_letzte_tagesabrechnung;
    static const QString qry_zbon_gedruckt;

    explicit DailyClosing(Tdm_datenbank& dm);

    // The receipt list of a selection (one line per receipt; ordered by payment type, newest first).
    // Scrollable, so a list model can show it.
    QSqlQuery Receipts(const ReceiptSelection& selection) const;
    // Totals over the distinct receipts of a selection.
    SlotAmounts Totals(const ReceiptSelection& selection) const;
    // The closings of a register from the start of from up to the start of the day after to.
    QSqlQuery Closings(int company, int till, const QDate& from, const QDate& to) const;

    struct Result {
        int rows = 0;         // receipt rows closed; 0: there was nothing to close and nothing was written
        int number = 0;       // TagesabrechnungNummer
        int firstReceipt = 0; // SeqNoTransaction
        int lastReceipt = 0;  // SteuerIDNr
        QDateTime time;       // Tagesabrechnung
        double total = 0;     // gross total of the closed receipts, every payment type
    };
    // Closes every open row of the register in one transaction: closing time, the company-wide
    // closing number, status 1, first and last receipt number, the location text (cut to 254
    // characters) and the cash figures, with its audit row. Any error rolls the whole closing back
    // and propagates.
    Result CloseRegister(int company, int till, const CashFigures& cash, const QString& location,
                         const QDateTime& time);
    // "Tagesabrechnung Nr. 5 Kasse 1: Barverkauf Nr. 1 bis 12, Summe 271,62".
    static QString ClosingAuditText(const Result& closing, int till);
    // "Z-BON Nr. 5 Kasse 1 gedruckt": how the audit row of a printed Z-BON begins.
    static QString ZBonPrintedAudit(int number, int till);
    // Whether a Z-BON of the closing has been printed before: its audit row exists.
    bool ZBonPrinted(int number, int till) const;
    // The time of the register's newest closing; invalid when it has none.
    QDateTime LastClosingTime(int company, int till) const;
    // Stores the cash figures on every open row of the register (before an X-BON).
    void WriteCashFigures(int company, int till, const CashFigures& cash);
    // The cash figures stored on the rows of one closing (all carry the same); zeros when it has none.
    CashFigures ClosingCashFigures(int company, int till, const QVariant& closingTime) const;

    // The company's address and numbers as a closing keeps them: company name, street, postcode,
    // town (PostcodeAndTown of plz and ort), "DE", VAT ID (the "UID-Nr." firmennummer), the
    // register's client id and the tax number, each trimmed, stripped of ";" and followed by ";";
    // cut to 254 characters. Closings made before the postcode and tax number were kept have an
    // empty postcode item (the place holds postcode and town) and end after the client id.
    static QString LocationText(const QString& firma, const QString& strasse, const QString& plz,
                                const QString& ort, const QString& firmennummer, const QString& kassenId,
                                const QString& steuernummer);
    // The same from the main window's (ed_firma, ed_strasse, ed_plz, ed_ort, ed_firmennummer,
    // ed_steuernummer) and the sale window's settings (ed_kassenID2).
    static QString LocationText(const WindowSettings& mainWindow, const WindowSettings& saleWindow);
    // Postcode and town from the postcode field and the place line, which is printed on receipts
    // and may begin with the postcode ("80331 München"): a place beginning with the given postcode
    // loses it; without a postcode given, five leading digits of the place are taken as the postcode.
    static std::pair<QString, QString> PostcodeAndTown(const QString& plz, const QString& ort);

private:
    Tdm_datenbank& m_dm;
};

// A statement on db, scrollable (for list models), prepared and checked; failures throw.
QSqlQuery PrepareScrollable(const QSqlDatabase& db, const QString& sql);
