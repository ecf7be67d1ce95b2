/*
 * Builds the X-BON, Z-BON and period report in two steps: reading and summing, then layout. build
 * reads a selection's grouped receipt rows through the DailyClosing list statement chosen by the
 * selection's kind, and reads its article lines with a separate joined query. It hands both to the
 * static Build, which works without a database. Build groups the receipts by payment type and VAT
 * slot, rounding to cents, adds the cash summary and the article totals by group, and fills every
 * text of ClosingReportData. layout then turns that data into a mustache context and renders the
 * template file chosen by the report's kind.
 */
#include "ClosingReport.h"
#include "DbHelpers.h"
#include "ReceiptData.h"
#include "ReceiptLineName.h"
#include "ReportContext.h"
#include "Money.h"
#include "Sql.h"
#include "Texts.h"
#include <QSqlQuery>
#include <QSqlRecord>

// layout uses this template only for Kind::XBon; the next one serves both the Z-BON and the period
// report.
const QString ClosingReport::XBonTemplateFile = QStringLiteral("Tagesabrechnung_gastro_bonformat.html");
const QString ClosingReport::ZBonTemplateFile = QStringLiteral("Tagesabrechnung_w_gastro_bonformat.html");
// Every booked line, under the text it was booked with, also when its article changed or was deleted.
const QString ClosingReport::qry_tagesabrechnung_artikel =
    QStringLiteral("select Artikelgruppen.Name_AG, BarverkaeufeGastro.Artikel, ") + ReceiptLineName() +
    QStringLiteral(" As Name_AR, BarverkaeufeGastro.Menge,\n"
                   "BarverkaeufeGastro.Preis, BarverkaeufeGastro.Rabatt\n"
                   "from BarverkaeufeGastro\n"
                   "left join Artikelstamm on Artikelstamm.Artikel = BarverkaeufeGastro.Artikel\n"
                   "left join Artikelgruppen on Artikelgruppen.Artikelgruppe = Artikelstamm.Artikelgruppe\n"
                   "where\n%1\n"
                   "order by coalesce(Artikelgruppen.Name_AG, ''), ") +
    ReceiptLineName() + QStringLiteral(", BarverkaeufeGastro.Artikel");

namespace {
// The label of one VAT slot, the formatted rate followed by a percent sign; Build uses it for
// lbl_mwst and for each slot line's Satz.
QString rateLabel(double rate) {
    return FormatNumber(rate, 2, true) + QLatin1Char('%');
}

// Two-digit day and month with a four-digit year, separated by dots; used for both ends of the
// period report's range.
QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// The report texts a language file may replace, for the templates.
const QStringList& reportTextKeys() {
    // The list is built once, on the first call. It holds 17 keys: lg_t1 to lg_t6, lg_tw1 to
    // lg_tw9 and the two labels.
    static const QStringList keys = [] {
        QStringList k;
        for (int i = 1; i <= 6; ++i)
            k << QStringLiteral("lg_t%1").arg(i);
        for (int i = 1; i <= 9; ++i)
            k << QStringLiteral("lg_tw%1").arg(i);
        k << QStringLiteral("lbl_gesamt_e") << QStringLiteral("lbl_datum1");
        return k;
    }();
    return keys;
}

// The template reads sections from nested arrays: gruppen with their saetze, and artikelgruppen
// with their artikel. It reads plain values from the keys below, and the reg_ booleans switch
// template regions on or off.
mstch::map context(const ClosingReportData& d) {
    mstch::array gruppen;
    for (const ClosingReportGroup& g : d.gruppen) {
        mstch::array saetze;
        for (const ClosingReportSlot& s : g.saetze)
            saetze.push_back(mstch::map{{"Satz", Text(s.Satz)},
                                        {"Netto", Text(s.Netto)},
                                        {"MwSt", Text(s.MwSt)},
                                        {"Brutto", Text(s.Brutto)}});
        gruppen.push_back(mstch::map{{"ArtZahlung", Text(g.ArtZahlung)},
                                     {"saetze", saetze},
                                     {"GruppeNetto", Text(g.Netto)},
                                     {"GruppeMwSt", Text(g.MwSt)},
                                     {"GruppeBrutto", Text(g.Brutto)}});
    }
    mstch::array artikelgruppen;
    for (const ClosingReportArticleGroup& g : d.artikelgruppen) {
        mstch::array artikel;
        for (const ClosingReportArticle& a : g.artikel)
            artikel.push_back(mstch::map{
                {"Name_AR", Text(a.Name_AR)}, {"Menge", Text(a.Menge)}, {"Betrag", Text(a.Betrag)}});
        artikelgruppen.push_back(
            mstch::map{{"Name_AG", Text(g.Name_AG)}, {"artikel", artikel}, {"GruppeBetrag", Text(g.Betrag)}});
    }
    mstch::map c{{"titel", Text(d.titel)},
                 {"reg_firma", d.reg_firma},
                 {"lbl_firma", Text(d.lbl_firma)},
                 {"reg_nummer", d.reg_nummer},
                 {"lbl_nummer", Text(d.lbl_nummer)},
                 {"reg_datum", d.reg_datum},
                 {"lbl_datum", Text(d.lbl_datum)},
                 {"reg_zeitraum", d.reg_zeitraum},
                 {"lbl_zeitraum", Text(d.lbl_zeitraum)},
                 {"reg_gruppensumme", d.reg_gruppensumme},
                 {"lbl_mwst_a", Text(d.lbl_mwst[0])},
                 {"lbl_mwst_b", Text(d.lbl_mwst[1])},
                 {"lbl_mwst_c", Text(d.lbl_mwst[2])},
                 {"lbl_mwst_d", Text(d.lbl_mwst[3])},
                 {"gruppen", gruppen},
                 {"SummeNetto", Text(d.SummeNetto)},
                 {"SummeMwSt", Text(d.SummeMwSt)},
                 {"SummeBrutto", Text(d.SummeBrutto)},
                 {"Anfangsbestand", Text(d.Anfangsbestand)},
                 {"Einlagen", Text(d.Einlagen)},
                 {"Entnahmen", Text(d.Entnahmen)},
                 {"Barverkauf", Text(d.Barverkauf)},
                 {"Kassensoll", Text(d.Kassensoll)},
                 {"artikelgruppen", artikelgruppen},
                 {"reg_artikel", !d.artikelgruppen.isEmpty()},
                 {"reg_training", d.trainingReceipts > 0},
                 {"lbl_training", Text(d.lbl_training)}};
    // Each language text is added under its own key, so a template can place any of these texts
    // without the data carrying them.
    for (const QString& key : reportTextKeys())
        c.emplace(key.toStdString(), Text(Texts::get(key)));
    return c;
}

// Selects the same statement that DailyClosing::Receipts uses for a kind, so the reports and the
// page lists read identical rows; Period, and any other value, falls through to the period
// statement.
const QString& receiptStatement(ReceiptSelection::Kind kind) {
    switch (kind) {
    case ReceiptSelection::Kind::OpenDay:
        return DailyClosing::qry_tagesbons;
    case ReceiptSelection::Kind::Closing:
        return DailyClosing::qry_tagesabrechnung_details;
    case ReceiptSelection::Kind::Period:
        break;
    }
    return DailyClosing::qry_tagesabrechnung_details_b;
}
} // namespace

ClosingReport::ClosingReport(QSqlDatabase db) : m_db(std::move(db)) {}

// One ClosingReceipt per row of the grouped receipt list. Gross is read from BarBetragGesamt, the
// alias that receiptList gives BarBetrag. Slot letters A to D come from 'A' + i, and a nonzero
// Training marks the receipt.
QList<ClosingReceipt> ClosingReport::readReceipts(const ReceiptSelection& selection) const {
    QSqlQuery q = Sql::prepare(m_db, receiptStatement(selection.kind));
    selection.bind(q);
    Sql::exec(q);
    QList<ClosingReceipt> out;
    while (q.next()) {
        const QSqlRecord r = q.record();
        ClosingReceipt c;
        c.zahlungsart = r.value(QStringLiteral("Zahlungsart")).toInt();
        c.amounts.gross = r.value(QStringLiteral("BarBetragGesamt")).toDouble();
        for (int i = 0; i < 4; ++i) {
            const QChar slot(QLatin1Char('A' + i));
            c.amounts.vat[i] = r.value(QStringLiteral("MWST%1Betrag").arg(slot)).toDouble();
            c.amounts.net[i] = r.value(QStringLiteral("Netto%1Betrag").arg(slot)).toDouble();
        }
        c.cash = CashFigures::fromRecord(r);
        c.training = r.value(QStringLiteral("Training")).toInt() != 0;
        out << c;
    }
    return out;
}

QList<ClosingArticleRow> ClosingReport::readArticles(const ReceiptSelection& selection) const {
    // Columns are qualified with the table name because the joined tables share column names such
    // as Artikel. Training lines are cut here in SQL, whereas training receipts are cut later in
    // Build.
    QSqlQuery q = Sql::prepare(
        m_db,
        qry_tagesabrechnung_artikel.arg(selection.condition(QStringLiteral("BarverkaeufeGastro")) +
                                        QStringLiteral(" and coalesce(BarverkaeufeGastro.Training, 0) = 0")));
    selection.bind(q);
    Sql::exec(q);
    QList<ClosingArticleRow> out;
    while (q.next()) {
        // Values are read by position, in the select's order: group name, article, booked name,
        // quantity, price, discount.
        ClosingArticleRow a;
        a.gruppe = q.value(0).toString();
        a.artikel = q.value(1).toString();
        a.name = q.value(2).toString();
        a.menge = q.value(3).toDouble();
        a.preis = q.value(4).toDouble();
        a.rabatt = q.value(5).toDouble();
        out << a;
    }
    return out;
}

ClosingReportData ClosingReport::build(ClosingReportData::Kind kind, const ReceiptSelection& selection,
                                       const ClosingReportHead& head, const std::array<double, 4>& rates,
                                       bool fiveCents, const CashFigures* cash) const {
    const QList<ClosingReceipt> receipts = readReceipts(selection);
    // A cash pointer wins. Otherwise an empty list gives all-zero figures, and a non-empty one
    // gives the first row's stored figures, which is the lowest payment type's newest receipt
    // under the list's order.
    const CashFigures figures = cash ? *cash : receipts.isEmpty() ? CashFigures{} : receipts.first().cash;
    return Build(kind, receipts, readArticles(selection), head, rates, fiveCents, figures);
}

ClosingReportData ClosingReport::Build(ClosingReportData::Kind kind, const QList<ClosingReceipt>& receipts,
                                       const QList<ClosingArticleRow>& articles,
                                       const ClosingReportHead& head, const std::array<double, 4>& rates,
                                       bool fiveCents, const CashFigures& cash) {
    using Kind = ClosingReportData::Kind;
    ClosingReportData d;
    d.kind = kind;
    switch (kind) {
    case Kind::XBon:
        d.titel = Texts::get(QStringLiteral("lg_t1")) + QStringLiteral(" X-BON");
        break;
    case Kind::ZBon:
        // Only the Z-BON carries the closing number and time, and it takes its title from lg_tw1w
        // when head.repeat marks it as printed before.
        d.repeat = head.repeat;
        d.titel = Texts::get(head.repeat ? QStringLiteral("lg_tw1w") : QStringLiteral("lg_tw1"));
        d.reg_nummer = true;
        d.lbl_nummer = QStringLiteral("Nr.: ") + QString::number(head.number);
        d.reg_datum = true;
        d.lbl_datum = Texts::get(QStringLiteral("sko_9")) +
                      head.closingTime.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        break;
    case Kind::Period:
        d.titel = Texts::get(QStringLiteral("sko_4"));
        d.reg_zeitraum = true;
        d.lbl_zeitraum = Texts::get(QStringLiteral("sko_5")) + QLatin1Char(' ') + dateText(head.from) +
                         QStringLiteral(" - ") + dateText(head.to);
        // The period report leaves out the per-group sum lines, while the other kinds keep the
        // default true.
        d.reg_gruppensumme = false;
        break;
    }
    // The company line appears on the Z-BON and the period report, never on the X-BON.
    d.reg_firma = kind != Kind::XBon;
    d.lbl_firma = head.firma;
    for (int i = 0; i < 4; ++i)
        d.lbl_mwst[i] = rateLabel(rates[i]);

    // One group per payment type, in the order the receipts come (by payment type).
    struct Sums {
        int zahlungsart;
        std::array<double, 4> vat{}, net{};
    };
    QList<Sums> groups;
    // Groups are created in first-seen order. Because the receipt lists are ordered by
    // Zahlungsart, this is payment-type order. The lookup is linear over the few groups.
    for (const ClosingReceipt& r : receipts) {
        // A training receipt sold nothing: it is counted apart, never in a payment type's revenue.
        if (r.training) {
            ++d.trainingReceipts;
            continue;
        }
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Sums& s) { return s.zahlungsart == r.zahlungsart; });
        if (it == groups.end()) it = groups.insert(groups.end(), Sums{r.zahlungsart, {}, {}});
        for (int i = 0; i < 4; ++i) {
            it->vat[i] += r.amounts.vat[i];
            it->net[i] += r.amounts.net[i];
        }
    }
    double allNet = 0, allVat = 0;
    for (const Sums& s : groups) {
        ClosingReportGroup g;
        g.zahlungsart = s.zahlungsart;
        g.ArtZahlung = PaymentTypeText(s.zahlungsart);
        double net = 0, vat = 0;
        for (int i = 0; i < 4; ++i) {
            // Each slot is rounded to cents before it is summed, so group totals match the printed
            // slot lines. For example, net 10.004 and VAT 1.9008 print as 10.00, 1.90 and 11.90.
            const double slotNet = RoundToCents(s.net[i]), slotVat = RoundToCents(s.vat[i]);
            net += slotNet;
            vat += slotVat;
            // A slot whose rounded net is 0 gets no line, but its VAT has already been added to
            // the group's total.
            if (slotNet == 0.0) continue;
            g.saetze << ClosingReportSlot{d.lbl_mwst[i], FormatAmount(slotNet), FormatAmount(slotVat),
                                          FormatAmount(RoundToCents(slotNet + slotVat))};
        }
        net = RoundToCents(net);
        vat = RoundToCents(vat);
        g.brutto = RoundToCents(net + vat);
        g.Netto = FormatAmount(net);
        g.MwSt = FormatAmount(vat);
        g.Brutto = FormatAmount(g.brutto);
        // Only payment type 0 feeds cashSales; without such a group, cashSales stays 0 and
        // Kassensoll is the cash movements alone.
        if (s.zahlungsart == 0) d.cashSales = g.brutto;
        allNet += net;
        allVat += vat;
        d.gruppen << g;
    }
    // The training line is always filled; the template shows it only through reg_training.
    d.lbl_training =
        Texts::get(QStringLiteral("lg_bon4")) + QStringLiteral(": ") + QString::number(d.trainingReceipts);
    // The grand totals are sums of the already rounded group figures, rounded once more to absorb
    // floating-point residue.
    d.grossTotal = RoundToCents(allNet + allVat);
    d.SummeNetto = FormatAmount(RoundToCents(allNet));
    d.SummeMwSt = FormatAmount(RoundToCents(allVat));
    d.SummeBrutto = FormatAmount(d.grossTotal);

    // Opening cash minus withdrawals plus deposits plus cash sales: for example, 100.00 − 20.00 +
    // 50.00 + 230.50 gives 360.50.
    d.expectedCash = cash.expectedCash(d.cashSales);
    d.Anfangsbestand = FormatAmount(cash.anfangsbestand);
    d.Einlagen = FormatAmount(cash.sumEinlagen());
    d.Entnahmen = FormatAmount(cash.sumEntnahmen());
    d.Barverkauf = FormatAmount(d.cashSales);
    d.Kassensoll = FormatAmount(d.expectedCash);

    // Articles by group; the rows come ordered by group and article.
    struct ArticleSum {
        QString artikel, name;
        double menge = 0, betrag = 0;
    };
    struct GroupSum {
        QString name;
        QList<ArticleSum> articles;
        double betrag = 0;
    };
    QList<GroupSum> articleGroups;
    // Passed to PositionAmount for each line, so fiveCents changes the rounding of every article
    // amount before it is summed.
    const int rounding = fiveCents ? 2 : 0;
    for (const ClosingArticleRow& a : articles) {
        // Grouping only merges consecutive rows, so it relies on the query's order. Two rows of
        // the same article merge only when adjacent, and the name shown is the first row's.
        if (articleGroups.isEmpty() || articleGroups.last().name != a.gruppe)
            articleGroups << GroupSum{a.gruppe, {}, 0};
        GroupSum& g = articleGroups.last();
        if (g.articles.isEmpty() || g.articles.last().artikel != a.artikel)
            g.articles << ArticleSum{a.artikel, a.name, 0, 0};
        const double amount = PositionAmount(a.preis, a.menge, a.rabatt, rounding);
        g.articles.last().menge += a.menge;
        g.articles.last().betrag += amount;
        g.betrag += amount;
    }
    for (const GroupSum& g : articleGroups) {
        // Group and article amounts are summed unrounded from the per-line amounts and rounded to
        // cents only for printing.
        ClosingReportArticleGroup out{g.name, {}, FormatAmount(RoundToCents(g.betrag))};
        for (const ArticleSum& a : g.articles)
            out.artikel << ClosingReportArticle{a.name, FormatNumber(a.menge, 2, true),
                                                FormatAmount(RoundToCents(a.betrag))};
        d.artikelgruppen << out;
    }
    return d;
}

// The Z-BON and the period report share the Z template; the document is always named
// "Tagesabrechnung".
ReportDocument ClosingReport::layout(const ClosingReportData& data) {
    const ReportTemplate report = ReportTemplate::load(
        data.kind == ClosingReportData::Kind::XBon ? XBonTemplateFile : ZBonTemplateFile);
    return ReportDocument(QStringLiteral("Tagesabrechnung"), RenderTemplate(report, context(data)));
}
