#pragma once
#include "ReportDocument.h"
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// The time span of the journal: from the first day at the start time up to, not including, the
// last day at the end time.
struct JournalSpan {
    QDate firstDay, lastDay;
    QTime startTime{0, 0, 0};
    QTime endTime{23, 59, 59};
    QDateTime start() const { return QDateTime(firstDay, startTime); }
    QDateTime end() const { return QDateTime(lastDay, endTime); }
};

struct JournalReportArticle {
    QString Name_AR, Menge, Einheit, Betrag;
};

struct JournalReportGroup {
    QString Name_AG;
    QList<JournalReportArticle> artikel; // articles whose quantity sum is not 0
    QString Summe;
};

struct JournalReportRate {
    QString MwStProzent;
    QList<JournalReportGroup> gruppen;
    QString Summe;
};

// The printed article journal: every text and region, as printed.
struct JournalReportData {
    QString lbl_firma;        // "Firma: " and the company name
    QString lbl_von, lbl_bis; // "von Datum:" / "bis Datum:" with day, two blanks and time
    bool reg_details = true;  // group headers and article lines ("nur Gruppensumme drucken" off)
    QList<JournalReportRate> saetze;
    QString SummeGesamt; // the currency text and the total
    double total = 0;
    qint64 lines = 0; // receipt lines read
};

// The article journal: every booked receipt line of a register in a time span (open and closed,
// cancellations with their negative quantities), with its amount, its article and article group.
// Lines whose article changed or no longer exists are listed all the same, under the text they were
// booked with.
class ArticleJournal {
public:
    // :pfirma, :pkassa, :pvon, :pbis; ordered by rate, group, article, booking time.
    static const QString qry_journal;
    // The lines counted per rate, group, article, price, quantity and discount (for the printout).
    static const QString qry_journal_summen;
    static const QString TemplateFile; // "ArtikeljournalGastro.html"

    explicit ArticleJournal(QSqlDatabase db);

    // The lines in the given order ("" = the journal's order); scrollable for a list model.
    QSqlQuery Rows(int company, int till, const JournalSpan& span, const QString& orderBy = QString()) const;
    // The sum of the line amounts, walking the lines once.
    double Total(int company, int till, const JournalSpan& span, int roundingMode) const;
    // The printed journal, built from the counted lines; amounts to the cent only.
    JournalReportData BuildReport(int company, int till, const JournalSpan& span, bool groupSumsOnly,
                                  const QString& companyName, const QString& currency) const;

    // Laid out from its template (document name "ArtikelJournal"). A missing or broken template throws.
    static ReportDocument layout(const JournalReportData& data);

private:
    QSqlQuery run(int company, int till, const JournalSpan& span, const QString& orderBy,
                  bool scrollable) const;
    QSqlDatabase m_db;
};
