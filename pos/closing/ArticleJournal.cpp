/*
 * Reads the booked receipt lines of one company's register in a time span and turns them into a
 * list query, a single total or a printed journal. The queries share JournalRows, the from and
 * where part with its four bound parameters, and GroupName, so the list and the printout filter
 * and group alike. run() prepares qry_journal for Rows() and Total(), keeping, cutting or
 * replacing its order clause. BuildReport() reads qry_journal_summen, where equal lines come
 * counted, and nests them into rates, groups and articles. layout() then loads the HTML template
 * and renders that nested data through context().
 */
#include "ArticleJournal.h"
#include "DailyClosing.h"
#include "DbHelpers.h"
#include "ReceiptLineName.h"
#include "ReportContext.h"
#include "Money.h"
#include "Sql.h"
#include "Texts.h"
#include <cmath>

namespace {
// Every booked line, also when its article or article group changed or was deleted since: the line
// keeps the text it was booked with (ReceiptLineName); a missing group reads as an empty name. Lines
// booked in training sold nothing and stay out.
const QString JournalRows = QStringLiteral("from BarverkaeufeGastro\n"
                                           "left join Artikelstamm on Artikelstamm.Artikel = "
                                           "BarverkaeufeGastro.Artikel\n"
                                           "left join Artikelgruppen on Artikelgruppen.Artikelgruppe = "
                                           "Artikelstamm.Artikelgruppe\n"
                                           "where\n"
                                           "BarverkaeufeGastro.Firma = :pfirma and\n"
                                           "BarverkaeufeGastro.Kassa = :pkassa and\n"
                                           "BarverkaeufeGastro.Erfassung >= :pvon and\n"
                                           "BarverkaeufeGastro.Erfassung < :pbis and\n"
                                           "coalesce(BarverkaeufeGastro.Training, 0) = 0\n");
// The same expression is used in select, group by and order by, so a line without a group sorts
// and groups under the empty name it shows.
const QString GroupName = QStringLiteral("coalesce(Artikelgruppen.Name_AG, '')");
} // namespace

// Column positions must match the Field enum below, and the order clause has to stay the last
// "order by " in the text, since run() cuts there.
const QString ArticleJournal::qry_journal =
    QStringLiteral("select BarverkaeufeGastro.Artikel, ") + ReceiptLineName() +
    QStringLiteral(" As Name_AR, Artikelstamm.Einheit, ") + GroupName +
    QStringLiteral(" As Name_AG,\n"
                   "BarverkaeufeGastro.Menge, BarverkaeufeGastro.Preis, BarverkaeufeGastro.Rabatt, "
                   "BarverkaeufeGastro.Erfassung,\n"
                   "BarverkaeufeGastro.KundeBruttoNetto, BarverkaeufeGastro.AusserhausMwSt, "
                   "BarverkaeufeGastro.ArtikelMwSt,\n"
                   "BarverkaeufeGastro.MwStProzent, BarverkaeufeGastro.Barverkauf_nr\n") +
    JournalRows + QStringLiteral("order by BarverkaeufeGastro.MwStProzent, ") + GroupName +
    QStringLiteral(", ") + ReceiptLineName() + QStringLiteral(", BarverkaeufeGastro.Erfassung");
// count(*) gives how many identical lines (same rate, group, name, price, quantity and discount)
// were booked; the unit is not grouped, so min() picks one. Columns match SumField, and the order
// by rate, group and name is what BuildReport's level breaks rely on.
const QString ArticleJournal::qry_journal_summen =
    QStringLiteral("select BarverkaeufeGastro.MwStProzent, ") + GroupName + QStringLiteral(", ") +
    ReceiptLineName() +
    QStringLiteral(",\n"
                   "min(Artikelstamm.Einheit), BarverkaeufeGastro.Preis, BarverkaeufeGastro.Menge,\n"
                   "BarverkaeufeGastro.Rabatt, count(*)\n") +
    JournalRows + QStringLiteral("group by BarverkaeufeGastro.MwStProzent, ") + GroupName +
    QStringLiteral(", ") + ReceiptLineName() +
    QStringLiteral(",\n"
                   "BarverkaeufeGastro.Preis, BarverkaeufeGastro.Menge, BarverkaeufeGastro.Rabatt\n"
                   "order by BarverkaeufeGastro.MwStProzent, ") +
    GroupName + QStringLiteral(", ") + ReceiptLineName();
const QString ArticleJournal::TemplateFile = QStringLiteral("ArtikeljournalGastro.html");

namespace {
// Field positions of qry_journal and of qry_journal_summen.
enum Field { Artikel, Name_AR, Einheit, Name_AG, Menge, Preis, Rabatt, Erfassung, MwStProzent = 11 };
enum SumField { SumRate, SumGroup, SumArticle, SumUnit, SumPrice, SumQuantity, SumDiscount, SumLines };

// The day as dd.MM.yyyy, two blanks, then the time as hh:mm:ss; the label prefix is added by
// BuildReport.
QString spanText(const QDate& day, const QTime& time) {
    return day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  ") +
           time.toString(QStringLiteral("hh:mm:ss"));
}

// Mirrors JournalReportData as nested mstch arrays, rates holding groups holding articles, under
// the key names the template uses.
mstch::map context(const JournalReportData& d) {
    mstch::array saetze;
    for (const JournalReportRate& r : d.saetze) {
        mstch::array gruppen;
        for (const JournalReportGroup& g : r.gruppen) {
            mstch::array artikel;
            for (const JournalReportArticle& a : g.artikel)
                artikel.push_back(mstch::map{{"Name_AR", Text(a.Name_AR)},
                                             {"Menge", Text(a.Menge)},
                                             {"Einheit", Text(a.Einheit)},
                                             {"Betrag", Text(a.Betrag)}});
            gruppen.push_back(mstch::map{
                {"Name_AG", Text(g.Name_AG)}, {"artikel", artikel}, {"GruppeSumme", Text(g.Summe)}});
        }
        saetze.push_back(mstch::map{
            {"MwStProzent", Text(r.MwStProzent)}, {"gruppen", gruppen}, {"SatzSumme", Text(r.Summe)}});
    }
    mstch::map c{
        {"lbl_firma", Text(d.lbl_firma)}, {"lbl_von", Text(d.lbl_von)}, {"lbl_bis", Text(d.lbl_bis)},
        {"reg_details", d.reg_details},   {"saetze", saetze},           {"SummeGesamt", Text(d.SummeGesamt)}};
    // The eight labels lg_aj1 to lg_aj8 come from Texts and go in under their own names.
    for (int i = 1; i <= 8; ++i) {
        const QString key = QStringLiteral("lg_aj%1").arg(i);
        c.emplace(key.toStdString(), Text(Texts::get(key)));
    }
    return c;
}
} // namespace

ArticleJournal::ArticleJournal(QSqlDatabase db) : m_db(std::move(db)) {}

QSqlQuery ArticleJournal::run(int company, int till, const JournalSpan& span, const QString& orderBy,
                              bool scrollable) const {
    // orderBy: empty for the journal's order, "-" for none (a walk that only sums), else the order.
    QString sql = qry_journal;
    // With "-" everything from the last "order by " on is cut and no order is added; with
    // "Name_AR" the same cut is followed by "order by Name_AR"; an empty orderBy keeps qry_journal
    // whole.
    if (!orderBy.isEmpty()) {
        sql = sql.left(sql.lastIndexOf(QStringLiteral("order by ")));
        if (orderBy != QLatin1String("-")) sql += QStringLiteral("order by ") + orderBy;
    }
    // Only Rows asks for a scrollable query; Total reads each line once, in whatever order comes.
    QSqlQuery q = scrollable ? PrepareScrollable(m_db, sql) : Sql::prepare(m_db, sql);
    q.bindValue(QStringLiteral(":pfirma"), company);
    q.bindValue(QStringLiteral(":pkassa"), till);
    // The span's start and end are bound as date and time; JournalRows treats the end as
    // exclusive.
    q.bindValue(QStringLiteral(":pvon"), span.start());
    q.bindValue(QStringLiteral(":pbis"), span.end());
    Sql::exec(q);
    return q;
}

QSqlQuery ArticleJournal::Rows(int company, int till, const JournalSpan& span, const QString& orderBy) const {
    return run(company, till, span, orderBy, true);
}

// Each line's amount comes from PositionAmount with the caller's rounding mode, and only the final
// sum is rounded to the cent; no order is asked for, as the sum does not depend on it.
double ArticleJournal::Total(int company, int till, const JournalSpan& span, int roundingMode) const {
    QSqlQuery q = run(company, till, span, QStringLiteral("-"), false);
    double total = 0;
    while (q.next())
        total += PositionAmount(q.value(Preis).toDouble(), q.value(Menge).toDouble(),
                                q.value(Rabatt).toDouble(), roundingMode);
    return RoundToCents(total);
}

JournalReportData ArticleJournal::BuildReport(int company, int till, const JournalSpan& span,
                                              bool groupSumsOnly, const QString& companyName,
                                              const QString& currency) const {
    JournalReportData d;
    d.lbl_firma = QStringLiteral("Firma: ") + companyName;
    d.lbl_von = QStringLiteral("von Datum:") + spanText(span.firstDay, span.startTime);
    d.lbl_bis = QStringLiteral("bis Datum:") + spanText(span.lastDay, span.endTime);
    // Details are printed unless only group sums were asked for.
    d.reg_details = !groupSumsOnly;

    // Equal lines of an article come counted, ordered by rate, group and article: each level is summed
    // as it ends.
    QSqlQuery q = Sql::prepare(m_db, qry_journal_summen);
    q.bindValue(QStringLiteral(":pfirma"), company);
    q.bindValue(QStringLiteral(":pkassa"), till);
    q.bindValue(QStringLiteral(":pvon"), span.start());
    q.bindValue(QStringLiteral(":pbis"), span.end());
    Sql::exec(q);
    // The have flags mark which levels are open; the close lambdas nest, so closing a rate first
    // closes its open group and article, and the single call after the loop closes all three.
    bool haveRate = false, haveGroup = false, haveArticle = false;
    double rate = 0, rateSum = 0, groupSum = 0, articleAmount = 0, articleQuantity = 0;
    QString group, article, unit;
    auto closeArticle = [&] {
        if (!haveArticle) return;
        haveArticle = false;
        // Example: a line of quantity 2 and its cancellation of quantity -2 add up to 0, so no
        // article line is printed, though their amounts already went into the group and rate sums.
        if (std::abs(articleQuantity) < 1e-9) return; // sold and fully cancelled: no line
        d.saetze.last().gruppen.last().artikel << JournalReportArticle{
            article, FormatNumber(articleQuantity, 2, true), unit, FormatAmount(RoundToCents(articleAmount))};
    };
    auto closeGroup = [&] {
        closeArticle();
        if (!haveGroup) return;
        haveGroup = false;
        d.saetze.last().gruppen.last().Summe = FormatAmount(RoundToCents(groupSum));
    };
    auto closeRate = [&] {
        closeGroup();
        if (!haveRate) return;
        haveRate = false;
        d.saetze.last().Summe = FormatAmount(RoundToCents(rateSum));
    };
    while (q.next()) {
        const qint64 count = q.value(SumLines).toLongLong();
        d.lines += count;
        const double lineRate = q.value(SumRate).toDouble();
        const QString lineGroup = q.value(SumGroup).toString();
        const QString lineArticle = q.value(SumArticle).toString();
        // A new rate closes everything below it, which also clears haveGroup, so a group of the
        // same name under the new rate still starts fresh.
        if (!haveRate || lineRate != rate) {
            closeRate();
            haveRate = true;
            rate = lineRate;
            rateSum = 0;
            d.saetze << JournalReportRate{FormatNumber(rate, 2, true), {}, {}};
        }
        if (!haveGroup || lineGroup != group) {
            closeGroup();
            haveGroup = true;
            group = lineGroup;
            groupSum = 0;
            d.saetze.last().gruppen << JournalReportGroup{group, {}, {}};
        }
        if (!haveArticle || lineArticle != article) {
            closeArticle();
            haveArticle = true;
            article = lineArticle;
            unit = q.value(SumUnit).toString();
            articleAmount = articleQuantity = 0;
        }
        // Printed amounts are rounded to the cent only; each of the equal lines has the same amount.
        const double quantity = q.value(SumQuantity).toDouble();
        // Rounding mode 0 here, whatever mode Total is given. Example: three equal lines come with
        // count 3, so three times one line's amount and three times its quantity are added.
        const double amount = count * PositionAmount(q.value(SumPrice).toDouble(), quantity,
                                                     q.value(SumDiscount).toDouble(), 0);
        articleAmount += amount;
        articleQuantity += count * quantity;
        groupSum += amount;
        rateSum += amount;
        d.total += amount;
    }
    closeRate();
    // Level sums and the total are kept unrounded while adding, and rounded to the cent only when
    // written out.
    d.total = RoundToCents(d.total);
    // An empty currency prints as "€".
    d.SummeGesamt = FormatCurrencyAmount(d.total, currency.isEmpty() ? QStringLiteral("€") : currency);
    return d;
}

ReportDocument ArticleJournal::layout(const JournalReportData& data) {
    const ReportTemplate report = ReportTemplate::load(TemplateFile);
    return ReportDocument(QStringLiteral("ArtikelJournal"), RenderTemplate(report, context(data)));
}
