#pragma once
#include "DailyClosing.h"
#include "DsfinvkCashMovements.h"
#include "DsfinvkExport.h"
#include "DsfinvkFormat.h"
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// The rows of the DSFinV-K files: the state of one export run shared by the line callbacks.
class DsfinvkWriter {
public:
    DsfinvkWriter(const QSqlDatabase& db, const DsfinvkExportSettings& s);

    // Before each file: the first record of each closing brings the closing's cash movements.
    void startFile();

    // The line text of one record of each file (several rows joined by CR LF where the record
    // stands for more than one).
    void lines(const QSqlQuery& q, QString& line);
    void transactions(const QSqlQuery& q, QString& line);
    // One row per slot whose net amount is not 0; nothing for a receipt without.
    void transactionsVat(const QSqlQuery& q, QString& line);
    void datapayment(const QSqlQuery& q, QString& line);
    void transactionsTse(const QSqlQuery& q, QString& line);
    // A counter-receipt refers to the receipt it cancels ("Transaktion"); other receipts give nothing.
    void references(const QSqlQuery& q, QString& line);
    void cashpointclosing(const QSqlQuery& q, QString& line);
    void location(const QSqlQuery& q, QString& line);
    void cashregister(const QSqlQuery& q, QString& line);
    void vat(const QSqlQuery& q, QString& line);
    void tse(const QSqlQuery& q, QString& line);
    // One row per slot whose net total is not 0 and per business case of the cash movements.
    void businesscases(const QSqlQuery& q, QString& line);
    // Payment types come in code order, so cash is a closing's first record when it has any.
    void payment(const QSqlQuery& q, QString& line);
    // The cash of the closing: cash receipts and the staff's cash movements.
    void cashPerCurrency(const QSqlQuery& q, QString& line);

    // Receipts and closings met while writing lines.csv: the progress maximum of the later files.
    qint64 receiptsSeen = 0, closingsSeen = 0;

private:
    // The TSE fields of transactions_tse.csv from a stored QR text (or a cash entry's record of the
    // same fields), an outage receipt's code, or nothing ("ohne TSE").
    static void tseFields(Dsfinvk::Row& r, const QString& qr);
    // Z_KASSE_ID, Z_ERSTELLUNG (the closing's local time) and Z_NR.
    void closingFields(Dsfinvk::Row& r, const QSqlQuery& q, int timeColumn);
    // The closing time is read once per closing, not once per line.
    const QString& closingTime(const QVariant& stored);
    static QString closingDay(const QVariant& stored);
    // The totals of every closing of the period, read in two passes when first needed instead of
    // one statement per closing and payment type (Firma, Kassa, Tagesabrechnung in the record's
    // first columns).
    static QString closingKey(const QVariant& firma, const QVariant& kassa, const QVariant& time);
    static QString closingKey(const QSqlQuery& q);
    void readTotals();
    SlotAmounts totals(const QSqlQuery& q);
    double paymentTotal(const QSqlQuery& q, int code);

    const QList<Dsfinvk::CashMovement>& movements(int closingNumber);
    // The movements of the record's closing when the record is the first of its closing in the file,
    // else none.
    const QList<Dsfinvk::CashMovement>& closingMovements(const QSqlQuery& q, int numberColumn);
    static QString lineKey(int closingNumber, const QString& vatKey);
    // The VAT keys of the lines of each closing of the register (closing number | key).
    const QSet<QString>& lineVatKeys();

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
