/*
 * Logs the German fiscal mode's transactions in the TSE and stores what the TSE signed on the
 * database rows. Orders and cash-book entries go through logTransaction, which throws when the
 * finish fails. Receipts and cancellations go through receiptTransaction, which turns any failure
 * into an outage receipt through outageReceipt. That sets the state to not OK and records the
 * cause, the receipt number the outage began with and any transaction left open. recover, called
 * before a receipt, restarts the TSE quietly, finishes the open transactions as aborted and audits
 * the outage's end, so the outage fields are shared between these three methods.
 */
#include "KassenSichV.h"
#include "Clock.h"
#include "Errors.h"
#include "Prompter.h"
#include "Sql.h"
#include "TTSESwissBit.h"
#include "Tdm_datenbank.h"
#include "TseOutage.h"
#include "TseReport.h"
#include <utility>

// storeReceiptResult binds the start time to hashTransactionItems, the end time to sig and the
// same QR text to both JWS columns; the column names do not describe what they hold.
const QString KassenSichV::qry_Barverkauf_KassenSichVUpdaten = QStringLiteral(
    "update BarverkaeufeGastro\nset hashTransactionItems = :phashTransactionItems,\nsig = :psig,\n"
    "JWSString = :pJWSString,\nJWSSignatur = :pJWSSignatur,\nUmsatzzaehler = :pUmsatzzaehler\nwhere\n"
    "Firma = :pfirma and\nPeriode_bv = :pperiode_bv and\nBarverkauf_nr = :pbarverkauf_nr");
const QString KassenSichV::qry_Kassenbuch_TSEUpdaten = QStringLiteral(
    "update Kassenbuch\nset TSEDaten = :ptsedaten\nwhere\nFirma = :pfirma and\nID_Kassenbuch = :pid");
const QString KassenSichV::qry_bestellungen = QStringLiteral(
    "select Menge, ArtikelName, Preis\nfrom GastroPositionen\nwhere\nTischnummer = :ptischnummer and\n"
    "ZeitStempelString = :pzeitstempel and\nMenge > 0\norder by Position_X");

namespace {
// Unix seconds from the shared Clock, the same clock SetTime hands to the TSE, so table starts and
// outage receipt times follow it.
qint64 nowUnix() {
    return Clock::instance().now().toSecsSinceEpoch();
}

// The code is appended without a separator, e.g. code -1 (no driver) gives "TSE-Transaktion
// abschließen fehlgeschlagen!-1".
[[noreturn]] void finishFailed(int code) {
    throw ETestException(QStringLiteral("TSE-Transaktion abschließen fehlgeschlagen!") +
                         QString::number(code));
}

// The start the till makes by itself before a receipt: no wait window; what the start finds is shown
// and saved through the host the till started with.
class QuietStartHost : public TseStartHost {
public:
    // Holds only a reference: the wrapped host must outlive this object, as it does for the stack
    // instance in recover.
    explicit QuietStartHost(TseStartHost& host) : m_host(host) {}
    void showWait(const QString&) override {}
    void closeWait() override {}
    void showState(const TseState& state) override { m_host.showState(state); }
    void saveSettings() override { m_host.saveSettings(); }

private:
    TseStartHost& m_host;
};
} // namespace

// A setting of 500 becomes 3600000 (one hour), while 60000 stays 60000; selfTestInterval keeps its
// default.
TseTimers TseTimersFor(int timeUpdateSetting, bool timeUpdateOn) {
    TseTimers t;
    t.timeUpdateInterval = timeUpdateSetting < 1000 ? 3600000 : timeUpdateSetting;
    t.timeUpdateEnabled = timeUpdateOn;
    return t;
}

// Returns false when at most one mode is on; only the combination is reported and refused.
bool RefuseBothFiscalModes(bool rksvOn, bool kassenSichVOn) {
    if (!(rksvOn && kassenSichVOn)) return false;
    TseReport(QStringLiteral(
        "Es kann nicht RKSV und KassenSichV (Österreich und Deutschland) gemeinsam betrieben werde!"));
    return true;
}

KassenSichV::KassenSichV(Tdm_datenbank& dm, std::unique_ptr<TTSESwissBit> tse)
    : m_dm(dm), m_tse(std::move(tse)) {}

KassenSichV::~KassenSichV() = default;

// Both are needed: m_state is only set by RunTseStart, and a driver alone says nothing about
// whether it started.
bool KassenSichV::ready() const {
    return m_tse && m_state.ok();
}

QString KassenSichV::clientId() const {
    // Every TSE call and every QR text uses this trimmed id, so stored padding never reaches the
    // TSE.
    return m_state.clientId.trimmed();
}

bool KassenSichV::startAtProgramStart(const QString& pin, TseStartHost& host) {
    // Created lazily; a SetTime that throws here is swallowed because the start that follows
    // reports its own outcome.
    if (!m_tse) m_tse = std::make_unique<TTSESwissBit>();
    try {
        m_tse->SetTime(Clock::instance().now()); // before the start: failures are of no consequence
    } catch (const std::exception&) {
    }
    return start(pin, host);
}

bool KassenSichV::start(const QString& pin, TseStartHost& host) {
    if (!m_tse) m_tse = std::make_unique<TTSESwissBit>();
    // RunTseStart writes m_state, which ready() and the sale window read afterwards.
    return RunTseStart(*m_tse, m_state, pin, host);
}

void KassenSichV::timeUpdateTick() {
    if (!m_tse) return;
    try {
        m_tse->SetTime(Clock::instance().now());
    } catch (const std::exception&) {
    }
    // Audited even when SetTime threw, since the exception is swallowed above.
    TseAudit(QStringLiteral("Settime"));
}

void KassenSichV::selfTestTick() {
    if (!m_tse) return;
    try {
        // A non-zero code returns before the clock is set; an exception skips both the audit and
        // the clock.
        const int rc = m_tse->RunSelfTest(clientId());
        if (rc != 0) {
            TseAudit(QStringLiteral("Fehler tse_runSelfTest:") + ErrorName(rc));
            return;
        }
        m_tse->SetTime(Clock::instance().now());
    } catch (const std::exception&) {
    }
}

// ---- Tables ----

bool KassenSichV::isTableStarted(int table) {
    // Tables are keyed by their decimal number as text in the data module.
    return !m_dm.IsTableNotStarted(QString::number(table));
}

void KassenSichV::startTable(int table) {
    // The second argument is the transaction number, kept at 0; only the start time is set.
    m_dm.SetTableStart(QString::number(table), 0, nowUnix());
}

void KassenSichV::resetTable(int table) {
    m_dm.SetTableStart(QString::number(table), 0, 0);
}

// ---- Transactions ----

KassenSichV::Signed KassenSichV::logTransaction(const QString& startType, const QString& startData,
                                                const QString& finishType, const QString& finishData) {
    // Without a driver this throws with code -1 before any TSE call.
    if (!m_tse) finishFailed(-1);
    Signed s;
    const TTransaktionStart started = m_tse->TransactionStart(clientId(), startData, startType);
    s.transactionNumber = started.transactionNumber;
    s.startLogTime = started.logTime;
    const TTransaktionEnde finished =
        m_tse->TransactionFinish(clientId(), s.transactionNumber, finishType, finishData);
    // Only the finish's error code is checked; the start's transaction number is passed on as
    // returned.
    if (finished.errorCode != 0) finishFailed(finished.errorCode);
    s.signatureCounter = finished.signatureCounter;
    s.endLogTime = finished.logTime;
    s.signature = finished.signature;
    return s;
}

// The query already drops quantities of 0 or less and orders by Position_X.
QList<OrderLine> KassenSichV::visitOrderLines(int table, const QString& visitStamp) {
    QSqlQuery q =
        Sql::run(m_dm.db(), qry_bestellungen, {{":ptischnummer", table}, {":pzeitstempel", visitStamp}});
    QList<OrderLine> lines;
    while (q.next())
        lines << OrderLine{q.value(0).toDouble(), q.value(1).toString(), q.value(2).toDouble()};
    return lines;
}

bool KassenSichV::logOrdersOnClose(int table, const QList<OrderLine>& visitLines) {
    if (!ready()) return false;
    // The table is started even when no line with a positive quantity remains and nothing is
    // logged.
    if (!isTableStarted(table)) startTable(table);
    QList<OrderLine> lines;
    for (const OrderLine& line : visitLines)
        if (line.quantity > 0) lines << line;
    if (!lines.isEmpty())
        logTransaction(ProcessTypeOrder, QString(), ProcessTypeOrder, OrderProcessData(lines));
    return true;
}

bool KassenSichV::logDeletedPosition(const OrderLine& position, bool ofEarlierVisit) {
    // Nothing to withdraw: when not ready, or when the position belongs to this visit, deletion is
    // allowed without a TSE call.
    if (!ready() || !ofEarlierVisit) return true;
    try {
        OrderLine withdrawn = position;
        // A position of quantity 2 is logged with -2, so the earlier order is balanced in the TSE.
        withdrawn.quantity = -position.quantity;
        logTransaction(ProcessTypeOrder, QString(), ProcessTypeOrder, OrderProcessData({withdrawn}));
        return true;
    } catch (const std::exception&) {
        return false; // the position stays; the driver has reported what the TSE said
    }
}

bool KassenSichV::logMovedPositions(int targetTable, const QList<OrderLine>& currentVisitLines,
                                    bool anyMoved) {
    if (!ready()) return false;
    if (!currentVisitLines.isEmpty()) {
        m_tse->SetTime(Clock::instance().now()); // failures ignored
        logTransaction(ProcessTypeOrder, QString(), ProcessTypeOrder, OrderProcessData(currentVisitLines));
    }
    // Runs only after the lines were logged: when logTransaction throws, the target table stays
    // unstarted.
    if (anyMoved && !isTableStarted(targetTable)) startTable(targetTable);
    return true;
}

void KassenSichV::logOrder(const QList<OrderLine>& lines) {
    logTransaction(ProcessTypeOrder, QString(), ProcessTypeOrder, OrderProcessData(lines));
}

TseReceiptResult KassenSichV::receiptTransaction(const TseReceipt& receipt) {
    // Four slots A to D; each gross is derived from the slot's VAT and net and handed to the
    // process data.
    std::array<double, 4> gross{};
    for (int i = 0; i < 4; ++i)
        gross[i] = SlotGross(receipt.vat[i], receipt.net[i]);
    const QString data = ReceiptProcessData(gross, receipt.total, PaymentKind(receipt.paymentType),
                                            receipt.training ? ReceiptKindTraining : ReceiptKindSale);
    TseReceiptResult r;
    r.processData = data;
    // The cause is the last recorded failure, or TseOutage::NotStarted when none was recorded.
    if (!ready())
        return outageReceipt(receipt, r, m_lastFailure.isEmpty() ? TseOutage::NotStarted : m_lastFailure);

    // What the driver would show at every failed call is the outage's cause instead.
    TseReportCollector reports;
    Signed s;
    try {
        const TTransaktionStart started =
            m_tse->TransactionStart(clientId(), StartProcessData, ProcessTypeOther);
        // A negative transaction number means the start failed; the cause is the driver's first
        // report, or the fallback text when none was collected.
        if (started.transactionNumber < 0)
            return outageReceipt(receipt, r, reports.first(QStringLiteral("Fehler worm_transaction_start")));
        s.transactionNumber = started.transactionNumber;
        s.startLogTime = started.logTime;
        const TTransaktionEnde finished =
            m_tse->TransactionFinish(clientId(), s.transactionNumber, ProcessTypeReceipt, data);
        if (finished.errorCode != 0) {
            // The number is remembered so that recover can finish this transaction as an aborted
            // receipt.
            m_openTransactions << s.transactionNumber;
            return outageReceipt(receipt, r,
                                 TseOutage::openTransactionCause(
                                     reports.first(QStringLiteral("Fehler worm_transaction_finish:") +
                                                   QString::number(finished.errorCode)),
                                     s.transactionNumber));
        }
        s.signatureCounter = finished.signatureCounter;
        s.endLogTime = finished.logTime;
        s.signature = finished.signature;
    } catch (const std::exception& e) { // an entry point the library lacks
        return outageReceipt(receipt, r, QString::fromUtf8(e.what()));
    }

    // Start and end are the log times the TSE signed: the QR code and the export's TSE_TA_START must
    // match the StartTransaction message an auditor reads from the TSE, not the till's own clock or
    // the moment the table was opened.
    r.transactionNumber = s.transactionNumber;
    r.signatureCounter = s.signatureCounter;
    r.signature = s.signature;
    r.startTime = TseTimeText(s.startLogTime);
    r.endTime = TseTimeText(s.endLogTime);
    // The QR text uses the trimmed algorithm and client id plus the TSE's own signature, counter
    // and log times.
    r.qrText = QrText({clientId(), data, s.transactionNumber, s.signatureCounter, r.startTime, r.endTime,
                       m_state.algorithm.trimmed(), s.signature, m_state.publicKey});
    // Stored inside the caller's database transaction, so a rolled-back booking also drops these
    // values.
    storeReceiptResult(receipt.company, receipt.period, receipt.receiptNumber, r);
    return r;
}

TseReceiptResult KassenSichV::outageReceipt(const TseReceipt& receipt, TseReceiptResult r,
                                            const QString& cause) {
    // Orders and cash-book entries go without TSE until it is started again.
    m_state.caption = TseStateNotOk;
    // Kept so that every receipt made while the TSE stays not ready names the same cause.
    m_lastFailure = cause;
    // Only the first receipt of an outage sets m_outageSince, audits and shows MsgBegins; later
    // ones are only stored. Receipt number 0 counts as set too, since the optional is checked, not
    // its value.
    if (!m_outageSince) {
        m_outageSince = receipt.receiptNumber;
        TseAudit(TseOutage::auditBegins(receipt.receiptNumber, cause));
        Prompter::instance().message(TseOutage::MsgBegins);
    }
    r.outage = cause;
    // The receipt's own start and end, from the till's clock: no TSE time exists for it.
    r.startTime = r.endTime = TseTimeText(nowUnix());
    // The outage code stands in the QR text where a signed transaction's fields would be.
    r.qrText = TseOutage::code(cause);
    storeReceiptResult(receipt.company, receipt.period, receipt.receiptNumber, r);
    return r;
}

TseReceiptResult KassenSichV::logReceipt(const TseReceipt& receipt) {
    TseReceiptResult r = receiptTransaction(receipt);
    // The table is reset after the transaction, whether it was signed or became an outage receipt.
    if (receipt.tableFullySettled) resetTable(receipt.table);
    return r;
}

TseReceiptResult KassenSichV::logCancellation(const TseReceipt& counterReceipt) {
    // A counter-receipt has no table, so no reset follows.
    return receiptTransaction(counterReceipt);
}

bool KassenSichV::recover(const QString& pin, TseStartHost& host) {
    // An already ready TSE skips the restart but still gets its open transactions finished and the
    // outage closed.
    if (!ready()) {
        TseReportCollector quiet;
        QuietStartHost quietHost(host);
        bool started = false;
        try {
            if (!m_tse) m_tse = std::make_unique<TTSESwissBit>();
            started = RunTseStart(*m_tse, m_state, pin, quietHost);
        } catch (const std::exception& e) {
            quiet.texts << QString::fromUtf8(e.what());
        }
        if (!started) {
            // This becomes the cause that the next outage receipts store.
            m_lastFailure = quiet.first(TseOutage::NotStarted);
            return false;
        }
    }
    m_lastFailure.clear();
    finishOpenTransactions();
    // exchange clears the outage, so the next failure begins a new one; the end is audited only
    // when an outage was running.
    if (const std::optional<int> since = std::exchange(m_outageSince, std::nullopt))
        TseAudit(TseOutage::auditEnds(*since));
    return true;
}

void KassenSichV::finishOpenTransactions() {
    // The list is emptied before the loop, so a finish that fails is audited once and never
    // retried.
    for (const qint64 number : std::exchange(m_openTransactions, {})) {
        TseReportCollector reports;
        const TTransaktionEnde finished =
            m_tse->TransactionFinish(clientId(), number, ProcessTypeReceipt, TseOutage::AbortProcessData);
        // A number the TSE does not know as open (another TSE now, or finished meanwhile) is dropped.
        TseAudit(finished.errorCode == 0 ? TseOutage::auditAborted(number)
                                         : TseOutage::auditAbortFailed(
                                               number, reports.first(QString::number(finished.errorCode))));
    }
}

void KassenSichV::storeReceiptResult(int company, int period, int receiptNumber,
                                     const TseReceiptResult& result) {
    // Every row with this Firma, Periode_bv and Barverkauf_nr gets the same values.
    Sql::run(m_dm.db(), qry_Barverkauf_KassenSichVUpdaten,
             {{":phashTransactionItems", result.startTime},
              {":psig", result.endTime},
              {":pJWSString", result.qrText},
              {":pJWSSignatur", result.qrText},
              {":pUmsatzzaehler", 0},
              {":pfirma", company},
              {":pperiode_bv", period},
              {":pbarverkauf_nr", receiptNumber}});
}

bool KassenSichV::logCashBookEntry(double gross, double vatRate, bool deposit, int cashBookId) {
    if (!ready()) return false;
    const QString data = CashBookProcessData(gross, vatRate, deposit);
    const Signed s = logTransaction(ProcessTypeOther, StartProcessData, ProcessTypeOther, data);
    // With no id (0 or negative) the entry is logged in the TSE but nothing is stored; Firma is
    // always bound as 1.
    if (cashBookId > 0) {
        QrTextInput record{clientId(),
                           data,
                           s.transactionNumber,
                           s.signatureCounter,
                           TseTimeText(s.startLogTime),
                           TseTimeText(s.endLogTime),
                           m_state.algorithm.trimmed(),
                           s.signature,
                           m_state.publicKey};
        // Overrides the QR input's process type so the stored fields carry the cash book's type
        // rather than a receipt's.
        record.processType = ProcessTypeOther;
        Sql::run(m_dm.db(), qry_Kassenbuch_TSEUpdaten,
                 {{":ptsedaten", QrText(record)}, {":pfirma", 1}, {":pid", cashBookId}});
    }
    return true;
}
