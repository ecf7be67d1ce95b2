/*
 * Builds everything a printed receipt shows from the rows of one receipt query. BuildReceipt takes
 * the header values from the first row. It then runs fillMarks, fillLines, fillSummary and
 * fillFiscal in that order. fillLines merges runs of equal rows into printed lines. fillSummary
 * takes the receipt totals from the last row. fillFiscal asks the fiscal provider about
 * malfunction marks, the QR code and the TSE block. The free helpers parse a counter-receipt's
 * Hinweis and name the table and the payment type.
 */
#include "ReceiptData.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "Money.h"
#include "Texts.h"
#include "WindowSettings.h"
#include <QRegularExpression>

ReceiptSettings ReceiptSettings::fromSettings(const WindowSettings& mainWindow,
                                              const WindowSettings& saleWindow,
                                              const std::array<double, 4>& vatRates,
                                              const QString& currency) {
    // These lambdas read only the main window's settings; the sale window's one option is read
    // directly further down.
    auto text = [&](const char* key) { return mainWindow.text(QLatin1String(key)); };
    auto checked = [&](const char* key) { return mainWindow.checked(QLatin1String(key)); };
    ReceiptSettings s;
    s.firma = text("ed_firma.Text");
    s.strasse = text("ed_strasse.Text");
    s.ort = text("ed_ort.Text");
    s.telefon = text("ed_telefon.Text");
    s.firmennummer = text("ed_firmennummer.Text");
    s.floskel1 = text("ed_floskel1.Text");
    s.floskel2 = text("ed_floskel2.Text");
    s.printFirma = checked("cb_firma.Checked");
    s.printStrasse = checked("cb_strasse.Checked");
    s.printOrt = checked("cb_ort.Checked");
    s.printTelefon = checked("cb_telefon.Checked");
    s.printFirmennummer = checked("cb_firmennummer.Checked");
    s.printFloskel = checked("cb_floskel.Checked");
    s.vatRates = vatRates;
    // Only a blank or whitespace-only currency falls back to "€"; any other value is kept as
    // given, untrimmed.
    s.currency = currency.trimmed().isEmpty() ? QStringLiteral("€") : currency;
    s.printMalfunction = saleWindow.checked(QStringLiteral("cb_fehlfunktionaufrechnung.Checked"));
    return s;
}

QString PaymentTypeText(int zahlungsart) {
    static const char* names[] = {"BARZAHLUNG", "EC-CARD", "KREDITKARTE", "SCHECK", "RECHNUNG", "SONSTIGES"};
    // Payment types 0 to 5 index the table; −1 or 6 gives an empty text.
    if (zahlungsart < 0 || zahlungsart >= int(std::size(names))) return {};
    return QLatin1String(names[zahlungsart]);
}

namespace {
QString slotLetter(int mwst) {
    // VAT slots 1 to 4 map to letters A to D, so 3 gives "C"; any other slot gets no letter.
    return mwst >= 1 && mwst <= 4 ? QString(QChar('A' + mwst - 1)) : QString();
}

bool sameLine(const ReceiptRow& a, const ReceiptRow& b) {
    // Price and discount are not compared. Rows that differ only in these merge into one line,
    // whose amount is their sum and whose shown price is the last row's.
    return a.IstSchankArtikel == b.IstSchankArtikel && a.KuechenInfo == b.KuechenInfo &&
           a.Artikel == b.Artikel;
}

// Field n (from 1) of a text separated by ";"; empty beyond the last.
QString field(const QStringList& fields, int n) {
    // n counts from 1: with 3 fields, n = 3 gives the third field and n = 4 gives an empty text.
    return n <= fields.size() ? fields.at(n - 1) : QString();
}

void fillLines(ReceiptData& d, const QList<ReceiptRow>& rows, int roundingMode) {
    // The loop has no increment of its own; i jumps to the end of each run at the bottom.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i + 1;
        // Only neighbouring rows merge: the same article split by a different row prints as two
        // lines.
        while (end < rows.size() && sameLine(rows.at(i), rows.at(end)))
            ++end;
        double menge = 0, betrag = 0;
        for (qsizetype k = i; k < end; ++k) {
            menge += rows.at(k).Menge;
            // Each row's amount is worked out and rounded by PositionAmount on its own, and the
            // rounded amounts are summed.
            betrag += PositionAmount(rows.at(k).Preis, rows.at(k).Menge, rows.at(k).Rabatt, roundingMode);
        }
        const ReceiptRow& last = rows.at(end - 1); // a group footer shows its last row
        ReceiptLine line;
        // The first line always gets a header. Any later line gets one only when its drinks flag
        // differs from the row just before it, since all rows of a run share the flag.
        if (i == 0 || rows.at(i - 1).IstSchankArtikel != last.IstSchankArtikel)
            line.gruppenkopf = last.IstSchankArtikel ? QStringLiteral("++++++++++ GETRÄNKE +++++++++")
                                                     : QStringLiteral("+++++++++++ SPEISEN ++++++++++");
        line.Name_AR = last.Name_AR;
        line.Menge = FormatQuantity(menge);
        line.Preis = FormatAmount(last.Preis);
        line.Betrag = FormatAmount(betrag);
        line.KuechenInfo = last.KuechenInfo;
        line.reg_kuecheninforechnung = !last.KuechenInfo.isEmpty();
        line.lbl_mwst2 = slotLetter(last.MWST);
        d.lines << line;
        i = end;
    }
}

void fillSummary(ReceiptData& d, const QList<ReceiptRow>& rows, const ReceiptSettings& s, int roundingMode) {
    // rows is never empty here, because BuildReceipt throws on an empty list first.
    const ReceiptRow& last = rows.last(); // the summary shows the last row's receipt values
    std::array<double, 4> gross{};
    std::array<bool, 4> used{};
    for (const ReceiptRow& r : rows)
        if (r.MWST >= 1 && r.MWST <= 4) {
            gross[r.MWST - 1] += PositionAmount(r.Preis, r.Menge, r.Rabatt, roundingMode);
            used[r.MWST - 1] = true;
        }
    // A negative receipt number or SatzTyp 1 hides every VAT line and, through reg_line1, the VAT
    // head.
    const bool noVatTable = last.Barverkauf_nr < 0 || last.SatzTyp == 1; // pro-forma note, "Beleg"
    for (int slot = 0; slot < 4; ++slot) {
        d.lbl_mwst[slot] = FormatNumber(s.vatRates[slot], 2, true) + QLatin1Char('%');
        // The net is the slot's gross less the VAT booked on it: net and VAT of the lines add up to
        // the gross to the cent (the net computed from the rate can round one cent away).
        d.sum_betrag[slot] = FormatAmount(RoundToCents(gross[slot]) - RoundToCents(last.MWSTBetrag[slot]));
        d.MWSTBetrag[slot] = FormatAmount(last.MWSTBetrag[slot]);
        // Every rate used on the receipt has its line, a rate of 0 % too.
        d.reg_mwst[slot] = !noVatTable && (used[slot] || last.MWSTBetrag[slot] != 0);
        // The VAT head shows when at least one slot line shows.
        d.reg_line1 = d.reg_line1 || d.reg_mwst[slot];
    }
    // The discount line shows only for a non-zero display discount of the last row, with one
    // decimal.
    d.reg_rabatt = last.RabattFuerAnzeige != 0;
    d.ppDBText4 = d.reg_rabatt ? Texts::get(QStringLiteral("sko_15")) + QLatin1Char(' ') +
                                     FormatNumber(last.RabattFuerAnzeige, 1, true) + QStringLiteral(" %")
                               : QString();
    d.BarBetragGesamt = FormatCurrencyAmount(last.BarBetragGesamt, s.currency);
}

void fillMarks(ReceiptData& d, const ReceiptRow& first, const ReceiptMarks& marks) {
    // A negative receipt number marks a pro-forma note.
    d.reg_hilfszettel = first.Barverkauf_nr < 0;
    d.lbl_hilfszettel = Texts::get(QStringLiteral("lg_bon1"));
    // Only a Hinweis in the exact counter-receipt form sets the storno mark. The other marks'
    // texts are always filled, and only their flags decide what prints.
    if (const std::optional<int> cancelled = CancelledReceiptNumber(first.Hinweis)) {
        d.reg_storno = true;
        // With the cancelled receipt's booking time known, the text names its number and date;
        // without it, the trimmed Hinweis prints instead.
        d.lbl_storno = marks.cancelledErfassung.isValid()
                           ? Texts::get(QStringLiteral("lg_bon2"))
                                 .arg(*cancelled)
                                 .arg(marks.cancelledErfassung.toString(QStringLiteral("dd.MM.yyyy")))
                           : first.Hinweis.trimmed();
    }
    d.reg_kopie = marks.copy;
    d.lbl_kopie = Texts::get(QStringLiteral("lg_bon3"));
    d.reg_training = first.Training;
    d.lbl_training = Texts::get(QStringLiteral("lg_bon4"));
}

void fillFiscal(ReceiptData& d, const ReceiptRow& last, const ReceiptSettings& s,
                ReceiptFiscalProvider& fiscal) {
    const FiscalPrintModes modes = fiscal.modes();
    // The German mode never prints the malfunction mark. The Austrian mode prints it when the card
    // is not ready or the device reports a failed signature. Otherwise the sale window's option
    // decides.
    if (modes.kassenSichV)
        d.reg_ausfall = false;
    else if (modes.rksv && (!modes.rksvCardReady || fiscal.signatureDeviceFailed(last.JWSSignatur)))
        d.reg_ausfall = true;
    else
        d.reg_ausfall = s.printMalfunction;

    const QString code = last.JWSSignatur;
    // A German receipt made while the TSE failed carries the outage's cause: no QR code, no TSE values.
    const bool tseOutage = modes.kassenSichV && fiscal.signatureDeviceFailed(code);
    // A blank code, the code "A" or a German TSE outage all count as unsigned, and no QR code
    // prints.
    const bool isSigned = !code.trimmed().isEmpty() && code != QLatin1String("A") && !tseOutage;
    // An Austrian receipt shows its number as its signed code carries it: period "-" number.
    if (modes.rksv && !modes.kassenSichV && isSigned)
        d.ed_barverkaufnummer_e = Texts::get(QStringLiteral("sko_6")) + QString::number(d.key.periode) +
                                  QLatin1Char('-') + QString::number(d.key.nummer);
    if ((modes.rksv || modes.kassenSichV) && isSigned) {
        d.reg_qrcode = true;
        d.im_qrcode = fiscal.qrPicture(d.key, code);
        // A signed receipt without its QR picture throws instead of printing without the code.
        if (d.im_qrcode.isNull()) throw ETestException(QStringLiteral("QR-Code-Bild fehlt"));
    }
    // A pro-forma note is no receipt and no TSE transaction: a TSE block would print empty fields
    // that read like a failed signature.
    if (tseOutage && last.Barverkauf_nr >= 0) {
        d.reg_tseausfall = true;
        d.lbl_tseausfall = Texts::get(QStringLiteral("lg_tse1"));
    } else if (modes.kassenSichV && last.Barverkauf_nr >= 0) {
        d.reg_kassensichv = true;
        // Fields 5, 6, 7, 8 and 11 of the semicolon-separated code fill the block. A shorter code
        // leaves the missing fields empty instead of failing.
        try { // a failure while filling the TSE block leaves its fields as they are
            const QStringList fields = code.split(QLatin1Char(';'));
            d.lbl_transaktion = field(fields, 5);
            d.lbl_signaturzaehler = field(fields, 6);
            d.lbl_transvon = field(fields, 7);
            d.lbl_transbis = field(fields, 8);
            d.me_pruefwert = field(fields, 11);
            d.lbl_snkasse = fiscal.tseSerialNumber();
        } catch (const std::exception&) {
        }
    }
}
} // namespace

ReceiptData BuildReceipt(const QList<ReceiptRow>& rows, const ReceiptSettings& s,
                         ReceiptFiscalProvider& fiscal, int roundingMode, const ReceiptMarks& marks) {
    // An empty row list throws, which every fill step below relies on.
    if (rows.isEmpty()) throw ETestException(QStringLiteral("keine Daten für Barverkauf gefunden"));
    const ReceiptRow& first = rows.first();
    ReceiptData d;
    d.key = {first.Firma, first.Periode_bv, first.Barverkauf_nr};
    d.reg_firma = s.printFirma;
    d.reg_strasse = s.printStrasse;
    d.reg_ort = s.printOrt;
    d.reg_telefon = s.printTelefon;
    d.reg_firmennummer = s.printFirmennummer;
    d.reg_floskel_e = s.printFloskel;
    d.lbl_firma = s.firma;
    d.lbl_strasse = s.strasse;
    d.lbl_ort = s.ort;
    d.lbl_telefon = s.telefon;
    d.lbl_firmennummer = s.firmennummer;
    d.lbl_floskel1 = s.floskel1;
    d.lbl_floskel2 = s.floskel2;

    d.Erfassung = first.Erfassung.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    // Only −1 drops the number; other negative numbers still print it.
    d.ed_barverkaufnummer_e = first.Barverkauf_nr == -1 ? QString()
                                                        : Texts::get(QStringLiteral("sko_6")) +
                                                              QString::number(first.Barverkauf_nr);
    d.ppDBText1 = ReceiptTableText(first.Tischbezeichnung, first.Tischnummer);
    d.ppDBText8 = first.AngNr == -1 ? QString() : QStringLiteral("Bedienung: ") + first.Angestellte;
    d.ppDBText9 = QStringLiteral("Kasse Nr.: ") + QString::number(first.Kassa);
    d.ed_zahlungsart_e = PaymentTypeText(first.Zahlungsart);
    // The order matters: SatzTyp 1 gets the "Beleg " prefix, then a pro-forma note replaces the
    // whole text.
    if (first.SatzTyp == 1) d.ed_zahlungsart_e.prepend(QStringLiteral("Beleg "));
    if (first.Barverkauf_nr < 0) d.ed_zahlungsart_e = QStringLiteral("HILFSZETTEL");

    // fillFiscal comes after the others, because it may overwrite the receipt number filled above.
    fillMarks(d, first, marks);
    fillLines(d, rows, roundingMode);
    fillSummary(d, rows, s, roundingMode);
    fillFiscal(d, rows.last(), s, fiscal);
    return d;
}

std::optional<int> CancelledReceiptNumber(const QString& hinweis) {
    // The whole trimmed Hinweis must match, and a negative number is accepted.
    static const QRegularExpression pattern(QStringLiteral("^Storno von Barverkauf Nr\\. (-?\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(hinweis.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    // A number beyond the int range fails toInt and gives nothing.
    const int n = m.captured(1).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString ReceiptTableText(const QString& tischbezeichnung, int tischnummer) {
    const QString name = tischbezeichnung.trimmed();
    const QString number = QString::number(tischnummer);
    if (name.isEmpty()) return number;
    // The number not as part of a longer one: "Tisch 1" and "T1" hold 1, "Tisch 11" does not.
    const QRegularExpression held(QStringLiteral("(?<!\\d)") + number + QStringLiteral("(?!\\d)"));
    if (name.contains(held)) return name;
    return name + QLatin1Char(' ') + number;
}
