/*
 * Reads receipts and kitchen or bar tickets from the database, turns them into mustache contexts,
 * renders the templates and hands the resulting ReportDocument to the installed ReportOutput. Data
 * flows from read rows (readReceipt or readTicket) to built data (BuildReceipt or BuildTicket),
 * then to a context map holding every field and region flag the templates use, then through
 * rendering to print or preview. Pictures such as the QR code and ticket images are collected in a
 * hash while the context is built, and passed to the document under the keys their tags reference.
 * An empty result set stops the path early: the document getters return nothing and the print
 * methods return false.
 */
#include "ReportPrinter.h"
#include "AppState.h"
#include "ReceiptLineName.h"
#include "ReportContext.h"
#include "ReportOutput.h"
#include "Sql.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

// A line whose article changed or was deleted since is printed all the same, under the text it was
// booked with.
const QString ReportPrinter::qry_barverkauf =
    QStringLiteral("select "
                   "BarverkaeufeGastro.*,BarBetrag As BarBetragGesamt, "
                   "BarverkaeufeGastro.Preis AS PreisU, ") +
    ReceiptLineName() +
    QStringLiteral(
        " As Name_AR, "
        "Artikelstamm.Suchbegriff, "
        "Artikelstamm.Einheit, "
        "Artikelstamm.Beschreibung_AR, "
        "Artikelstamm.MWST, "
        "Artikelstamm.Buttontext1, "
        "Artikelstamm.Buttontext1 || ' ' || Artikelstamm.Buttontext2 As Buttontext, "
        "Artikelstamm.IstKuechenArtikel, "
        "Artikelstamm.IstSchankArtikel "
        "from BarverkaeufeGastro left join Artikelstamm "
        "on Artikelstamm.Artikel = BarverkaeufeGastro.Artikel "
        "where "
        "BarverkaeufeGastro.Firma = :pfirma and "
        "BarverkaeufeGastro.Periode_bv = :pPeriode and "
        "BarverkaeufeGastro.Barverkauf_nr = :pnummer "
        "order by BarverkaeufeGastro.Firma,BarverkaeufeGastro.Periode_bv,BarverkaeufeGastro.Barverkauf_nr,"
        "coalesce(Artikelstamm.Buttontext1, ") +
    ReceiptLineName() +
    QStringLiteral("),coalesce(Artikelstamm.Buttontext2, ''),KuechenInfo,BarverkaeufeGastro.Position_X");

// Only kitchen lines with a positive quantity for one table and one visit stamp; ordering by
// article, info and picture keeps equal items next to each other.
const QString ReportPrinter::qry_kuechenbon = QStringLiteral(
    "select GastroPositionen.*,Artikelstamm.Artikelgruppe,Artikelstamm.Sonstiges5 "
    "from "
    "GastroPositionen left join Artikelstamm on GastroPositionen.Artikel = Artikelstamm.Artikel "
    "where "
    "GastroPositionen.Tischnummer =:ptischnummer and "
    "GastroPositionen.ZeitStempelString =:pzeitstempel  and "
    "GastroPositionen.IstKuechenArtikel= 1 and "
    "GastroPositionen.Menge > 0 "
    "order by GastroPositionen.Artikel,GastroPositionen.KuechenInfo,GastroPositionen.Bilddatei,"
    "GastroPositionen.Position_X");

// Same selection as the kitchen ticket but for bar items, and without the article join, so there
// are no Artikelgruppe or Sonstiges5 columns.
const QString ReportPrinter::qry_schankbon =
    QStringLiteral("select GastroPositionen.* "
                   "from GastroPositionen "
                   "where "
                   "Tischnummer =:ptischnummer and "
                   "GastroPositionen.ZeitStempelString =:pzeitstempel  and "
                   "IstSchankArtikel = 1 and "
                   "Menge > 0 "
                   "order by Artikel,KuechenInfo,Bilddatei,Position_X");

// Ordered by position id, so the first row returned belongs to the earliest position of the
// cancelled receipt.
const QString ReportPrinter::qry_beleg_erfassung = QStringLiteral("select Erfassung "
                                                                  "from BarverkaeufeGastro "
                                                                  "where "
                                                                  "Firma = :pfirma and "
                                                                  "Periode_bv = :pPeriode and "
                                                                  "Barverkauf_nr = :pnummer "
                                                                  "order by ID_Barverkaufspositionen");

// File names passed to ReportTemplate::load; layoutReceipt and layoutTicket load them again on
// each call.
const QString ReportPrinter::ReceiptTemplateFile = QStringLiteral("EpsonBonGastro.html");
const QString ReportPrinter::KitchenTemplateFile = QStringLiteral("EpsonKuechenBon.html");
const QString ReportPrinter::BarTemplateFile = QStringLiteral("EpsonSchankBon.html");

namespace {
// The width a QR picture may take on the roll.
const QSizeF QrBoxMm{ReportDocument::WidthMm, 1000.0};

// One map per receipt line, in the order of d.lines, for the template's "zeilen" section;
// reg_kuecheninforechnung stays a bool so the template can use it as a region.
mstch::array lineContext(const ReceiptData& d) {
    mstch::array out;
    for (const ReceiptLine& l : d.lines)
        out.push_back(mstch::map{{"gruppenkopf", Text(l.gruppenkopf)},
                                 {"Name_AR", Text(l.Name_AR)},
                                 {"Menge", Text(l.Menge)},
                                 {"Preis", Text(l.Preis)},
                                 {"Betrag", Text(l.Betrag)},
                                 {"KuechenInfo", Text(l.KuechenInfo)},
                                 {"lbl_mwst2", Text(l.lbl_mwst2)},
                                 {"reg_kuecheninforechnung", l.reg_kuecheninforechnung}});
    return out;
}

// Builds the receipt's template context: each label and value under its report field name and
// region flags as booleans. As a side effect it registers the QR picture into images.
mstch::map receiptContext(const ReceiptData& d, QHash<QString, QImage>& images) {
    mstch::map c{
        {"reg_firma", d.reg_firma},
        {"reg_strasse", d.reg_strasse},
        {"reg_ort", d.reg_ort},
        {"reg_telefon", d.reg_telefon},
        {"reg_firmennummer", d.reg_firmennummer},
        {"reg_floskel_e", d.reg_floskel_e},
        {"lbl_firma", Text(d.lbl_firma)},
        {"lbl_strasse", Text(d.lbl_strasse)},
        {"lbl_ort", Text(d.lbl_ort)},
        {"lbl_telefon", Text(d.lbl_telefon)},
        {"lbl_firmennummer", Text(d.lbl_firmennummer)},
        {"lbl_floskel1", Text(d.lbl_floskel1)},
        {"lbl_floskel2", Text(d.lbl_floskel2)},
        {"Erfassung", Text(d.Erfassung)},
        {"ed_barverkaufnummer_e", Text(d.ed_barverkaufnummer_e)},
        {"ppDBText1", Text(d.ppDBText1)},
        {"reg_hilfszettel", d.reg_hilfszettel},
        {"lbl_hilfszettel", Text(d.lbl_hilfszettel)},
        {"reg_storno", d.reg_storno},
        {"lbl_storno", Text(d.lbl_storno)},
        {"reg_kopie", d.reg_kopie},
        {"lbl_kopie", Text(d.lbl_kopie)},
        {"reg_training", d.reg_training},
        {"lbl_training", Text(d.lbl_training)},
        {"reg_ausfall", d.reg_ausfall},
        {"reg_tseausfall", d.reg_tseausfall},
        {"lbl_tseausfall", Text(d.lbl_tseausfall)},
        {"zeilen", lineContext(d)},
        {"reg_line1", d.reg_line1},
        {"reg_rabatt", d.reg_rabatt},
        {"ppDBText4", Text(d.ppDBText4)},
        {"BarBetragGesamt", Text(d.BarBetragGesamt)},
        {"reg_qrcode", d.reg_qrcode},
        {"reg_kassensichv", d.reg_kassensichv},
        {"lbl_transaktion", Text(d.lbl_transaktion)},
        {"lbl_snkasse", Text(d.lbl_snkasse)},
        {"lbl_signaturzaehler", Text(d.lbl_signaturzaehler)},
        {"lbl_transvon", Text(d.lbl_transvon)},
        {"lbl_transbis", Text(d.lbl_transbis)},
        {"me_pruefwert", Text(d.me_pruefwert)},
        {"ppDBText8", Text(d.ppDBText8)},
        {"ppDBText9", Text(d.ppDBText9)},
        {"ed_zahlungsart_e", Text(d.ed_zahlungsart_e)},
        // Regions the receipt never prints; a template may still use them.
        {"reg_schank", false},
        {"reg_zw", false},
        {"reg_kundendaten", false},
        {"reg_angestellte_e", false},
        {"reg_cutter_e", false},
        {"reg_loeschen", false},
    };
    // The four VAT slots 1 to 4 appear in templates as a to d: index 1, for example, fills
    // reg_mwst_b, lbl_mwst_b, sum_betrag_b and MWSTBBetrag.
    static const char* slots = "abcd";
    for (int i = 0; i < 4; ++i) {
        const std::string x(1, slots[i]);
        c.emplace("reg_mwst_" + x, d.reg_mwst[i]);
        c.emplace("lbl_mwst_" + x, Text(d.lbl_mwst[i]));
        c.emplace("sum_betrag_" + x, Text(d.sum_betrag[i]));
        c.emplace("MWST" + std::string(1, char(std::toupper(slots[i]))) + "Betrag", Text(d.MWSTBetrag[i]));
    }
    QString qr;
    // The QR tag is written only when the region is on and a picture exists; otherwise im_qrcode
    // is an empty text and the template prints nothing there.
    if (d.reg_qrcode && !d.im_qrcode.isNull()) {
        images.insert(QStringLiteral("im_qrcode"), d.im_qrcode);
        // The picture's natural size goes through FitIntoBox with the 80 mm wide box, and the tag
        // carries the resulting millimetres.
        const QSizeF size = FitIntoBox(ReportDocument::naturalSizeMm(d.im_qrcode), QrBoxMm);
        qr = ReportDocument::imageTag(QStringLiteral("im_qrcode"), size.width(), size.height());
    }
    c.emplace("im_qrcode", Text(qr));
    return c;
}

// Builds one context for both ticket kinds; the line flags and the picture field carry different
// names for kitchen and bar, so each template finds its own fields.
mstch::map ticketContext(const TicketData& d, QHash<QString, QImage>& images) {
    const bool kitchen = d.kind == TicketKind::Kitchen;
    mstch::array lines;
    int n = 0;
    for (const TicketLine& l : d.lines) {
        QString picture;
        if (!l.bild.isNull()) {
            const QString key = QStringLiteral("im_fax_%1").arg(++n);
            images.insert(key, l.bild);
            picture = ReportDocument::imageTag(key, l.bildMm.width(), l.bildMm.height());
        }
        lines.push_back(mstch::map{{"ArtikelName", Text(l.ArtikelName)},
                                   {"Menge", Text(l.Menge)},
                                   {"KuechenInfo", Text(l.KuechenInfo)},
                                   {kitchen ? "reg_kuecheninfo" : "reg_schankinfo", l.reg_info},
                                   {kitchen ? "reg_bildinfo" : "reg_bildinfoschank", l.reg_bild},
                                   {kitchen ? "im_fax" : "im_faxschank", Text(picture)}});
    }
    // reg_cutter is always false, so any template region under it is never printed.
    return mstch::map{{"titel", Text(d.titel)},
                      {"Tischnummer", Text(d.Tischnummer)},
                      {"ZeitStempel", Text(d.ZeitStempel)},
                      {"zeilen", lines},
                      {"reg_cutter", false}};
}

// A template edited before the receipt knew its marks is kept on update: a mark it does not place
// goes on top of the printout, so a pro-forma note, a counter-receipt or a copy never passes for
// an original receipt.
QString withMarks(const QString& html, const ReportTemplate& report, const ReceiptData& d) {
    // Each mark is paired with its label text here and with the field name at the same index in
    // fields; the two arrays must stay in the same order.
    const std::pair<bool, QString> marks[] = {{d.reg_hilfszettel, d.lbl_hilfszettel},
                                              {d.reg_storno, d.lbl_storno},
                                              {d.reg_kopie, d.lbl_kopie},
                                              {d.reg_training, d.lbl_training}};
    const char* fields[] = {"lbl_hilfszettel", "lbl_storno", "lbl_kopie", "lbl_training"};
    QString top;
    // A mark goes on top only when it is set and its field name occurs nowhere in the raw template
    // text, so a template that places the mark itself never shows it twice.
    for (int i = 0; i < 4; ++i)
        if (marks[i].first && report.text().find(fields[i]) == std::string::npos)
            top += QStringLiteral("<p align=\"center\" style=\"font-size: 16pt; font-weight: bold\">%1</p>")
                       .arg(marks[i].second.toHtmlEscaped());
    if (top.isEmpty()) return html;
    // The marks go right after the opening body tag: "<body style=x>" keeps its attributes and is
    // followed by the marks. Without a body tag, or without its closing '>', the marks are put in
    // front of the whole html.
    const qsizetype body = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    const qsizetype at = body < 0 ? -1 : html.indexOf(QLatin1Char('>'), body);
    return at < 0 ? top + html : html.left(at + 1) + top + html.mid(at + 1);
}

QString text(const QSqlQuery& q, int field) {
    return q.value(field).toString();
}

// The first slot 1 to 4 with the rate; 0 when none has it.
int slotOfRate(const std::array<double, 4>& rates, double rate) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(rates[i] - rate) < 1e-9) return i + 1;
    return 0;
}
} // namespace

ReportPrinter::ReportPrinter(QSqlDatabase db, ReceiptSettings settings)
    : m_db(std::move(db)), m_settings(std::move(settings)) {}

// Runs the receipt query and copies each row into a ReceiptRow; column positions are looked up
// once from the record by name, so the loop reads by index.
QList<ReceiptRow> ReportPrinter::readReceipt(const ReceiptKey& key) const {
    QSqlQuery q = Sql::run(m_db, qry_barverkauf,
                           {{":pfirma", key.firma}, {":pPeriode", key.periode}, {":pnummer", key.nummer}});
    const QSqlRecord r = q.record();
    const int firma = r.indexOf(QStringLiteral("Firma")), periode = r.indexOf(QStringLiteral("Periode_bv")),
              nummer = r.indexOf(QStringLiteral("Barverkauf_nr")), kassa = r.indexOf(QStringLiteral("Kassa")),
              tisch = r.indexOf(QStringLiteral("Tischnummer")), angNr = r.indexOf(QStringLiteral("AngNr")),
              satzTyp = r.indexOf(QStringLiteral("SatzTyp")),
              zahlungsart = r.indexOf(QStringLiteral("Zahlungsart")),
              erfassung = r.indexOf(QStringLiteral("Erfassung")),
              tischbez = r.indexOf(QStringLiteral("Tischbezeichnung")),
              angestellte = r.indexOf(QStringLiteral("Angestellte")),
              artikel = r.indexOf(QStringLiteral("Artikel")), name = r.indexOf(QStringLiteral("Name_AR")),
              info = r.indexOf(QStringLiteral("KuechenInfo")), jws = r.indexOf(QStringLiteral("JWSSignatur")),
              hinweis = r.indexOf(QStringLiteral("Hinweis")), menge = r.indexOf(QStringLiteral("Menge")),
              training = r.indexOf(QStringLiteral("Training")), preis = r.indexOf(QStringLiteral("Preis")),
              rabatt = r.indexOf(QStringLiteral("Rabatt")),
              rabattAnzeige = r.indexOf(QStringLiteral("RabattFuerAnzeige")),
              gesamt = r.indexOf(QStringLiteral("BarBetragGesamt")), mwst = r.indexOf(QStringLiteral("MWST")),
              schank = r.indexOf(QStringLiteral("IstSchankArtikel")),
              rate = r.indexOf(QStringLiteral("MwStProzent"));
    const int vat[4] = {r.indexOf(QStringLiteral("MWSTABetrag")), r.indexOf(QStringLiteral("MWSTBBetrag")),
                        r.indexOf(QStringLiteral("MWSTCBetrag")), r.indexOf(QStringLiteral("MWSTDBetrag"))};
    QList<ReceiptRow> rows;
    while (q.next()) {
        ReceiptRow row;
        row.Firma = q.value(firma).toInt();
        row.Periode_bv = q.value(periode).toInt();
        row.Barverkauf_nr = q.value(nummer).toInt();
        row.Kassa = q.value(kassa).toInt();
        row.Tischnummer = q.value(tisch).toInt();
        // A null employee number becomes -1, so it is not confused with number 0.
        row.AngNr = q.value(angNr).isNull() ? -1 : q.value(angNr).toInt();
        row.SatzTyp = q.value(satzTyp).toInt();
        row.Zahlungsart = q.value(zahlungsart).toInt();
        row.Erfassung = q.value(erfassung).toDateTime();
        row.Tischbezeichnung = text(q, tischbez);
        row.Angestellte = text(q, angestellte);
        row.Artikel = text(q, artikel);
        row.Name_AR = text(q, name);
        row.KuechenInfo = text(q, info);
        row.JWSSignatur = text(q, jws);
        row.Hinweis = text(q, hinweis);
        // Only this column is checked for a -1 index, so a result without it reads every row as
        // not training.
        row.Training = training >= 0 && q.value(training).toInt() != 0;
        row.Menge = q.value(menge).toDouble();
        row.Preis = q.value(preis).toDouble();
        row.Rabatt = q.value(rabatt).toDouble();
        row.RabattFuerAnzeige = q.value(rabattAnzeige).toDouble();
        row.BarBetragGesamt = q.value(gesamt).toDouble();
        // All four VAT totals are read from every row, as the query selects all columns of the
        // receipt line table.
        for (int i = 0; i < 4; ++i)
            row.MWSTBetrag[i] = q.value(vat[i]).toDouble();
        // A deleted article's line takes the slot whose rate it was booked at.
        row.MWST = q.isNull(mwst) ? slotOfRate(m_settings.vatRates, q.value(rate).toDouble())
                                  : q.value(mwst).toInt();
        // Only the value 1 counts as a bar item; a null from the left join reads as 0.
        row.IstSchankArtikel = q.value(schank).toInt() == 1;
        rows << row;
    }
    return rows;
}

// Kitchen and bar tickets share this reader; the kind only picks the query, and both queries are
// bound to the table number and the visit stamp text.
QList<TicketRow> ReportPrinter::readTicket(TicketKind kind, int table, const QString& visitStamp) const {
    QSqlQuery q = Sql::run(m_db, kind == TicketKind::Kitchen ? qry_kuechenbon : qry_schankbon,
                           {{":ptischnummer", table}, {":pzeitstempel", visitStamp}});
    const QSqlRecord r = q.record();
    const int tisch = r.indexOf(QStringLiteral("Tischnummer")),
              zeit = r.indexOf(QStringLiteral("ZeitStempel")), artikel = r.indexOf(QStringLiteral("Artikel")),
              name = r.indexOf(QStringLiteral("ArtikelName")),
              info = r.indexOf(QStringLiteral("KuechenInfo")), bild = r.indexOf(QStringLiteral("Bilddatei")),
              menge = r.indexOf(QStringLiteral("Menge"));
    QList<TicketRow> rows;
    while (q.next()) {
        TicketRow row;
        row.Tischnummer = q.value(tisch).toInt();
        row.ZeitStempel = q.value(zeit).toDateTime();
        row.Artikel = text(q, artikel);
        row.ArtikelName = text(q, name);
        row.KuechenInfo = text(q, info);
        row.Bilddatei = text(q, bild);
        row.Menge = q.value(menge).toDouble();
        rows << row;
    }
    return rows;
}

// Precondition: rows is not empty, as rows.first() is read. When CancelledReceiptNumber finds a
// number in the first row's Hinweis, the entry time of that receipt in the same firm and period is
// fetched for the marks.
ReceiptMarks ReportPrinter::marksFor(const QList<ReceiptRow>& rows, bool copy) const {
    ReceiptMarks marks;
    marks.copy = copy;
    const ReceiptRow& first = rows.first();
    if (const std::optional<int> cancelled = CancelledReceiptNumber(first.Hinweis))
        marks.cancelledErfassung =
            Sql::scalar(m_db, qry_beleg_erfassung,
                        {{":pfirma", first.Firma}, {":pPeriode", first.Periode_bv}, {":pnummer", *cancelled}})
                .toDateTime();
    return marks;
}

// An unknown receipt returns nothing, which also keeps marksFor from reading an empty list.
// Otherwise the data is built with the rounding mode currently stored in AppState.
std::optional<ReceiptData> ReportPrinter::receiptData(const ReceiptKey& key, bool copy) const {
    const QList<ReceiptRow> rows = readReceipt(key);
    if (rows.isEmpty()) return std::nullopt;
    return BuildReceipt(rows, m_settings, ReceiptFiscalProvider::instance(),
                        AppState::instance().RoundingMode, marksFor(rows, copy));
}

// Static: it lays out data that is already built and needs no database. The document name BON is
// what PdfFolderOutput uses for its file names.
ReportDocument ReportPrinter::layoutReceipt(const ReceiptData& data) {
    const ReportTemplate report = ReportTemplate::load(ReceiptTemplateFile);
    QHash<QString, QImage> images;
    const mstch::map context = receiptContext(data, images);
    return ReportDocument(QStringLiteral("BON"), withMarks(RenderTemplate(report, context), report, data),
                          images);
}

ReportDocument ReportPrinter::layoutTicket(const TicketData& data) {
    const bool kitchen = data.kind == TicketKind::Kitchen;
    const ReportTemplate report = ReportTemplate::load(kitchen ? KitchenTemplateFile : BarTemplateFile);
    QHash<QString, QImage> images;
    const mstch::map context = ticketContext(data, images);
    return ReportDocument(kitchen ? QStringLiteral("Kuechenbon") : QStringLiteral("Schankbon"),
                          RenderTemplate(report, context), images);
}

// Same as receiptData followed by layout; returns nothing when the receipt has no rows.
std::optional<ReportDocument> ReportPrinter::receiptDocument(const ReceiptKey& key, bool copy) const {
    const std::optional<ReceiptData> data = receiptData(key, copy);
    if (!data) return std::nullopt;
    return layoutReceipt(*data);
}

std::optional<ReportDocument> ReportPrinter::ticketDocument(TicketKind kind, int table,
                                                            const QString& visitStamp) const {
    const QList<TicketRow> rows = readTicket(kind, table, visitStamp);
    // BuildTicket only runs on a non-empty list.
    if (rows.isEmpty()) return std::nullopt;
    return layoutTicket(BuildTicket(kind, rows));
}

// The rows are read first, so a missing receipt returns false even when print is off; an existing
// receipt with print off just returns true.
bool ReportPrinter::PrintReceipt(int firma, int periode, int nummer, bool print, bool preview, int copies,
                                 const QString& paperBin, const QString& paperName,
                                 const QString& printerName, bool copy) {
    const ReceiptKey key{firma, periode, nummer};
    const QList<ReceiptRow> rows = readReceipt(key);
    if (rows.isEmpty()) return false;
    if (!print) return true;
    // This sets the shared AppState rounding mode, not only this call's, and also passes 0 to
    // BuildReceipt. Later receiptData calls therefore build with 0 until the mode is set again.
    AppState::instance().RoundingMode = 0; // printed amounts are rounded to cents only
    const ReportDocument document = layoutReceipt(
        BuildReceipt(rows, m_settings, ReceiptFiscalProvider::instance(), 0, marksFor(rows, copy)));
    // Preview and print exclude each other: a preview never reaches a printer. The job is filled
    // from the parameters in PrintJob's field order.
    if (preview)
        ReportOutput::instance().preview(document);
    else
        ReportOutput::instance().print(document, PrintJob{printerName, paperName, paperBin, copies});
    return true;
}

// Shared by both ticket wrappers. It returns false when the visit has no matching lines; for
// example, a visit with only bar items gives no kitchen ticket.
bool ReportPrinter::printTicket(TicketKind kind, int table, const QString& visitStamp,
                                const QString& printerName, bool preview, int copies, const QString& paperBin,
                                const QString& paperName) {
    const std::optional<ReportDocument> document = ticketDocument(kind, table, visitStamp);
    if (!document) return false;
    if (preview)
        ReportOutput::instance().preview(*document);
    else
        ReportOutput::instance().print(*document, PrintJob{printerName, paperName, paperBin, copies});
    return true;
}

// The parameter order differs from PrintReceipt: the printer name comes before preview and copies.
bool ReportPrinter::PrintKitchenTicket(int table, const QString& visitStamp, const QString& printerName,
                                       bool preview, int copies, const QString& paperBin,
                                       const QString& paperName) {
    return printTicket(TicketKind::Kitchen, table, visitStamp, printerName, preview, copies, paperBin,
                       paperName);
}

bool ReportPrinter::PrintBarTicket(int table, const QString& visitStamp, const QString& printerName,
                                   bool preview, int copies, const QString& paperBin,
                                   const QString& paperName) {
    return printTicket(TicketKind::Bar, table, visitStamp, printerName, preview, copies, paperBin, paperName);
}
