#include "ArticleJournal.h"
#include "DailyClosing.h"
#include "DbHelpers.h"
#include "ReportContext.h"
#include "ReportFormat.h"
#include "Sql.h"
#include "Texts.h"
#include <cmath>

const QString ArticleJournal::qry_journal = QStringLiteral(
    "select BarverkaeufeGastro.Artikel, Artikelstamm.Name_AR, Artikelstamm.Einheit, Artikelgruppen.Name_AG,\n"
    "BarverkaeufeGastro.Menge, BarverkaeufeGastro.Preis, BarverkaeufeGastro.Rabatt, "
    "BarverkaeufeGastro.Erfassung,\n"
    "BarverkaeufeGastro.KundeBruttoNetto, BarverkaeufeGastro.AusserhausMwSt, "
    "BarverkaeufeGastro.ArtikelMwSt,\n"
    "BarverkaeufeGastro.MwStProzent, BarverkaeufeGastro.Barverkauf_nr\n"
    "from BarverkaeufeGastro, Artikelstamm, Artikelgruppen\n"
    "where\n"
    "BarverkaeufeGastro.Firma = :pfirma and\n"
    "BarverkaeufeGastro.Kassa = :pkassa and\n"
    "BarverkaeufeGastro.Erfassung >= :pvon and\n"
    "BarverkaeufeGastro.Erfassung < :pbis and\n"
    "Artikelstamm.Artikel = BarverkaeufeGastro.Artikel and\n"
    "Artikelgruppen.Artikelgruppe = Artikelstamm.Artikelgruppe\n"
    "order by BarverkaeufeGastro.MwStProzent, Artikelgruppen.Name_AG, Artikelstamm.Name_AR, "
    "BarverkaeufeGastro.Erfassung");
const QString ArticleJournal::TemplateFile = QStringLiteral("ArtikeljournalGastro.html");

namespace {
// Field positions of qry_journal.
enum Field { Artikel, Name_AR, Einheit, Name_AG, Menge, Preis, Rabatt, Erfassung, MwStProzent = 11 };

QString spanText(const QDate& day, const QTime& time) {
    return day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  ") +
           time.toString(QStringLiteral("hh:mm:ss"));
}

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
    QString sql = qry_journal;
    if (!orderBy.isEmpty())
        sql = sql.left(sql.lastIndexOf(QStringLiteral("order by "))) + QStringLiteral("order by ") + orderBy;
    QSqlQuery q = scrollable ? PrepareScrollable(m_db, sql) : Sql::prepare(m_db, sql);
    q.bindValue(QStringLiteral(":pfirma"), company);
    q.bindValue(QStringLiteral(":pkassa"), till);
    q.bindValue(QStringLiteral(":pvon"), span.start());
    q.bindValue(QStringLiteral(":pbis"), span.end());
    Sql::exec(q);
    return q;
}

QSqlQuery ArticleJournal::Rows(int company, int till, const JournalSpan& span, const QString& orderBy) const {
    return run(company, till, span, orderBy, true);
}

double ArticleJournal::Total(int company, int till, const JournalSpan& span, int roundingMode) const {
    QSqlQuery q = run(company, till, span, QString(), false);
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
    d.reg_details = !groupSumsOnly;

    // The lines come ordered by rate, group and article: each level is summed as it ends.
    QSqlQuery q = run(company, till, span, QString(), false);
    bool haveRate = false, haveGroup = false, haveArticle = false;
    double rate = 0, rateSum = 0, groupSum = 0, articleAmount = 0, articleQuantity = 0;
    QString group, article, unit;
    auto closeArticle = [&] {
        if (!haveArticle) return;
        haveArticle = false;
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
        ++d.lines;
        const double lineRate = q.value(MwStProzent).toDouble();
        const QString lineGroup = q.value(Name_AG).toString();
        const QString lineArticle = q.value(Name_AR).toString();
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
            unit = q.value(Einheit).toString();
            articleAmount = articleQuantity = 0;
        }
        // Printed amounts are rounded to the cent only.
        const double amount = PositionAmount(q.value(Preis).toDouble(), q.value(Menge).toDouble(),
                                             q.value(Rabatt).toDouble(), 0);
        articleAmount += amount;
        articleQuantity += q.value(Menge).toDouble();
        groupSum += amount;
        rateSum += amount;
        d.total += amount;
    }
    closeRate();
    d.total = RoundToCents(d.total);
    d.SummeGesamt = FormatCurrencyAmount(d.total, currency.isEmpty() ? QStringLiteral("€") : currency);
    return d;
}

ReportDocument ArticleJournal::layout(const JournalReportData& data) {
    const ReportTemplate report = ReportTemplate::load(TemplateFile);
    return ReportDocument(QStringLiteral("ArtikelJournal"), RenderTemplate(report, context(data)));
}
