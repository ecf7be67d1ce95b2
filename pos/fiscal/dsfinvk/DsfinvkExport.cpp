#include "DsfinvkExport.h"
#include "DailyClosing.h"
#include "DbHelpers.h"
#include "DsfinvkCashMovements.h"
#include "DsfinvkFormat.h"
#include "DsfinvkLayout.h"
#include "Errors.h"
#include "Prompter.h"
#include "ReceiptLineName.h"
#include "Sql.h"
#include "Version.h"
#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <functional>

namespace {
const QString Period = QStringLiteral("Firma = :pfirma and Status >= 1 and\n"
                                      "Tagesabrechnung >= :pvondatum and Tagesabrechnung < :pbisdatum");
const QString RegisterPeriod = Period + QStringLiteral(" and\nKassa >= :pvonkassa and Kassa <= :pbiskassa");

// One line per receipt: the closing, the receipt number and the receipt-level columns.
QString receipts(const QString& columns) {
    return QStringLiteral("select distinct Tagesabrechnung, TagesabrechnungNummer, Barverkauf_nr, %1\n"
                          "from BarverkaeufeGastro\nwhere\n%2\n"
                          "order by Tagesabrechnung, TagesabrechnungNummer, Barverkauf_nr")
        .arg(columns, Period);
}

// One line per closing (and the extra grouping columns).
QString closings(const QString& condition, const QString& extra, const QString& order) {
    return QStringLiteral("select Firma, Kassa, Tagesabrechnung, TagesabrechnungNummer%1\n"
                          "from BarverkaeufeGastro\nwhere\n%2\n"
                          "group by Firma, Kassa, Tagesabrechnung, TagesabrechnungNummer%1\norder by %3")
        .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra, condition, order);
}

const std::array<QString, 4> SlotKeys{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                      QStringLiteral("6")};

struct PaymentType {
    QString typ, name;
};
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

QString withoutLineBreaks(QString s) {
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

// The state of one export run shared by the line callbacks.
class Writer {
public:
    Writer(const QSqlDatabase& db, const DsfinvkExportSettings& s) : m_db(db), m_s(s) {
        m_clientId = Dsfinvk::TextField(s.clientId.trimmed());
    }

    // Z_KASSE_ID, Z_ERSTELLUNG (the closing's local time) and Z_NR.
    void closingFields(Dsfinvk::Row& r, const QSqlQuery& q, int timeColumn) {
        r.raw(m_clientId).raw(closingTime(q.value(timeColumn))).raw(q.value(timeColumn + 1).toString());
    }

    void lines(const QSqlQuery& q, QString& line) {
        // Receipts and closings met on the way give the progress maximum of the later files.
        const QString receipt = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() +
                                QLatin1Char('|') + q.value(2).toString();
        if (receipt != m_lastReceipt) {
            m_lastReceipt = receipt;
            ++receiptsSeen;
            if (q.value(0).toString() != m_lastClosing) {
                m_lastClosing = q.value(0).toString();
                ++closingsSeen;
            }
        }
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
        r.raw(q.value(2).toString()).raw(q.value(3).toString()).empty().text(q.value(7).toString());
        r.raw(QStringLiteral("1")).raw(QStringLiteral("Umsatz")).empty().raw(QStringLiteral("0")).empty();
        r.raw(QStringLiteral("0")).text(q.value(4).toString()).empty().raw(q.value(9).toString());
        r.text(q.value(10).toString()).raw(Dsfinvk::Quantity3(q.value(5).toDouble())).empty();
        r.text(q.value(8).toString()).raw(Dsfinvk::Quantity3(q.value(6).toDouble()));
    }

    qint64 receiptsSeen = 0, closingsSeen = 0;

    void transactions(const QSqlQuery& q, QString& line) {
        for (const Dsfinvk::CashMovement& m : closingMovements(q, 1)) {
            Dsfinvk::Row r(line);
            closingFields(r, q, 0);
            r.raw(m.bonId()).raw(QString::number(m.id)).raw(QStringLiteral("Beleg")).empty();
            r.raw(QStringLiteral("1")).empty(5).raw(Dsfinvk::Amount(m.gross)).empty(8).text(m.beleg);
            line += QLatin1String("\r\n");
        }
        Dsfinvk::Row r(line);
        closingFields(r, q, 0);
        // BON_ID and BON_NR: the receipt number is both the receipt's key and its printed number.
        r.raw(q.value(2).toString()).raw(q.value(2).toString());
        r.raw(QStringLiteral("Beleg")).empty().raw(QStringLiteral("1")).empty();
        r.text(q.value(4).toString()).text(q.value(5).toString()).empty(2);
        r.raw(Dsfinvk::Amount(q.value(3).toDouble())).empty(9);
    }

    // One row per slot whose net amount is not 0, joined with CR LF; nothing for a receipt without.
    void transactionsVat(const QSqlQuery& q, QString& line) {
        for (const Dsfinvk::CashMovement& m : closingMovements(q, 1)) {
            if (!line.isEmpty()) line += QLatin1String("\r\n");
            Dsfinvk::Row r(line);
            closingFields(r, q, 0);
            r.raw(m.bonId()).raw(m.vatKey).raw(Dsfinvk::Amount5(m.gross)).raw(Dsfinvk::Amount5(m.net));
            r.raw(Dsfinvk::Amount5(m.vat));
        }
        for (int slot = 0; slot < 4; ++slot) {
            const double net = q.value(3 + slot).toDouble();
            const double vat = q.value(7 + slot).toDouble();
            if (net == 0) continue;
            if (!line.isEmpty()) line += QLatin1String("\r\n");
            Dsfinvk::Row r(line);
            closingFields(r, q, 0);
            r.raw(q.value(2).toString()).raw(SlotKeys[slot]).raw(Dsfinvk::Amount5(net + vat));
            r.raw(Dsfinvk::Amount5(net)).raw(Dsfinvk::Amount5(vat));
        }
    }

    void datapayment(const QSqlQuery& q, QString& line) {
        for (const Dsfinvk::CashMovement& m : closingMovements(q, 1)) {
            Dsfinvk::Row r(line);
            closingFields(r, q, 0);
            const QString amount = Dsfinvk::Amount(m.gross);
            r.raw(m.bonId()).raw(QStringLiteral("Bar")).raw(QStringLiteral("Bar")).raw(QStringLiteral("EUR"));
            r.raw(amount).raw(amount);
            line += QLatin1String("\r\n");
        }
        Dsfinvk::Row r(line);
        closingFields(r, q, 0);
        const PaymentType t = paymentType(q.value(3).toInt());
        const QString amount = Dsfinvk::Amount(q.value(4).toDouble());
        r.raw(q.value(2).toString())
            .text(t.typ)
            .text(t.name)
            .raw(QStringLiteral("EUR"))
            .raw(amount)
            .raw(amount);
    }

    void transactionsTse(const QSqlQuery& q, QString& line) {
        Dsfinvk::Row r(line);
        closingFields(r, q, 0);
        r.raw(q.value(2).toString());
        const QString qr = q.value(3).toString();
        if (qr.size() > 20) {
            // The receipt's QR text, fields counted from 1: 2 client, 3 process type, 5 transaction,
            // 6 signature counter, 7 start, 8 end, 11 signature.
            const Dsfinvk::Items f(qr.trimmed());
            r.text(f.at(1)).text(f.at(4)).text(f.at(6)).text(f.at(7)).text(f.at(2)).text(f.at(5)).text(
                f.at(10));
            r.empty(2);
        } else {
            r.empty(7).raw(QStringLiteral("ohne TSE")).empty();
        }
    }

    void cashpointclosing(const QSqlQuery& q, QString& line) {
        Dsfinvk::Row r(line);
        closingFields(r, q, 2);
        r.raw(closingDay(q.value(2))).raw(Dsfinvk::TaxonomyVersion);
        r.raw(q.value(4).toString()).raw(q.value(6).toString());
        const QString location = q.value(5).toString();
        if (location.size() >= 6) {
            const Dsfinvk::Items l(location);
            r.text(l.at(0)).text(l.at(1)).empty().text(l.at(3)).text(l.at(4)).text(l.at(5)).text(l.at(6));
        } else {
            r.empty(7);
        }
        // The cash moved in and out by the staff is paid like the receipts, in cash.
        const double moved = Dsfinvk::MovementTotal(movements(q.value(3).toInt()));
        r.raw(Dsfinvk::Amount(totals(q).gross + moved)).raw(Dsfinvk::Amount(paymentTotal(q, 0) + moved));
    }

    void location(const QSqlQuery& q, QString& line) {
        Dsfinvk::Row r(line);
        closingFields(r, q, 2);
        const QString location = q.value(4).toString();
        if (location.size() >= 6) {
            const Dsfinvk::Items l(location);
            r.text(l.at(0)).text(l.at(1)).empty().text(l.at(3)).text(l.at(4)).text(l.at(5));
        } else {
            r.empty(6);
        }
    }

    void cashregister(const QSqlQuery& q, QString& line) {
        Dsfinvk::Row r(line);
        closingFields(r, q, 2);
        const QString location = q.value(4).toString();
        if (location.size() >= 6) {
            const Dsfinvk::Items l(location);
            r.raw(QStringLiteral("Velmora"))
                .raw(QStringLiteral("KASSE"))
                .text(l.at(6))
                .raw(QStringLiteral("Velmora"));
            r.text(kVersionText).raw(QStringLiteral("EUR")).empty();
        } else {
            r.empty(7);
        }
    }

    void vat(const QSqlQuery& q, QString& line) {
        // The keys of the closing's cash movements that none of its lines has.
        const int closing = q.value(3).toInt();
        QStringList keys;
        for (const Dsfinvk::CashMovement& m : closingMovements(q, 3)) {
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
        const Dsfinvk::VatRate v = Dsfinvk::VatRateOf(rate);
        r.raw(v.key).raw(Dsfinvk::Amount(rate)).text(v.description);
    }

    void tse(const QSqlQuery& q, QString& line) {
        Dsfinvk::Row r(line);
        closingFields(r, q, 2);
        r.raw(QStringLiteral("1")).text(m_s.tseSerial.trimmed()).text(m_s.tseAlgorithm.trimmed());
        r.raw(QStringLiteral("unixTime")).raw(QStringLiteral("UTF-8"));
        const QString certificate = withoutLineBreaks(m_s.tseCertificate);
        r.text(withoutLineBreaks(m_s.tsePublicKey).trimmed());
        r.text(certificate.left(1000).trimmed()).text(certificate.mid(1000, 1000).trimmed());
    }

    // One row per slot whose net total is not 0, joined with CR LF; nothing for a closing without.
    void businesscases(const QSqlQuery& q, QString& line) {
        const SlotAmounts t = totals(q);
        for (int slot = 0; slot < 4; ++slot) {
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
            r.text(c.typ).text(c.name).empty().raw(c.key).raw(Dsfinvk::Amount5(RoundToCents(c.gross)));
            r.raw(Dsfinvk::Amount5(RoundToCents(c.net))).raw(Dsfinvk::Amount5(RoundToCents(c.vat)));
        }
    }

    // Payment types come in code order, so cash is a closing's first record when it has any.
    void payment(const QSqlQuery& q, QString& line) {
        const int code = q.value(4).toInt();
        double moved = 0;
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
        r.text(t.typ).text(t.name).raw(Dsfinvk::Amount(paymentTotal(q, code) + moved));
    }

    // The cash of the closing: cash receipts and the staff's cash movements.
    void cashPerCurrency(const QSqlQuery& q, QString& line) {
        Dsfinvk::Row r(line);
        closingFields(r, q, 2);
        const double moved = Dsfinvk::MovementTotal(movements(q.value(3).toInt()));
        r.raw(QStringLiteral("EUR")).raw(Dsfinvk::Amount(paymentTotal(q, 0) + moved));
    }

    // Before each file: the first record of each closing brings the closing's cash movements.
    void startFile() { m_lastClosingNumber.clear(); }

private:
    // The closing time is read once per closing, not once per line.
    const QString& closingTime(const QVariant& stored) {
        const QString raw = stored.toString();
        if (raw != m_lastTimeRaw) {
            m_lastTimeRaw = raw;
            m_lastTime = stored.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        }
        return m_lastTime;
    }
    static QString closingDay(const QVariant& stored) {
        return stored.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    }
    // The totals of every closing of the period, read in two passes when first needed instead of
    // one statement per closing and payment type (Firma, Kassa, Tagesabrechnung in the record's
    // first columns).
    static QString closingKey(const QVariant& firma, const QVariant& kassa, const QVariant& time) {
        return firma.toString() + QLatin1Char('|') + kassa.toString() + QLatin1Char('|') + time.toString();
    }
    static QString closingKey(const QSqlQuery& q) { return closingKey(q.value(0), q.value(1), q.value(2)); }
    void readTotals() {
        if (m_totalsRead) return;
        m_totalsRead = true;
        const std::initializer_list<std::pair<const char*, QVariant>> params{
            {":pfirma", 1},
            {":pvondatum", QDateTime(m_s.from, QTime(0, 0))},
            {":pbisdatum", QDateTime(m_s.to.addDays(1), QTime(0, 0))}};
        QSqlQuery t = Sql::run(m_db, DsfinvkExport::qry_dsfinv_export_closing_totals, params);
        while (t.next()) {
            SlotAmounts a;
            a.gross = RoundToCents(t.value(3).toDouble());
            for (int i = 0; i < 4; ++i) {
                a.vat[i] = RoundToCents(t.value(4 + i).toDouble());
                a.net[i] = RoundToCents(t.value(8 + i).toDouble());
            }
            m_totals.insert(closingKey(t.value(0), t.value(1), t.value(2)), a);
        }
        QSqlQuery p = Sql::run(m_db, DsfinvkExport::qry_dsfinv_export_payment_totals, params);
        while (p.next())
            m_payments.insert(closingKey(p.value(0), p.value(1), p.value(2)) + QLatin1Char('|') +
                                  p.value(3).toString(),
                              RoundToCents(p.value(4).toDouble()));
    }
    SlotAmounts totals(const QSqlQuery& q) {
        readTotals();
        return m_totals.value(closingKey(q));
    }
    double paymentTotal(const QSqlQuery& q, int code) {
        readTotals();
        return m_payments.value(closingKey(q) + QLatin1Char('|') + QString::number(code));
    }

    const QList<Dsfinvk::CashMovement>& movements(int closingNumber) {
        static const QList<Dsfinvk::CashMovement> none;
        if (!m_movementsRead) {
            m_movementsRead = true;
            m_movements = Dsfinvk::ReadCashMovements(m_db, 1);
        }
        const auto it = m_movements.constFind(closingNumber);
        return it == m_movements.constEnd() ? none : *it;
    }
    // The movements of the record's closing when the record is the first of its closing in the file,
    // else none.
    const QList<Dsfinvk::CashMovement>& closingMovements(const QSqlQuery& q, int numberColumn) {
        static const QList<Dsfinvk::CashMovement> none;
        const QString number = q.value(numberColumn).toString();
        if (number == m_lastClosingNumber) return none;
        m_lastClosingNumber = number;
        return movements(q.value(numberColumn).toInt());
    }
    static QString lineKey(int closingNumber, const QString& vatKey) {
        return QString::number(closingNumber) + QLatin1Char('|') + vatKey;
    }
    // The VAT keys of the lines of each closing of the register (closing number | key).
    const QSet<QString>& lineVatKeys() {
        if (!m_lineVatKeysRead) {
            m_lineVatKeysRead = true;
            QSqlQuery q = Sql::run(m_db, DsfinvkExport::qry_dsfinv_export_vat,
                                   {{":pfirma", 1},
                                    {":pvondatum", QDateTime(m_s.from, QTime(0, 0))},
                                    {":pbisdatum", QDateTime(m_s.to.addDays(1), QTime(0, 0))},
                                    {":pvonkassa", m_s.registerFilter},
                                    {":pbiskassa", m_s.registerFilter}});
            while (q.next())
                m_lineVatKeys.insert(
                    lineKey(q.value(3).toInt(), Dsfinvk::VatRateOf(q.value(4).toDouble()).key));
        }
        return m_lineVatKeys;
    }

    QSqlDatabase m_db;
    const DsfinvkExportSettings& m_s;
    QString m_clientId;
    QString m_lastTimeRaw, m_lastTime;
    QString m_lastReceipt, m_lastClosing;
    bool m_totalsRead = false;
    QHash<QString, SlotAmounts> m_totals;
    QHash<QString, double> m_payments;
    bool m_movementsRead = false;
    QHash<int, QList<Dsfinvk::CashMovement>> m_movements;
    QString m_lastClosingNumber;
    bool m_lineVatKeysRead = false;
    QSet<QString> m_lineVatKeys;
};

using Builder = void (Writer::*)(const QSqlQuery&, QString&);

// What a file's records are, for the progress maximum: the period's rows, its receipts or its
// closings as met while writing lines.csv, or not known in advance (the bar shows "busy").
enum class Count { Unknown, Rows, Receipts, Closings };

struct FileRun {
    const QString* sql; // nullptr: the file stays empty
    bool perRegister;
    Builder builder;
    Count count = Count::Unknown;
};

// How each file of Dsfinvk::Files() is filled, in the same order.
const std::array<FileRun, 19>& fileRuns() {
    static const std::array<FileRun, 19> runs{{
        {&DsfinvkExport::qry_dsfinv_export_lines, false, &Writer::lines, Count::Rows},
        {nullptr, false, nullptr}, // itemamounts
        {nullptr, false, nullptr}, // subitems
        {&DsfinvkExport::qry_dsfinv_export_transactions, false, &Writer::transactions, Count::Receipts},
        {&DsfinvkExport::qry_dsfinv_export_transactions_vat, false, &Writer::transactionsVat,
         Count::Receipts},
        {nullptr, false, nullptr}, // allocation_groups
        {&DsfinvkExport::qry_dsfinv_export_datapayment, false, &Writer::datapayment, Count::Receipts},
        {nullptr, false, nullptr}, // references
        {&DsfinvkExport::qry_dsfinv_export_transactions_tse, false, &Writer::transactionsTse,
         Count::Receipts},
        {&DsfinvkExport::qry_dsfinv_export_cashpointclosing, true, &Writer::cashpointclosing},
        {&DsfinvkExport::qry_dsfinv_export_locations, true, &Writer::location},
        {&DsfinvkExport::qry_dsfinv_export_locations, true, &Writer::cashregister},
        {nullptr, false, nullptr}, // slaves
        {nullptr, false, nullptr}, // pa
        {&DsfinvkExport::qry_dsfinv_export_vat, true, &Writer::vat},
        {&DsfinvkExport::qry_dsfinv_export_tse, true, &Writer::tse},
        {&DsfinvkExport::qry_dsfinv_export_businesscases, false, &Writer::businesscases, Count::Closings},
        {&DsfinvkExport::qry_dsfinv_export_payment, false, &Writer::payment},
        {&DsfinvkExport::qry_dsfinv_export_cash_per_currency, false, &Writer::cashPerCurrency,
         Count::Closings},
    }};
    return runs;
}

// Name and place of the company from the location text of the register's newest closing of the period.
std::pair<QString, QString> supplier(const QSqlDatabase& db, const DsfinvkExportSettings& s) {
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select SteuerID from BarverkaeufeGastro\nwhere\n") +
                               RegisterPeriod + QStringLiteral("\norder by Tagesabrechnung desc\nlimit 1"),
                           {{":pfirma", 1},
                            {":pvondatum", QDateTime(s.from, QTime(0, 0))},
                            {":pbisdatum", QDateTime(s.to.addDays(1), QTime(0, 0))},
                            {":pvonkassa", s.registerFilter},
                            {":pbiskassa", s.registerFilter}});
    const QString location = q.next() ? q.value(0).toString() : QString();
    const Dsfinvk::Items items(location);
    if (location.size() < 6 || items.count() < 4) return {s.clientId.trimmed(), QString()};
    return {items.at(0), items.at(3)};
}

bool writeWhole(const QString& path, const QByteArray& data) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
} // namespace

const QString DsfinvkExport::qry_dsfinv_export_leer =
    QStringLiteral("select * from BarverkaeufeGastro where 1=0");
// Every booked line is exported, under the text it was booked with; a line whose article or group
// no longer exists has empty group and unit fields.
const QString DsfinvkExport::qry_dsfinv_export_lines =
    QStringLiteral("select b.Tagesabrechnung, b.TagesabrechnungNummer, b.Barverkauf_nr, b.Position_X, "
                   "b.Artikel,\nb.Menge, b.Preis, ") +
    ReceiptLineName(QStringLiteral("b"), QStringLiteral("a")) +
    QStringLiteral(" As Name_AR, a.Einheit, g.Artikelgruppe, g.Name_AG\n"
                   "from BarverkaeufeGastro b\n"
                   "left join Artikelstamm a on a.Artikel = b.Artikel\n"
                   "left join Artikelgruppen g on g.Artikelgruppe = a.Artikelgruppe\n"
                   "where\nb.Firma = :pfirma and b.Status >= 1 and\n"
                   "b.Tagesabrechnung >= :pvondatum and b.Tagesabrechnung < :pbisdatum\n"
                   "order by b.Firma, b.Tagesabrechnung, b.Periode_bv, b.Barverkauf_nr, b.Position_X");
const QString DsfinvkExport::qry_dsfinv_export_transactions =
    receipts(QStringLiteral("BarBetrag, hashTransactionItems, sig"));
const QString DsfinvkExport::qry_dsfinv_export_transactions_vat =
    receipts(QStringLiteral("NettoABetrag, NettoBBetrag, NettoCBetrag, NettoDBetrag,\n"
                            "MWSTABetrag, MWSTBBetrag, MWSTCBetrag, MWSTDBetrag"));
const QString DsfinvkExport::qry_dsfinv_export_datapayment =
    receipts(QStringLiteral("Zahlungsart, BarBetrag"));
const QString DsfinvkExport::qry_dsfinv_export_transactions_tse = receipts(QStringLiteral("JWSString"));
const QString DsfinvkExport::qry_dsfinv_export_cashpointclosing =
    closings(RegisterPeriod, QStringLiteral("SeqNoTransaction, SteuerID, SteuerIDNr"),
             QStringLiteral("Tagesabrechnung, Kassa"));
const QString DsfinvkExport::qry_dsfinv_export_locations =
    closings(RegisterPeriod, QStringLiteral("SteuerID"), QStringLiteral("Tagesabrechnung, Kassa"));
const QString DsfinvkExport::qry_dsfinv_export_vat =
    closings(RegisterPeriod, QStringLiteral("MwStProzent"), QStringLiteral("Tagesabrechnung, Kassa"));
const QString DsfinvkExport::qry_dsfinv_export_tse =
    closings(RegisterPeriod, QString(), QStringLiteral("Tagesabrechnung, Kassa"));
const QString DsfinvkExport::qry_dsfinv_export_businesscases =
    closings(Period, QString(), QStringLiteral("Tagesabrechnung"));
const QString DsfinvkExport::qry_dsfinv_export_payment =
    closings(Period, QStringLiteral("Zahlungsart"), QStringLiteral("Tagesabrechnung, Zahlungsart"));
const QString DsfinvkExport::qry_dsfinv_export_cash_per_currency =
    closings(Period, QString(), QStringLiteral("Tagesabrechnung"));

namespace {
QString closingSums(const QString& extra) {
    const QString amounts =
        QStringLiteral("MWSTABetrag, MWSTBBetrag, MWSTCBetrag, MWSTDBetrag, NettoABetrag, "
                       "NettoBBetrag, NettoCBetrag, NettoDBetrag");
    QString sums = QStringLiteral("sum(BarBetrag)");
    for (const QString& c : amounts.split(QStringLiteral(", ")))
        sums += QStringLiteral(", sum(%1)").arg(c);
    return QStringLiteral(
               "select Firma, Kassa, Tagesabrechnung%1, %2\nfrom (select distinct Firma, Kassa, "
               "Tagesabrechnung%1, Periode_bv, Barverkauf_nr, Erfassung, BarBetrag,\n%3\n"
               "from BarverkaeufeGastro\nwhere\n%4) zv_belege\ngroup by Firma, Kassa, Tagesabrechnung%1")
        .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra, sums, amounts, Period);
}
} // namespace

const QString DsfinvkExport::qry_dsfinv_export_closing_totals = closingSums(QString());
const QString DsfinvkExport::qry_dsfinv_export_payment_totals = closingSums(QStringLiteral("Zahlungsart"));
const QString DsfinvkExport::qry_dsfinv_export_rows =
    QStringLiteral("select count(*) from BarverkaeufeGastro\nwhere\n"
                   "Tagesabrechnung >= :pvondatum and Tagesabrechnung < :pbisdatum and Status >= 1");

const QString DsfinvkExport::MsgKassenSichVOff = QStringLiteral("TSE muß zuerst aktiviert werden!");
const QString DsfinvkExport::MsgOpenReceipts = QStringLiteral("Bitte zuerst die Tagesabrechnung machen!");
const QString DsfinvkExport::MsgNoFolder = QStringLiteral("Ordner für Exportablage existiert nicht!");
const QString DsfinvkExport::MsgReadOnlyFolder =
    QStringLiteral("In den Ordner für Exportablage kann nicht geschrieben werden!");
const QString DsfinvkExport::MsgDone =
    QStringLiteral("Die Exportdateien für den DSFinV-K Export finden Sie im Ordner: ");
const QString DsfinvkExport::MsgIncomplete =
    QStringLiteral("DSFinV-K Export unvollständig! Fehlerhafte Dateien: ");

bool DsfinvkExport::Run(const QSqlDatabase& db, const DsfinvkExportSettings& settings,
                        ExportProgress* progress) {
    if (!settings.kassenSichVOn) {
        Prompter::instance().message(MsgKassenSichVOff);
        return false;
    }
    {
        QSqlQuery open = Sql::run(db, DailyClosing::qry_tagesbons_abrechnen,
                                  {{":pfirma", 1}, {":pkassa", settings.bookingRegister}});
        if (open.next()) {
            Prompter::instance().message(MsgOpenReceipts);
            return false;
        }
    }
    const QString folder = StripQuotes(settings.folder);
    QDir dir(folder);
    if (folder.trimmed().isEmpty() || !dir.exists()) throw ETestException(MsgNoFolder);
    {
        QTemporaryFile probe(dir.filePath(QStringLiteral("dsfinvk_XXXXXX")));
        if (!probe.open()) throw ETestException(MsgReadOnlyFolder);
    }

    // An export of earlier days must not mix with this one.
    QStringList old{QStringLiteral("lines_vat.csv"), Dsfinvk::IndexFileName, Dsfinvk::DtdFileName};
    for (const Dsfinvk::FileLayout& f : Dsfinvk::Files())
        old << f.file;
    for (const QString& name : old)
        if (dir.exists(name) && !dir.remove(name))
            throw ETestException(MsgReadOnlyFolder + QLatin1Char(' ') + name);

    Writer writer(db, settings);
    const QList<std::pair<QString, QVariant>> period{
        {QStringLiteral(":pfirma"), 1},
        {QStringLiteral(":pvondatum"), QDateTime(settings.from, QTime(0, 0))},
        {QStringLiteral(":pbisdatum"), QDateTime(settings.to.addDays(1), QTime(0, 0))}};
    QList<std::pair<QString, QVariant>> registerPeriod = period;
    registerPeriod << std::pair<QString, QVariant>{QStringLiteral(":pvonkassa"), settings.registerFilter}
                   << std::pair<QString, QVariant>{QStringLiteral(":pbiskassa"), settings.registerFilter};

    // Each file's progress is shown here rather than by the export object, which would count the
    // records of every file in a pass of its own: that doubled the reading of the receipt rows.
    qint64 rows = 0;
    if (progress)
        rows = Sql::scalar(db, qry_dsfinv_export_rows,
                           {{":pvondatum", period.at(1).second}, {":pbisdatum", period.at(2).second}})
                   .toLongLong();

    QStringList failed;
    for (qsizetype i = 0; i < Dsfinvk::Files().size(); ++i) {
        const Dsfinvk::FileLayout& file = Dsfinvk::Files().at(i);
        const FileRun& run = fileRuns().at(i);
        TExportSqlAnAscii x;
        writer.startFile();
        x.setHeaderLine(file.header);
        x.SetExportFile(dir.filePath(file.file)); // a vanished folder ends the export here
        x.setConnection(db);
        if (progress) {
            const qint64 total = run.count == Count::Rows       ? rows
                                 : run.count == Count::Receipts ? writer.receiptsSeen
                                 : run.count == Count::Closings ? writer.closingsSeen
                                                                : 0;
            progress->setTotal(run.sql ? total : 0);
            progress->setCurrent(0);
            progress->setStatus(TExportSqlAnAscii::StatusStarted);
        }
        if (run.sql) {
            x.setDataSet(db, *run.sql, run.perRegister ? registerPeriod : period);
            const Builder builder = run.builder;
            x.setLineCallback(
                [&writer, builder, progress](QObject*, const QSqlQuery& q, qint64 record, QString& line) {
                    (writer.*builder)(q, line);
                    if (progress) progress->setCurrent(record);
                });
        } else {
            x.setDataSet(db, qry_dsfinv_export_leer);
        }
        x.setLineBreak(QByteArrayLiteral("\r\n"));
        x.setEncoding(TExportSqlAnAscii::Encoding::Windows1252);
        x.setSkipEmptyLines(true);
        bool written = false;
        try {
            written = x.Run();
        } catch (const EDatencheck&) {
            throw;
        } catch (const PosError& e) { // the file itself could not be written (disk full)
            Prompter::instance().message(e.message());
        }
        if (!written) failed << file.file;
        if (progress) progress->setStatus(TExportSqlAnAscii::StatusFinished);
    }

    if (failed.isEmpty()) {
        const auto [name, place] = supplier(db, settings);
        if (!writeWhole(dir.filePath(Dsfinvk::DtdFileName), Dsfinvk::Dtd()))
            failed << Dsfinvk::DtdFileName;
        else if (!writeWhole(dir.filePath(Dsfinvk::IndexFileName),
                             Dsfinvk::IndexXml(settings.from, settings.to, name, place)))
            failed << Dsfinvk::IndexFileName;
    }
    if (!failed.isEmpty()) {
        Prompter::instance().message(MsgIncomplete + failed.join(QStringLiteral(", ")));
        return false;
    }
    Prompter::instance().message(MsgDone + folder);
    return true;
}
