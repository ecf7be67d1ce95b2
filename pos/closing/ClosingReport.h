#pragma once
#include "DailyClosing.h"
#include "ReportDocument.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <array>

// One receipt as the closing reports read it.
struct ClosingReceipt {
    int zahlungsart = 0;
    SlotAmounts amounts;
    CashFigures cash;      // the cash figures stored on its rows
    bool training = false; // booked in training: listed, never summed
};

// One receipt line for the article list of the closing reports.
struct ClosingArticleRow {
    QString gruppe; // Name_AG
    QString artikel, name;
    double menge = 0, preis = 0, rabatt = 0;
};

struct ClosingReportSlot {
    QString Satz, Netto, MwSt, Brutto;
};

// A payment type's part of the report: the slots whose net sum is not 0 and the group's totals.
struct ClosingReportGroup {
    int zahlungsart = 0;
    QString ArtZahlung;
    QList<ClosingReportSlot> saetze;
    QString Netto, MwSt, Brutto;
    double brutto = 0;
};

struct ClosingReportArticle {
    QString Name_AR, Menge, Betrag;
};

struct ClosingReportArticleGroup {
    QString Name_AG;
    QList<ClosingReportArticle> artikel;
    QString Betrag;
};

// The printed X-BON, Z-BON and period report: every text and region, as printed.
struct ClosingReportData {
    enum class Kind { XBon, ZBon, Period };
    Kind kind = Kind::XBon;
    bool repeat = false; // a Z-BON printed before
    QString titel;
    bool reg_firma = false;
    QString lbl_firma;
    bool reg_nummer = false;
    QString lbl_nummer; // "Nr.: " and the closing number
    bool reg_datum = false;
    QString lbl_datum; // "Datum: " and the closing time
    bool reg_zeitraum = false;
    QString lbl_zeitraum; // "Von-Bis:" and the period
    bool reg_gruppensumme = true;
    std::array<QString, 4> lbl_mwst; // the four rates
    QList<ClosingReportGroup> gruppen;
    QString SummeNetto, SummeMwSt, SummeBrutto; // "Summen Verkauf:"
    QString Anfangsbestand, Einlagen, Entnahmen, Barverkauf, Kassensoll;
    QList<ClosingReportArticleGroup> artikelgruppen;
    double cashSales = 0, expectedCash = 0, grossTotal = 0; // the figures behind the texts
    // Receipts booked in training, outside every sum: "Trainingsbuchung: 2" (reg_training while any).
    int trainingReceipts = 0;
    QString lbl_training;
};

// What the head of a report shows besides its contents.
struct ClosingReportHead {
    QString firma;         // company name (Z-BON)
    int number = 0;        // closing number (Z-BON)
    QDateTime closingTime; // (Z-BON)
    bool repeat = false;   // a Z-BON printed before: titled as its repetition
    QDate from, to;        // period report
};

// The daily-closing reports: the provisional X-BON over the open receipts, the Z-BON of one closing
// and the period report over all closings of a period, built in memory from the receipts, then laid
// out from the templates in Reports/.
class ClosingReport {
public:
    static const QString XBonTemplateFile; // "Tagesabrechnung_gastro_bonformat.html"
    static const QString ZBonTemplateFile; // "Tagesabrechnung_w_gastro_bonformat.html" (Z-BON and period)
    // The receipt lines of a selection with article and group names, ordered by group and article.
    static const QString qry_tagesabrechnung_artikel;

    explicit ClosingReport(QSqlDatabase db);

    QList<ClosingReceipt> readReceipts(const ReceiptSelection& selection) const;
    QList<ClosingArticleRow> readArticles(const ReceiptSelection& selection) const;

    // The report over the receipts of selection. The cash summary takes cash when given, else the
    // figures stored on the first receipt. Rates are the settings' slots A to D; fiveCents rounds
    // article amounts to 0.05 after the cent.
    ClosingReportData build(ClosingReportData::Kind kind, const ReceiptSelection& selection,
                            const ClosingReportHead& head, const std::array<double, 4>& rates, bool fiveCents,
                            const CashFigures* cash = nullptr) const;

    // The contents rules: one group per payment type in the receipts' order, slots with a net sum
    // not 0, group totals, "Summen Verkauf:", the cash summary with Kassensoll, the articles by group.
    static ClosingReportData Build(ClosingReportData::Kind kind, const QList<ClosingReceipt>& receipts,
                                   const QList<ClosingArticleRow>& articles, const ClosingReportHead& head,
                                   const std::array<double, 4>& rates, bool fiveCents,
                                   const CashFigures& cash);

    // Laid out from its template (document name "Tagesabrechnung"). A missing or broken template throws.
    static ReportDocument layout(const ClosingReportData& data);

private:
    QSqlDatabase m_db;
};
