/*
 * Turns the rows of the export's statements into DSFinV-K CSV lines. Each public method gets one
 * row of its file's statement and appends that row's line to line. In files that list the staff's
 * cash movements, the first row of a closing also brings the lines of the movements booked in it.
 * Closing totals, payment totals, movements and the VAT keys of the lines are read on first use
 * and kept for the whole export, matched to rows by text keys. startFile must be called before
 * each file, because the once-per-closing check keeps its state across rows.
 */
#include "DsfinvkWriter.h"
#include "DbHelpers.h"
#include "DsfinvkLayout.h"
#include "ReceiptData.h"
#include "Sql.h"
#include "Version.h"
#include "kassensichv/TseOutage.h"
#include <QDateTime>
#include <algorithm>
#include <array>

namespace {
// The one TSE of the register: its row in tse.csv, which every TSE transaction refers to.
const QString TseId = QStringLiteral("1");
// The closing's VAT slots A to D are written under these keys in column order; the fourth slot
// uses "6".
const std::array<QString, 4> SlotKeys{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                      QStringLiteral("6")};

struct PaymentType {
    QString typ, name;
};
// Indexed by the stored payment code: 0 is cash, which the cash totals below read. Codes 3 to 5
// share the type Unbar and differ only in name, and any other code gives two empty texts.
PaymentType paymentType(int code) {
    static const std::array<PaymentType, 6> types{{
        {QStringLiteral("Bar"), QStringLiteral("Bar")},
        {QStringLiteral("ECKARTE"), QStringLiteral("ECKARTE")},
        {QStringLiteral("KREDITKARTE"), QStringLiteral("KREDITKARTE")},
        {QStringLiteral("Unbar"), QStringLiteral("SCHECK")},
        {QStringLiteral("Unbar"), QStringLiteral("RECHNUNG")},
        {QStringLiteral("Unbar"), QStringLiteral("SONSTIGES")},
    }};
    return code >= 0 && code < int(types.size()) ? types[code] : PaymentType{};
}

// A key or certificate stored over several lines becomes one field, and the 1000-character parts
// cut from the certificate count only its content.
QString withoutLineBreaks(QString s) {
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}
} // namespace

DsfinvkWriter::DsfinvkWriter(const QSqlDatabase& db, const DsfinvkExportSettings& s) : m_db(db), m_s(s) {
    // Trimmed and encoded once; every row writes it raw as Z_KASSE_ID, and references.csv also
    // writes it as REF_Z_KASSE_ID.
    m_clientId = Dsfinvk::TextField(s.clientId.trimmed());
}

void DsfinvkWriter::closingFields(Dsfinvk::Row& r, const QSqlQuery& q, int timeColumn) {
    // Writes Z_KASSE_ID, then Z_ERSTELLUNG from timeColumn and Z_NR from the column after it.
    // Receipt statements pass 0, closing statements pass 2.
    r.raw(m_clientId).raw(closingTime(q.value(timeColumn))).raw(q.value(timeColumn + 1).toString());
}

void DsfinvkWriter::lines(const QSqlQuery& q, QString& line) {
    // Receipts and closings met on the way give the progress maximum of the later files.
    const QString receipt = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() +
                            QLatin1Char('|') + q.value(2).toString();
    // The key is closing time, closing number and receipt number. The counts hold only when each
    // receipt's rows come together, and a new closing is recognised by its time alone.
    if (receipt != m_lastReceipt) {
        m_lastReceipt = receipt;
        ++receiptsSeen;
        if (q.value(0).toString() != m_lastClosing) {
            m_lastClosing = q.value(0).toString();
            ++closingsSeen;
        }
    }
    // A movement row has POS_ZEILE 1, its reason as ARTIKELTEXT, quantity 1 and its gross as
    // STK_BR.
    for (const Dsfinvk::CashMovement& m : closingMovements(q, 1)) {
        Dsfinvk::Row r(line);
        closingFields(r, q, 0);
        r.raw(m.bonId()).raw(QStringLiteral("1")).empty().text(m.reason).raw(QStringLiteral("1"));
        r.text(m.gvTyp).text(m.gvName).raw(QStringLiteral("0")).empty().raw(QStringLiteral("0")).empty(4);
        r.raw(Dsfinvk::Quantity3(1)).empty(2).raw(Dsfinvk::Quantity3(m.gross));
        line += QLatin1String("\r\n");
    }
    Dsfinvk::Row r(line);
    closingFields(r, q, 0);
    // The receipt line takes BON_ID and POS_ZEILE from columns 2 and 3, ARTIKELTEXT from 7, ART_NR
    // from 4, the goods group from 9 and 10, MENGE from 5, EINHEIT from 8 and STK_BR from 6. Only
    // the movement rows before it end with CR LF.
    r.raw(q.value(2).toString()).raw(q.value(3).toString()).empty().text(q.value(7).toString());
    r.raw(QStringLiteral("1")).raw(QStringLiteral("Umsatz")).empty().raw(QStringLiteral("0")).empty();
    r.raw(QStringLiteral("0")).text(q.value(4).toString()).empty().raw(q.value(9).toString());
    r.text(q.value(10).toString()).raw(Dsfinvk::Quantity3(q.value(5).toDouble())).empty();
    r.text(q.value(8).toString()).raw(Dsfinvk::Quantity3(q.value(6).toDouble()));
}

void DsfinvkWriter::transactions(const QSqlQuery& q, QString& line) {
    for (const Dsfinvk::CashMovement& m : closingMovements(q, 1)) {
        Dsfinvk::Row r(line);
        closingFields(r, q, 0);
        // The movement's own id is its BON_NR and its document text its BON_NOTIZ; start, end and
        // staff stay empty.
        r.raw(m.bonId()).raw(QString::number(m.id)).raw(QStringLiteral("Beleg")).empty();
        r.raw(QStringLiteral("1")).raw(QStringLiteral("0")).empty(4).raw(Dsfinvk::Amount(m.gross)).empty(8);
        r.text(m.beleg);
        line += QLatin1String("\r\n");
    }
    Dsfinvk::Row r(line);
    closingFields(r, q, 0);
    // BON_ID and BON_NR: the receipt number is both the receipt's key and its printed number.
    r.raw(q.value(2).toString()).raw(q.value(2).toString());
    // BON_STORNO marks a receipt annulled at once without counter-booking, which this till never
    // does: a cancellation is a counter-receipt of its own, "0" like any receipt, that names the
    // receipt it cancels in its note and in references.csv.
    r.raw(q.value(7).toInt() != 0 ? QStringLiteral("AVTraining") : QStringLiteral("Beleg")).empty();
    r.raw(QStringLiteral("1")).raw(QStringLiteral("0"));
    // Columns 4 and 5 are written as text, matching Columns, which declares BON_START and BON_ENDE
    // AlphaNumeric.
    r.text(q.value(4).toString()).text(q.value(5).toString()).empty(2);
    const QString note = q.value(6).toString().trimmed();
    // Gross comes from column 3. The note is written only when CancelledReceiptNumber finds a
    // cancelled receipt's number in it; any other note is left out.
    r.raw(Dsfinvk::Amount(q.value(3).toDouble()))
        .empty(8)
        .text(CancelledReceiptNumber(note) ? note : QString());
}

void DsfinvkWriter::transactionsVat(const QSqlQuery& q, QString& line) {
    for (const Dsfinvk::CashMovement& m : closingMovements(q, 1)) {
        // CR LF goes before a row only when line already holds text, so a skipped slot leaves no
        // empty line.
        if (!line.isEmpty()) line += QLatin1String("\r\n");
        Dsfinvk::Row r(line);
        closingFields(r, q, 0);
        r.raw(m.bonId()).raw(m.vatKey).raw(Dsfinvk::Amount5(m.gross)).raw(Dsfinvk::Amount5(m.net));
        r.raw(Dsfinvk::Amount5(m.vat));
    }
    for (int slot = 0; slot < 4; ++slot) {
        const double net = q.value(3 + slot).toDouble();
        const double vat = q.value(7 + slot).toDouble();
        // A slot is left out when its net is exactly 0. BON_BRUTTO is net plus VAT, so 10.00 and
        // 1.90 give 11.90000.
        if (net == 0) continue;
        if (!line.isEmpty()) line += QLatin1String("\r\n");
        Dsfinvk::Row r(line);
        closingFields(r, q, 0);
        r.raw(q.value(2).toString()).raw(SlotKeys[slot]).raw(Dsfinvk::Amount5(net + vat));
        r.raw(Dsfinvk::Amount5(net)).raw(Dsfinvk::Amount5(vat));
    }
}

void DsfinvkWriter::datapayment(const QSqlQuery& q, QString& line) {
    for (const Dsfinvk::CashMovement& m : closingMovements(q, 1)) {
        Dsfinvk::Row r(line);
        closingFields(r, q, 0);
        // The same amount goes into ZAHLWAEH_BETRAG and BASISWAEH_BETRAG, since the movement is in
        // EUR, the base currency.
        const QString amount = Dsfinvk::Amount(m.gross);
        r.raw(m.bonId()).raw(QStringLiteral("Bar")).raw(QStringLiteral("Bar")).raw(QStringLiteral("EUR"));
        r.raw(amount).raw(amount);
        line += QLatin1String("\r\n");
    }
    Dsfinvk::Row r(line);
    closingFields(r, q, 0);
    // Column 3 is the payment code and column 4 its amount.
    const PaymentType t = paymentType(q.value(3).toInt());
    const QString amount = Dsfinvk::Amount(q.value(4).toDouble());
    r.raw(q.value(2).toString()).text(t.typ).text(t.name).raw(QStringLiteral("EUR")).raw(amount).raw(amount);
}

void DsfinvkWriter::transactionsTse(const QSqlQuery& q, QString& line) {
    // The staff's cash movements the TSE signed come first in their closing, as in the other files.
    for (const Dsfinvk::CashMovement& m : closingMovements(q, 1)) {
        if (m.tse.size() <= 20) continue; // not logged: no TSE row claims it
        Dsfinvk::Row r(line);
        closingFields(r, q, 0);
        r.raw(m.bonId());
        tseFields(r, m.tse);
        line += QLatin1String("\r\n");
    }
    Dsfinvk::Row r(line);
    closingFields(r, q, 0);
    r.raw(q.value(2).toString());
    tseFields(r, q.value(3).toString());
}

void DsfinvkWriter::tseFields(Dsfinvk::Row& r, const QString& qr) {
    // The outage check comes before the length check, so an outage code longer than 20 characters
    // is never cut into QR items.
    if (TseOutage::isOutageCode(qr)) {
        // Made while the TSE failed: no TSE values, the outage and its cause as the TSE's error note.
        r.empty(7).text(qr.trimmed().left(TseOutage::MaxCodeLength)).empty();
    } else if (qr.size() > 20) {
        // The receipt's QR text, fields counted from 1: 3 process type, 5 transaction, 6 signature
        // counter, 7 start, 8 end, 11 signature. TSE_ID names the TSE's row of tse.csv, not the client.
        const Dsfinvk::Items f(qr.trimmed());
        // Items counts from 0, so f.at(4) is field 5. A QR text with too few items makes Items::at
        // throw ETestException.
        r.raw(TseId).text(f.at(4)).text(f.at(6)).text(f.at(7)).text(f.at(2)).text(f.at(5)).text(f.at(10));
        r.empty(2);
    } else {
        r.empty(7).raw(QStringLiteral("ohne TSE")).empty();
    }
}

void DsfinvkWriter::references(const QSqlQuery& q, QString& line) {
    // Column 4 is the receipt's note, and column 3 the period used to look up the original.
    const std::optional<int> cancelled = CancelledReceiptNumber(q.value(4).toString());
    if (!cancelled) return; // an empty line is skipped
    const std::initializer_list<std::pair<const char*, QVariant>> original{
        {":pfirma", 1}, {":pperiode", q.value(3)}, {":pnummer", *cancelled}};
    // One query per cancellation, for company 1, to find the closing that holds the cancelled
    // receipt.
    QSqlQuery c = Sql::run(m_db, DsfinvkExport::qry_dsfinv_export_beleg_abschluss, original);
    Dsfinvk::Row r(line);
    closingFields(r, q, 0);
    r.raw(q.value(2).toString()).empty().raw(QStringLiteral("Transaktion")).empty();
    if (c.next()) // REF_DATUM: the time of the original's closing, like Z_ERSTELLUNG
        r.raw(c.value(0).toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
            .raw(m_clientId)
            .raw(c.value(1).toString());
    else // the original is not (or no longer) among the closed receipts
        r.empty().raw(m_clientId).empty();
    r.raw(QString::number(*cancelled));
}

void DsfinvkWriter::cashpointclosing(const QSqlQuery& q, QString& line) {
    Dsfinvk::Row r(line);
    closingFields(r, q, 2);
    // Z_BUCHUNGSTAG is the day of the same column that gives Z_ERSTELLUNG; Z_START_ID and
    // Z_ENDE_ID come from columns 4 and 6.
    r.raw(closingDay(q.value(2))).raw(Dsfinvk::TaxonomyVersion);
    r.raw(q.value(4).toString()).raw(q.value(6).toString());
    const QString location = q.value(5).toString();
    if (location.size() >= 6) {
        // The items of DailyClosing::LocationText; closings before the tax number was kept lack it.
        const Dsfinvk::Items l(location);
        const auto [plz, ort] = DailyClosing::PostcodeAndTown(l.at(2), l.at(3));
        r.text(l.at(0)).text(l.at(1)).text(plz).text(ort).text(l.at(4));
        // The count check keeps at(7), the tax number, from throwing for shorter texts. Items 0,
        // 1, 4 and 5 give name, street, country and VAT id, and items 2 and 3 go through
        // PostcodeAndTown.
        r.text(l.count() > 7 ? l.at(7) : QString()).text(l.at(5));
    } else {
        r.empty(7);
    }
    // The cash moved in and out by the staff is paid like the receipts, in cash.
    const double moved = Dsfinvk::MovementTotal(movements(q.value(3).toInt()));
    // Example: gross 500.00, cash 300.00 and movements of -50.00 give Z_SE_ZAHLUNGEN 450.00 and
    // Z_SE_BARZAHLUNGEN 250.00.
    r.raw(Dsfinvk::Amount(totals(q).gross + moved)).raw(Dsfinvk::Amount(paymentTotal(q, 0) + moved));
}

void DsfinvkWriter::location(const QSqlQuery& q, QString& line) {
    Dsfinvk::Row r(line);
    closingFields(r, q, 2);
    const QString location = q.value(4).toString();
    if (location.size() >= 6) {
        const Dsfinvk::Items l(location);
        const auto [plz, ort] = DailyClosing::PostcodeAndTown(l.at(2), l.at(3));
        r.text(l.at(0)).text(l.at(1)).text(plz).text(ort).text(l.at(4)).text(l.at(5));
    } else {
        r.empty(6);
    }
}

void DsfinvkWriter::cashregister(const QSqlQuery& q, QString& line) {
    Dsfinvk::Row r(line);
    closingFields(r, q, 2);
    const QString location = q.value(4).toString();
    if (location.size() >= 6) {
        const Dsfinvk::Items l(location);
        // Item 6 of the location text is the serial number; brand and model are fixed words, and
        // the location text here is column 4.
        r.raw(QStringLiteral("Velmora"))
            .raw(QStringLiteral("KASSE"))
            .text(l.at(6))
            .raw(QStringLiteral("Velmora"));
        r.text(kVersionText).raw(QStringLiteral("EUR")).empty();
    } else {
        r.empty(7);
    }
}

void DsfinvkWriter::vat(const QSqlQuery& q, QString& line) {
    // The keys of the closing's cash movements that none of its lines has.
    const int closing = q.value(3).toInt();
    QStringList keys;
    for (const Dsfinvk::CashMovement& m : closingMovements(q, 3)) {
        // A movement's key is written once per closing, and only when no line of that closing has
        // it, so it does not also appear through a line's row.
        if (keys.contains(m.vatKey) || lineVatKeys().contains(lineKey(closing, m.vatKey))) continue;
        keys << m.vatKey;
        Dsfinvk::Row r(line);
        closingFields(r, q, 2);
        r.raw(m.vatKey).raw(Dsfinvk::Amount(m.rate));
        r.text(m.vatKey == Dsfinvk::NotTaxableKey ? Dsfinvk::NotTaxableText
                                                  : Dsfinvk::VatRateOf(m.rate).description);
        line += QLatin1String("\r\n");
    }
    Dsfinvk::Row r(line);
    closingFields(r, q, 2);
    const double rate = q.value(4).toDouble();
    // Column 4 is the line's rate. Key and description come from VatRateOf, the same mapping
    // lineVatKeys uses.
    const Dsfinvk::VatRate v = Dsfinvk::VatRateOf(rate);
    r.raw(v.key).raw(Dsfinvk::Amount(rate)).text(v.description);
}

void DsfinvkWriter::tse(const QSqlQuery& q, QString& line) {
    Dsfinvk::Row r(line);
    closingFields(r, q, 2);
    r.raw(TseId).text(m_s.tseSerial.trimmed()).text(m_s.tseAlgorithm.trimmed());
    r.raw(QStringLiteral("unixTime")).raw(QStringLiteral("UTF-8"));
    const QString certificate = withoutLineBreaks(m_s.tseCertificate);
    r.text(withoutLineBreaks(m_s.tsePublicKey).trimmed());
    // Example: a certificate of 1500 characters gives parts of 1000 and 500; anything past 2000
    // characters is dropped.
    r.text(certificate.left(1000).trimmed()).text(certificate.mid(1000, 1000).trimmed());
}

void DsfinvkWriter::businesscases(const QSqlQuery& q, QString& line) {
    const SlotAmounts t = totals(q);
    for (int slot = 0; slot < 4; ++slot) {
        // One revenue row per VAT slot, skipped when the slot's net is 0; GV_NAME and AGENTUR_ID
        // stay empty.
        if (t.net[slot] == 0) continue;
        if (!line.isEmpty()) line += QLatin1String("\r\n");
        Dsfinvk::Row r(line);
        closingFields(r, q, 2);
        r.raw(QStringLiteral("Umsatz")).empty(2).raw(SlotKeys[slot]);
        r.raw(Dsfinvk::Amount5(t.net[slot] + t.vat[slot])).raw(Dsfinvk::Amount5(t.net[slot]));
        r.raw(Dsfinvk::Amount5(t.vat[slot]));
    }
    // The staff's cash movements, one row per business case and VAT key.
    struct Case {
        QString typ, name, key;
        double gross = 0, net = 0, vat = 0;
    };
    QList<Case> cases;
    // Uses movements(), not closingMovements(), so these sums do not depend on where the row falls
    // in the file. Movements with equal type, name and key share one row, in order of first
    // appearance.
    for (const Dsfinvk::CashMovement& m : movements(q.value(3).toInt())) {
        auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& x) {
            return x.typ == m.gvTyp && x.name == m.gvName && x.key == m.vatKey;
        });
        if (c == cases.end()) c = cases.insert(cases.end(), Case{m.gvTyp, m.gvName, m.vatKey});
        c->gross += m.gross;
        c->net += m.net;
        c->vat += m.vat;
    }
    for (const Case& c : cases) {
        if (!line.isEmpty()) line += QLatin1String("\r\n");
        Dsfinvk::Row r(line);
        closingFields(r, q, 2);
        // Sums are rounded to cents only after all movements of a case are added.
        r.text(c.typ).text(c.name).empty().raw(c.key).raw(Dsfinvk::Amount5(RoundToCents(c.gross)));
        r.raw(Dsfinvk::Amount5(RoundToCents(c.net))).raw(Dsfinvk::Amount5(RoundToCents(c.vat)));
    }
}

void DsfinvkWriter::payment(const QSqlQuery& q, QString& line) {
    const int code = q.value(4).toInt();
    double moved = 0;
    // Movements come only with the closing's first row in this file. When that row is cash (code
    // 0), they are added to its amount; otherwise a separate Bar row is written first, and moved
    // is reset so it is not counted twice.
    if (const QList<Dsfinvk::CashMovement>& m = closingMovements(q, 3); !m.isEmpty()) {
        moved = Dsfinvk::MovementTotal(m);
        if (code != 0) {
            Dsfinvk::Row r(line);
            closingFields(r, q, 2);
            r.raw(QStringLiteral("Bar")).raw(QStringLiteral("Bar")).raw(Dsfinvk::Amount(moved));
            line += QLatin1String("\r\n");
            moved = 0;
        }
    }
    Dsfinvk::Row r(line);
    closingFields(r, q, 2);
    const PaymentType t = paymentType(code);
    // Example: a first row with code 1 and movements of -50.00 gives "Bar;Bar;-50.00", then the
    // code 1 total.
    r.text(t.typ).text(t.name).raw(Dsfinvk::Amount(paymentTotal(q, code) + moved));
}

void DsfinvkWriter::cashPerCurrency(const QSqlQuery& q, QString& line) {
    Dsfinvk::Row r(line);
    closingFields(r, q, 2);
    const double moved = Dsfinvk::MovementTotal(movements(q.value(3).toInt()));
    // Cash in EUR is the code 0 total plus every movement of the closing, as in Z_SE_BARZAHLUNGEN.
    r.raw(QStringLiteral("EUR")).raw(Dsfinvk::Amount(paymentTotal(q, 0) + moved));
}

void DsfinvkWriter::startFile() {
    // Without this reset, a first closing whose number equals the previous file's last closing
    // number would lose its movement rows.
    m_lastClosingNumber.clear();
}

const QString& DsfinvkWriter::closingTime(const QVariant& stored) {
    const QString raw = stored.toString();
    // The stored value is converted only when it changes, so the rows of one closing reuse the
    // text. The returned reference stays valid until the next call.
    if (raw != m_lastTimeRaw) {
        m_lastTimeRaw = raw;
        m_lastTime = stored.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    return m_lastTime;
}

QString DsfinvkWriter::closingDay(const QVariant& stored) {
    return stored.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString DsfinvkWriter::closingKey(const QVariant& firma, const QVariant& kassa, const QVariant& time) {
    // Company, register and closing time as text. The totals statements must give the same texts
    // in their columns 0 to 2 as the closing rows, or totals() finds nothing.
    return firma.toString() + QLatin1Char('|') + kassa.toString() + QLatin1Char('|') + time.toString();
}

QString DsfinvkWriter::closingKey(const QSqlQuery& q) {
    return closingKey(q.value(0), q.value(1), q.value(2));
}

void DsfinvkWriter::readTotals() {
    if (m_totalsRead) return;
    m_totalsRead = true;
    // The period runs from midnight of the first day to the midnight after the last day, so the
    // whole last day is included.
    const std::initializer_list<std::pair<const char*, QVariant>> params{
        {":pfirma", 1},
        {":pvondatum", QDateTime(m_s.from, QTime(0, 0))},
        {":pbisdatum", QDateTime(m_s.to.addDays(1), QTime(0, 0))}};
    QSqlQuery t = Sql::run(m_db, DsfinvkExport::qry_dsfinv_export_closing_totals, params);
    while (t.next()) {
        SlotAmounts a;
        // Column 3 is the gross, 4 to 7 the VAT and 8 to 11 the net of slots A to D, each rounded
        // to cents.
        a.gross = RoundToCents(t.value(3).toDouble());
        for (int i = 0; i < 4; ++i) {
            a.vat[i] = RoundToCents(t.value(4 + i).toDouble());
            a.net[i] = RoundToCents(t.value(8 + i).toDouble());
        }
        m_totals.insert(closingKey(t.value(0), t.value(1), t.value(2)), a);
    }
    QSqlQuery p = Sql::run(m_db, DsfinvkExport::qry_dsfinv_export_payment_totals, params);
    // The key adds the payment code from column 3, built the same way paymentTotal builds it.
    while (p.next())
        m_payments.insert(closingKey(p.value(0), p.value(1), p.value(2)) + QLatin1Char('|') +
                              p.value(3).toString(),
                          RoundToCents(p.value(4).toDouble()));
}

SlotAmounts DsfinvkWriter::totals(const QSqlQuery& q) {
    readTotals();
    // A closing with no totals row gets a default-constructed SlotAmounts.
    return m_totals.value(closingKey(q));
}

double DsfinvkWriter::paymentTotal(const QSqlQuery& q, int code) {
    readTotals();
    return m_payments.value(closingKey(q) + QLatin1Char('|') + QString::number(code));
}

const QList<Dsfinvk::CashMovement>& DsfinvkWriter::movements(int closingNumber) {
    static const QList<Dsfinvk::CashMovement> none;
    if (!m_movementsRead) {
        m_movementsRead = true;
        // Read once, for company 1 and every closing, and looked up by closing number.
        m_movements = Dsfinvk::ReadCashMovements(m_db, 1);
    }
    const auto it = m_movements.constFind(closingNumber);
    return it == m_movements.constEnd() ? none : *it;
}

const QList<Dsfinvk::CashMovement>& DsfinvkWriter::closingMovements(const QSqlQuery& q, int numberColumn) {
    static const QList<Dsfinvk::CashMovement> none;
    const QString number = q.value(numberColumn).toString();
    // Numbers are compared as text: only the first row of a closing in the current file gets its
    // movements. The rows of one closing must be consecutive, or its movements are written again.
    if (number == m_lastClosingNumber) return none;
    m_lastClosingNumber = number;
    return movements(q.value(numberColumn).toInt());
}

QString DsfinvkWriter::lineKey(int closingNumber, const QString& vatKey) {
    return QString::number(closingNumber) + QLatin1Char('|') + vatKey;
}

const QSet<QString>& DsfinvkWriter::lineVatKeys() {
    if (!m_lineVatKeysRead) {
        m_lineVatKeysRead = true;
        // The vat statement, limited to registerFilter and read once, gives the keys each
        // closing's lines already carry.
        QSqlQuery q = Sql::run(m_db, DsfinvkExport::qry_dsfinv_export_vat,
                               {{":pfirma", 1},
                                {":pvondatum", QDateTime(m_s.from, QTime(0, 0))},
                                {":pbisdatum", QDateTime(m_s.to.addDays(1), QTime(0, 0))},
                                {":pvonkassa", m_s.registerFilter},
                                {":pbiskassa", m_s.registerFilter}});
        // Column 3 is the closing number and column 4 the rate, turned into its key as vat() does.
        while (q.next())
            m_lineVatKeys.insert(lineKey(q.value(3).toInt(), Dsfinvk::VatRateOf(q.value(4).toDouble()).key));
    }
    return m_lineVatKeys;
}
