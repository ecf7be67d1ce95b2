/*
 * Supplies the SQL and the bookkeeping of the daily closing. At static initialisation, every
 * statement is assembled from shared pieces: the receipt-level column list, one row condition per
 * selection kind and the payment filter condition. ReceiptSelection then binds the placeholders
 * those conditions use. CashFigures moves the cash fields between window settings, database
 * records and the cash-due calculation. DailyClosing runs the list and sum queries, closes a
 * register's open rows in one transaction under the receipt number lock, and builds the audit
 * texts that ZBonPrinted later searches for. It also builds the semicolon-separated location text
 * written to SteuerID.
 */
#include "DailyClosing.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "Reconnection.h"
#include "Money.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "WindowSettings.h"
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>

namespace {
// Ten numbered column names, Entnahme1 to Entnahme10 for example, matching the ten cash slots of
// CashFigures.
QStringList numbered(const char* name) {
    QStringList out;
    for (int i = 1; i <= 10; ++i)
        out << QLatin1String(name) + QString::number(i);
    return out;
}

// VAT A to D come before net A to D. sumReceipts reads the sums by that position, after
// sum(BarBetrag) in column 0.
const QStringList& amountColumns() {
    static const QStringList c{QStringLiteral("MWSTABetrag"),  QStringLiteral("MWSTBBetrag"),
                               QStringLiteral("MWSTCBetrag"),  QStringLiteral("MWSTDBetrag"),
                               QStringLiteral("NettoABetrag"), QStringLiteral("NettoBBetrag"),
                               QStringLiteral("NettoCBetrag"), QStringLiteral("NettoDBetrag")};
    return c;
}

// The receipt-level columns every receipt row repeats; a receipt list groups by them.
QStringList receiptColumns(bool closing) {
    QStringList c{QStringLiteral("Firma"),       QStringLiteral("Tischnummer"),
                  QStringLiteral("Periode_bv"),  QStringLiteral("Barverkauf_nr"),
                  QStringLiteral("Angestellte"), QStringLiteral("Kunde"),
                  QStringLiteral("Erfassung"),   QStringLiteral("Zahlungsart"),
                  QStringLiteral("BarBetrag"),   QStringLiteral("KundeBruttoNetto")};
    c << amountColumns() << QStringLiteral("Anfangsbestand") << numbered("Entnahme") << numbered("Einlage")
      << QStringLiteral("SatzTyp") << QStringLiteral("Training");
    if (closing) c << QStringLiteral("Tagesabrechnung") << QStringLiteral("TagesabrechnungNummer");
    return c;
}

// Only the select list aliases BarBetrag. The group by keeps the raw names, plus BarBetrag2, and
// the order puts payment types first with the newest capture at the top of each.
QString receiptList(const QString& condition, bool closing) {
    const QStringList columns = receiptColumns(closing);
    QStringList selected = columns;
    selected.replace(selected.indexOf(QStringLiteral("BarBetrag")),
                     QStringLiteral("BarBetrag as BarBetragGesamt"));
    return QStringLiteral("select %1\nfrom BarverkaeufeGastro\nwhere\n%2 and\n%3\ngroup by %4, BarBetrag2\n"
                          "order by Zahlungsart, Erfassung desc")
        .arg(selected.join(QStringLiteral(", ")), condition, PaymentFilter::condition(),
             columns.join(QStringLiteral(", ")));
}

// The condition of a selection's kind on the receipt rows, columns qualified with table when given.
QString baseCondition(ReceiptSelection::Kind kind, const QString& table = QString()) {
    const QString p = table.isEmpty() ? QString() : table + QLatin1Char('.');
    switch (kind) {
    case ReceiptSelection::Kind::OpenDay:
        return QStringLiteral("%1Firma = :pfirma and %1Kassa = :pkassa and %1Status = 0").arg(p);
    case ReceiptSelection::Kind::Closing:
        return QStringLiteral("%1Firma = :pfirma and %1Kassa = :pkassa and %1Tagesabrechnung = :pdatum and "
                              "%1Status >= 1")
            .arg(p);
    case ReceiptSelection::Kind::Period:
        break;
    }
    return QStringLiteral("%1Firma = :pfirma and %1Kassa = :pkassa and %1Tagesabrechnung >= :pvondatum and "
                          "%1Tagesabrechnung < :pbisdatum and %1Status >= 1")
        .arg(p);
}

// The open-day list, the count in CloseRegister and both updates share this one condition, so the
// closing writes exactly the rows it counted.
const QString OpenDayCondition = baseCondition(ReceiptSelection::Kind::OpenDay);

// Sums over the distinct receipts: a receipt's amounts stand on each of its rows. Receipts booked in
// training are revenue of nobody: they are listed, never summed.
QString receiptSums(const QString& condition) {
    QStringList sums{QStringLiteral("sum(BarBetrag)")};
    for (const QString& c : amountColumns())
        sums << QStringLiteral("sum(%1)").arg(c);
    return QStringLiteral(
               "select %1\nfrom (select distinct Periode_bv, Barverkauf_nr, Erfassung, BarBetrag, %2\n"
               "from BarverkaeufeGastro\nwhere\n%3 and\n%4 and coalesce(Training, 0) = 0) zv_belege")
        .arg(sums.join(QStringLiteral(", ")), amountColumns().join(QStringLiteral(", ")), condition,
             PaymentFilter::condition());
}

// 21 assignments, opening cash and ten slots each, whose placeholders bindCash fills.
QString cashAssignments() {
    QStringList set{QStringLiteral("Anfangsbestand = :panfangsbestand")};
    for (int i = 1; i <= 10; ++i)
        set << QStringLiteral("Entnahme%1 = :pentnahme%1").arg(i);
    for (int i = 1; i <= 10; ++i)
        set << QStringLiteral("Einlage%1 = :peinlage%1").arg(i);
    return set.join(QStringLiteral(",\n"));
}

// Array index i binds slot number i + 1, so entnahmen[0] goes to Entnahme1.
void bindCash(QSqlQuery& q, const CashFigures& cash) {
    q.bindValue(QStringLiteral(":panfangsbestand"), cash.anfangsbestand);
    for (int i = 0; i < 10; ++i) {
        q.bindValue(QStringLiteral(":pentnahme%1").arg(i + 1), cash.entnahmen[i]);
        q.bindValue(QStringLiteral(":peinlage%1").arg(i + 1), cash.einlagen[i]);
    }
}

// Midnight local time, the lower bound of a day in the period conditions.
QDateTime dayStart(const QDate& d) {
    return QDateTime(d, QTime(0, 0));
}

// Semicolons are removed because LocationText uses them as field separators.
QString clean(const QString& item) {
    QString s = item.trimmed();
    s.remove(QLatin1Char(';'));
    return s;
}
} // namespace

const QString DailyClosing::qry_tagesbons = receiptList(OpenDayCondition, false);
const QString DailyClosing::qry_tagesabrechnung_details =
    receiptList(baseCondition(ReceiptSelection::Kind::Closing), true);
const QString DailyClosing::qry_tagesabrechnung_details_b =
    receiptList(baseCondition(ReceiptSelection::Kind::Period), true);
const QString DailyClosing::qry_tagesabrechnungen = QStringLiteral(
    "select Firma, Kassa, Tagesabrechnung, TagesabrechnungNummer\nfrom BarverkaeufeGastro\nwhere\n"
    "Firma = :pfirma and Kassa = :pkassa and Status >= 1 and\n"
    "Tagesabrechnung >= :pvondatum and Tagesabrechnung < :pbisdatum\n"
    "group by Firma, Kassa, Tagesabrechnung, TagesabrechnungNummer\norder by Tagesabrechnung desc");
// Yields one row per receipt line rather than per receipt. CloseRegister counts these rows and
// compares the count with the update's affected rows. It has no payment filter, so every payment
// type is closed.
const QString DailyClosing::qry_tagesbons_abrechnen =
    QStringLiteral("select Barverkauf_nr\nfrom BarverkaeufeGastro\nwhere\n") + OpenDayCondition +
    QStringLiteral("\norder by Erfassung, ID_Barverkaufspositionen");
// Every closed row gets the closing's time, number, first and last receipt, location and cash
// figures. That is why ClosingCashFigures and readReceipts can read the cash figures back from any
// of them.
const QString DailyClosing::qry_tagesabrechnung_schreiben =
    QStringLiteral("update BarverkaeufeGastro set\nTagesabrechnung = :ptagesabrechnung,\n"
                   "TagesabrechnungNummer = :pnummer,\nStatus = 1,\nSeqNoTransaction = :perster,\n"
                   "SteuerIDNr = :pletzter,\nSteuerID = :psteuerid,\n") +
    cashAssignments() + QStringLiteral("\nwhere\n") + OpenDayCondition;
// Writes the cash fields onto the register's open rows without closing them; with no open rows
// nothing changes.
const QString DailyClosing::qry_einaus = QStringLiteral("update BarverkaeufeGastro set\n") +
                                         cashAssignments() + QStringLiteral("\nwhere\n") + OpenDayCondition;

// NULL when the register has no closed row yet.
const QString DailyClosing::qry_letzte_tagesabrechnung =
    QStringLiteral("select max(Tagesabrechnung)\nfrom BarverkaeufeGastro\nwhere\n"
                   "Firma = :pfirma and Kassa = :pkassa and Status >= 1");

// Counts audit rows that begin with a given text. ZBonPrinted appends the wildcard.
const QString DailyClosing::qry_zbon_gedruckt =
    QStringLiteral("select count(*)\nfrom Protokoll\nwhere\nAufzeichnung like :paufzeichnung");

const QString DailyClosing::qry_tagesabrechnung_kasse = QStringLiteral(
    "select Anfangsbestand, Entnahme1, Entnahme2, Entnahme3, Entnahme4, Entnahme5, Entnahme6, Entnahme7, "
    "Entnahme8,\nEntnahme9, Entnahme10, Einlage1, Einlage2, Einlage3, Einlage4, Einlage5, Einlage6, "
    "Einlage7, "
    "Einlage8, Einlage9,\nEinlage10\nfrom BarverkaeufeGastro\nwhere\nFirma = :pfirma and Kassa = :pkassa and "
    "Tagesabrechnung = :pdatum and Status >= 1\nlimit 1");

// Rounded to cents, so adding ten doubles cannot leave floating-point residue in the printed sum.
double CashFigures::sumEntnahmen() const {
    double s = 0;
    for (double v : entnahmen)
        s += v;
    return RoundToCents(s);
}

double CashFigures::sumEinlagen() const {
    double s = 0;
    for (double v : einlagen)
        s += v;
    return RoundToCents(s);
}

double CashFigures::expectedCash(double cashSales) const {
    return RoundToCents(anfangsbestand - sumEntnahmen() + sumEinlagen() + cashSales);
}

// Keys ed_e1 to ed_e10 hold withdrawals and ed_ei1 to ed_ei10 hold deposits; an absent value reads
// as 0.
CashFigures CashFigures::fromSettings(const WindowSettings& saleWindow) {
    CashFigures c;
    c.anfangsbestand = saleWindow.value(QStringLiteral("ed_anfangsbestand.Value")).toDouble();
    for (int i = 0; i < 10; ++i) {
        c.entnahmen[i] = saleWindow.value(QStringLiteral("ed_e%1.Value").arg(i + 1)).toDouble();
        c.einlagen[i] = saleWindow.value(QStringLiteral("ed_ei%1.Value").arg(i + 1)).toDouble();
    }
    return c;
}

void CashFigures::store(WindowSettings& saleWindow) const {
    saleWindow.setValue(QStringLiteral("ed_anfangsbestand.Value"), anfangsbestand);
    for (int i = 0; i < 10; ++i) {
        saleWindow.setValue(QStringLiteral("ed_e%1.Value").arg(i + 1), entnahmen[i]);
        saleWindow.setValue(QStringLiteral("ed_ei%1.Value").arg(i + 1), einlagen[i]);
    }
}

// A column missing from the record yields an invalid value and therefore 0.
CashFigures CashFigures::fromRecord(const QSqlRecord& record) {
    CashFigures c;
    c.anfangsbestand = record.value(QStringLiteral("Anfangsbestand")).toDouble();
    for (int i = 0; i < 10; ++i) {
        c.entnahmen[i] = record.value(QStringLiteral("Entnahme%1").arg(i + 1)).toDouble();
        c.einlagen[i] = record.value(QStringLiteral("Einlage%1").arg(i + 1)).toDouble();
    }
    return c;
}

ReceiptSelection ReceiptSelection::openDay(int company, int till, const PaymentFilter& filter) {
    ReceiptSelection s;
    s.kind = Kind::OpenDay;
    s.company = company;
    s.till = till;
    s.filter = filter;
    return s;
}

// Starts from openDay so company, till and filter are set the same way, then adds the closing time
// as stored.
ReceiptSelection ReceiptSelection::closing(int company, int till, const QVariant& closingTime,
                                           const PaymentFilter& filter) {
    ReceiptSelection s = openDay(company, till, filter);
    s.kind = Kind::Closing;
    s.closingTime = closingTime;
    return s;
}

ReceiptSelection ReceiptSelection::period(int company, int till, const QDate& from, const QDate& to,
                                          const PaymentFilter& filter) {
    ReceiptSelection s = openDay(company, till, filter);
    s.kind = Kind::Period;
    s.from = from;
    s.to = to;
    return s;
}

QString ReceiptSelection::condition(const QString& table) const {
    // The base condition and the payment filter, both qualified the same way, for queries that
    // join other tables.
    return baseCondition(kind, table) + QStringLiteral(" and ") + PaymentFilter::condition(table);
}

void ReceiptSelection::bind(QSqlQuery& query) const {
    query.bindValue(QStringLiteral(":pfirma"), company);
    query.bindValue(QStringLiteral(":pkassa"), till);
    // Only the placeholders the kind's condition uses are bound. For a period from day 1 to day 3,
    // rows from day 1 00:00 up to day 4 00:00 are selected, so `to` is inclusive.
    if (kind == Kind::Closing) query.bindValue(QStringLiteral(":pdatum"), closingTime);
    if (kind == Kind::Period) {
        query.bindValue(QStringLiteral(":pvondatum"), dayStart(from));
        query.bindValue(QStringLiteral(":pbisdatum"), dayStart(to.addDays(1)));
    }
    filter.bind(query);
}

// Ensures an open connection first; a scrollable query lets a list model move freely over the
// rows. A failed prepare throws with the error and the SQL text on one line.
QSqlQuery PrepareScrollable(const QSqlDatabase& db, const QString& sql) {
    Reconnection::ensureOpen(db);
    QSqlQuery q(db);
    q.setForwardOnly(false);
    if (!q.prepare(sql))
        throw EDatabaseError(q.lastError().text() + QStringLiteral(" [") + sql.simplified() + ']');
    return q;
}

namespace {
SlotAmounts sumReceipts(const QSqlDatabase& db, const ReceiptSelection& selection) {
    // Uses the unqualified base condition. receiptSums appends the payment filter, which the
    // selection's bind then fills.
    QSqlQuery q = Sql::prepare(db, receiptSums(baseCondition(selection.kind)));
    selection.bind(q);
    Sql::exec(q);
    SlotAmounts s;
    if (!q.next()) return s;
    s.gross = RoundToCents(q.value(0).toDouble()); // NULL (no receipt) reads 0
    for (int i = 0; i < 4; ++i) {
        s.vat[i] = RoundToCents(q.value(1 + i).toDouble());
        s.net[i] = RoundToCents(q.value(5 + i).toDouble());
    }
    return s;
}
} // namespace

SlotAmounts ClosingTotals(const QSqlDatabase& db, int company, int till, const QVariant& closingTime,
                          const PaymentFilter& filter) {
    // One closing's totals under a filter, for example the page's payment filter.
    return sumReceipts(db, ReceiptSelection::closing(company, till, closingTime, filter));
}

double ClosingPaymentTotal(const QSqlDatabase& db, int company, int till, const QVariant& closingTime,
                           int paymentType) {
    // Only the gross figure of one payment type within one closing.
    return ClosingTotals(db, company, till, closingTime, PaymentFilter::only(paymentType)).gross;
}

DailyClosing::DailyClosing(Tdm_datenbank& dm) : m_dm(dm) {}

QSqlQuery DailyClosing::Receipts(const ReceiptSelection& selection) const {
    // The same kind-to-statement mapping as the reports use, but scrollable for the page's list
    // models.
    const QString& sql = selection.kind == ReceiptSelection::Kind::OpenDay   ? qry_tagesbons
                         : selection.kind == ReceiptSelection::Kind::Closing ? qry_tagesabrechnung_details
                                                                             : qry_tagesabrechnung_details_b;
    QSqlQuery q = PrepareScrollable(m_dm.db(), sql);
    selection.bind(q);
    Sql::exec(q);
    return q;
}

SlotAmounts DailyClosing::Totals(const ReceiptSelection& selection) const {
    return sumReceipts(m_dm.db(), selection);
}

// One row per closing, newest first. `to` is inclusive because the upper bound is the start of the
// following day.
QSqlQuery DailyClosing::Closings(int company, int till, const QDate& from, const QDate& to) const {
    QSqlQuery q = PrepareScrollable(m_dm.db(), qry_tagesabrechnungen);
    q.bindValue(QStringLiteral(":pfirma"), company);
    q.bindValue(QStringLiteral(":pkassa"), till);
    q.bindValue(QStringLiteral(":pvondatum"), dayStart(from));
    q.bindValue(QStringLiteral(":pbisdatum"), dayStart(to.addDays(1)));
    Sql::exec(q);
    return q;
}

DailyClosing::Result DailyClosing::CloseRegister(int company, int till, const CashFigures& cash,
                                                 const QString& location, const QDateTime& time) {
    Result r;
    Transaction tx(m_dm.db());
    // Receipts are numbered under this lock until their commit: holding it, the closing waits for the
    // bookings in flight and no new receipt joins the open day between counting and closing it.
    m_dm.LockNumberSequence(Tdm_datenbank::NumberSequence::ReceiptNumber);
    // Counting runs under the lock, so the count and the update below see the same open rows.
    QSqlQuery open = Sql::run(m_dm.db(), qry_tagesbons_abrechnen, {{":pfirma", company}, {":pkassa", till}});
    while (open.next()) {
        const int nummer = open.value(0).toInt();
        if (r.rows == 0) r.firstReceipt = nummer;
        r.lastReceipt = nummer;
        ++r.rows;
    }
    // An empty open day returns a default Result without writing a row or an audit entry; the
    // transaction is never committed.
    if (r.rows == 0) return {}; // nothing to close: nothing written
    // The day's total over every payment type, for the audit row.
    r.total = sumReceipts(m_dm.db(), ReceiptSelection::openDay(company, till, PaymentFilter::all())).gross;
    r.number = m_dm.NextDailyClosingNumber(company);
    r.time = time;
    QSqlQuery update = Sql::prepare(m_dm.db(), qry_tagesabrechnung_schreiben);
    update.bindValue(QStringLiteral(":ptagesabrechnung"), time);
    update.bindValue(QStringLiteral(":pnummer"), r.number);
    update.bindValue(QStringLiteral(":perster"), r.firstReceipt);
    update.bindValue(QStringLiteral(":pletzter"), r.lastReceipt);
    // Cut to 254 characters, the same limit LocationText applies.
    update.bindValue(QStringLiteral(":psteuerid"), location.left(254));
    bindCash(update, cash);
    update.bindValue(QStringLiteral(":pfirma"), company);
    update.bindValue(QStringLiteral(":pkassa"), till);
    Sql::exec(update);
    // A mismatch, for example 11 rows written where 12 were counted, throws before commit, so
    // neither the closing nor the audit row is committed.
    if (update.numRowsAffected() != r.rows)
        throw EDatabaseError(QStringLiteral("Tagesabrechnung: %1 von %2 Zeilen geschrieben")
                                 .arg(update.numRowsAffected())
                                 .arg(r.rows));
    // In the closing's transaction: the audit row stands exactly when the closing does.
    m_dm.audit(ClosingAuditText(r, till));
    tx.commit();
    return r;
}

// For example, closing 7 of register 2 over receipts 101 to 130 reads "Tagesabrechnung Nr. 7 Kasse
// 2: Barverkauf Nr. 101 bis 130, Summe " followed by the formatted total.
QString DailyClosing::ClosingAuditText(const Result& closing, int till) {
    return QStringLiteral("Tagesabrechnung Nr. %1 Kasse %2: Barverkauf Nr. %3 bis %4, Summe %5")
        .arg(closing.number)
        .arg(till)
        .arg(closing.firstReceipt)
        .arg(closing.lastReceipt)
        .arg(FormatAmount(closing.total));
}

// The audit row written for a printed Z-BON must begin with exactly this text, or ZBonPrinted
// cannot find it.
QString DailyClosing::ZBonPrintedAudit(int number, int till) {
    return QStringLiteral("Z-BON Nr. %1 Kasse %2 gedruckt").arg(number).arg(till);
}

bool DailyClosing::ZBonPrinted(int number, int till) const {
    // The space after the number and the word after the register keep the prefix exact: "Z-BON Nr.
    // 1 Kasse 2 gedruckt%" matches neither number 12 nor register 21.
    return Sql::scalar(m_dm.db(), qry_zbon_gedruckt,
                       {{":paufzeichnung", ZBonPrintedAudit(number, till) + QLatin1Char('%')}})
               .toInt() > 0;
}

QDateTime DailyClosing::LastClosingTime(int company, int till) const {
    const QVariant v =
        Sql::scalar(m_dm.db(), qry_letzte_tagesabrechnung, {{":pfirma", company}, {":pkassa", till}});
    // An invalid QDateTime when the register has never been closed.
    return v.isNull() ? QDateTime() : v.toDateTime();
}

void DailyClosing::WriteCashFigures(int company, int till, const CashFigures& cash) {
    QSqlQuery q = Sql::prepare(m_dm.db(), qry_einaus);
    bindCash(q, cash);
    q.bindValue(QStringLiteral(":pfirma"), company);
    q.bindValue(QStringLiteral(":pkassa"), till);
    Sql::exec(q);
}

CashFigures DailyClosing::ClosingCashFigures(int company, int till, const QVariant& closingTime) const {
    QSqlQuery q = Sql::run(m_dm.db(), qry_tagesabrechnung_kasse,
                           {{":pfirma", company}, {":pkassa", till}, {":pdatum", closingTime}});
    // All zeros when no closed row matches the closing time.
    return q.next() ? CashFigures::fromRecord(q.record()) : CashFigures{};
}

QString DailyClosing::LocationText(const QString& firma, const QString& strasse, const QString& plz,
                                   const QString& ort, const QString& firmennummer, const QString& kassenId,
                                   const QString& steuernummer) {
    // Town and postcode are split first, so a postcode repeated in the town field appears once.
    const auto [postcode, town] = PostcodeAndTown(clean(plz), clean(ort));
    QString text;
    // Eight fields, each followed by a semicolon; the country is fixed to DE.
    for (const QString& item :
         {firma, strasse, postcode, town, QStringLiteral("DE"), firmennummer, kassenId, steuernummer})
        text += clean(item) + QLatin1Char(';');
    return text.left(254);
}

// With a postcode given, the town loses that postcode only when it starts with it as a whole word:
// "12345 Musterstadt" gives "Musterstadt", but postcode "123" leaves it unchanged. Without a
// postcode, a leading five-digit group followed by a space is split off; four digits are not.
std::pair<QString, QString> DailyClosing::PostcodeAndTown(const QString& plz, const QString& ort) {
    const QString postcode = plz.trimmed();
    const QString place = ort.trimmed();
    if (!postcode.isEmpty()) {
        if (place.startsWith(postcode) &&
            (place.size() == postcode.size() || place.at(postcode.size()).isSpace()))
            return {postcode, place.mid(postcode.size()).trimmed()};
        return {postcode, place};
    }
    static const QRegularExpression leading(QStringLiteral("^(\\d{5})\\s+(\\S.*)$"));
    const QRegularExpressionMatch m = leading.match(place);
    if (m.hasMatch()) return {m.captured(1), m.captured(2)};
    return {QString(), place};
}

// Company, address and tax data come from the main window's settings; only the register ID comes
// from the sale window.
QString DailyClosing::LocationText(const WindowSettings& mainWindow, const WindowSettings& saleWindow) {
    return LocationText(
        mainWindow.text(QStringLiteral("ed_firma.Text")), mainWindow.text(QStringLiteral("ed_strasse.Text")),
        mainWindow.text(QStringLiteral("ed_plz.Text")), mainWindow.text(QStringLiteral("ed_ort.Text")),
        mainWindow.text(QStringLiteral("ed_firmennummer.Text")),
        saleWindow.text(QStringLiteral("ed_kassenID2.Text")),
        mainWindow.text(QStringLiteral("ed_steuernummer.Text")));
}
