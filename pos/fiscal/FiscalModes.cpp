/*
 * Connects the Austrian signature-card mode and the German TSE mode to the till. Both switches and
 * all device settings are read from the sale window settings on each call. install registers one
 * object as the FiscalStep, ReceiptFiscalProvider and CashBookFiscal instance. runStartChecks
 * loads the card settings, runs the card checks and, with KassenSichV on, starts the TSE and its
 * two timers. For each receipt, readyForReceipt must come before recordReceipt: the first reads
 * the previous RKSV signature into m_previous, and the second consumes it. The KassenSichV object
 * is created lazily by germanMode and then kept for the life of this object.
 */
#include "FiscalModes.h"
#include "AppState.h"
#include "Clock.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "MainWindowSettings.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "RksvCardChecks.h"
#include "RksvMessages.h"
#include "RksvOutage.h"
#include "RksvQrCode.h"
#include "RksvZeroReceipts.h"
#include "Tdm_datenbank.h"
#include "TseCredentials.h"
#include "kassensichv/TTSESwissBit.h"
#include "kassensichv/TseOutage.h"
#include "kassensichv/TseQrCode.h"
#include <QtGlobal>
#include <utility>

namespace {
// Holds the object last installed. uninstall clears it only while it still points at that object.
FiscalModes* s_installed = nullptr;

// Keys into the sale window settings: the two mode switches, the card fields and the TSE fields.
const QString kRksv = QStringLiteral("sw_rksv2017.StateOn");
const QString kKassenSichV = QStringLiteral("sw_kassensichv.StateOn");
const QString kKassenId = QStringLiteral("ed_kassenID.Text");
const QString kUserKey = QStringLiteral("ed_benutzerschluessel.Text");
const QString kCertSerial = QStringLiteral("ed_zertifikatseriennummer.Text");
const QString kCertSerialHex = QStringLiteral("ed_zertifikatseriennummerhex.Text");
const QString kZda = QStringLiteral("ed_zda.Text");
const QString kDrive = QStringLiteral("ed_laufwerk.Text");
const QString kClientId = QStringLiteral("ed_kassenID2.Text");
const QString kAlgorithm = QStringLiteral("ed_algorithmus.Text");

// A booking whose previous receipt was not read before its rows were written cannot be chained.
const QString kPreviousNotRead =
    QStringLiteral("Signierung fehlgeschlagen: vorheriger Beleg wurde vor der Buchung nicht gelesen!");
// Where no window shows the TSE's state.
class NoTseHost : public TseStartHost {
public:
    // Every method does nothing. recoverTse uses this host when runStartChecks never stored a real
    // one.
    void showWait(const QString&) override {}
    void closeWait() override {}
    void showState(const TseState&) override {}
    void saveSettings() override {}
};
} // namespace

// Both timers only forward ticks to the TSE, and skip them while no TSE object exists. They are
// started only by runStartChecks.
FiscalModes::FiscalModes(Tdm_datenbank& dm) : m_dm(dm) {
    m_timeUpdate.callOnTimeout([this] {
        if (m_tse) m_tse->timeUpdateTick();
    });
    m_selfTest.callOnTimeout([this] {
        if (m_tse) m_tse->selfTestTick();
    });
}

// Unregistering here keeps the shared instances from pointing at a destroyed object.
FiscalModes::~FiscalModes() {
    uninstall();
}

void FiscalModes::install() {
    FiscalStep::setInstance(this);
    ReceiptFiscalProvider::setInstance(this);
    CashBookFiscal::setInstance(this);
    s_installed = this;
    m_installed = true;
}

// The m_installed guard makes a second call, or the destructor after an explicit uninstall, do
// nothing.
void FiscalModes::uninstall() {
    if (!m_installed) return;
    FiscalStep::setInstance(nullptr);
    ReceiptFiscalProvider::setInstance(nullptr);
    CashBookFiscal::setInstance(nullptr);
    if (s_installed == this) s_installed = nullptr;
    m_installed = false;
}

FiscalModes* FiscalModes::installed() {
    return s_installed;
}

// Read from the settings on every call, so a switch changed on the settings page takes effect at
// the next receipt.
bool FiscalModes::rksvOn() {
    return saleWindowSettings().checked(kRksv);
}

// The TSE serial, algorithm, key and certificate are filled only when an installed instance
// already holds a TSE object. Otherwise they stay default.
DsfinvkExportSettings FiscalModes::dsfinvkExportSettings(const QString& folder, const QDate& from,
                                                         const QDate& to, int registerFilter) {
    DsfinvkExportSettings settings;
    settings.kassenSichVOn = kassenSichVOn();
    settings.folder = folder;
    settings.from = from;
    settings.to = to;
    settings.registerFilter = registerFilter;
    settings.bookingRegister = SaleWindowTillNumber();
    settings.clientId = saleWindowSettings().text(kClientId).trimmed();
    if (FiscalModes* fiscal = installed(); fiscal && fiscal->kassenSichV()) {
        const TseState& tse = fiscal->kassenSichV()->state();
        settings.tseSerial = tse.serialNumber;
        settings.tseAlgorithm = tse.algorithm;
        settings.tsePublicKey = tse.publicKey;
        settings.tseCertificate = tse.certificate;
    }
    return settings;
}

bool FiscalModes::kassenSichVOn() {
    return saleWindowSettings().checked(kKassenSichV);
}

// Writes into the settings object only. Writing to disk needs the explicit sync that
// keyForNewRegister does.
void FiscalModes::storeCardSettings(const RksvCardState& card) {
    WindowSettings& s = saleWindowSettings();
    s.setValue(kKassenId, card.kassenId);
    s.setValue(kUserKey, card.userKey);
    s.setValue(kCertSerial, card.certSerial);
    s.setValue(kCertSerialHex, card.certSerialHex);
    s.setValue(kZda, card.zda);
}

void FiscalModes::storeTseSettings(const TseState& state) {
    WindowSettings& s = saleWindowSettings();
    s.setValue(kDrive, state.driveLetter);
    s.setValue(kClientId, state.clientId);
    s.setValue(kAlgorithm, state.algorithm);
}

void FiscalModes::loadCardSettings() {
    const WindowSettings& s = saleWindowSettings();
    m_card.kassenId = s.text(kKassenId);
    m_card.userKey = s.text(kUserKey);
    m_card.certSerial = s.text(kCertSerial);
    m_card.certSerialHex = s.text(kCertSerialHex);
    m_card.zda = s.text(kZda);
}

// Keeps the in-memory card and the stored settings the same.
void FiscalModes::setCard(const RksvCardState& card) {
    m_card = card;
    storeCardSettings(card);
}

// ---- Start ------------------------------------------------------------------------------------------

bool FiscalModes::runStartChecks(RksvStartupHost& rksvHost, TseStartHost& tseHost,
                                 std::unique_ptr<TTSESwissBit> tseDriver) {
    // After a stop request nothing that waits on outside programs and devices is started.
    if (AppState::instance().stopRequested) return false;
    // Loaded first, so the card checks work on the settings as they are now.
    loadCardSettings();
    // Only a Failed result stops the start. With KassenSichV off, the TSE, the folder defaults and
    // the timers are all left untouched.
    if (RunRksvCardChecks(rksvOn(), m_card, m_tool, rksvHost, m_dm) == RksvStartResult::Failed) return false;
    if (!kassenSichVOn()) return true;

    WindowSettings& s = saleWindowSettings();
    // Not owned. It is kept for recoverTse and recordReceipt, so the host must live as long as
    // this object uses it.
    m_tseHost = &tseHost;
    // The folder defaults and timers below are set up even when this start fails. The result is
    // returned only at the end.
    const bool started = startTse(tseHost, std::move(tseDriver));

    // Only empty entries get the default subfolder. A path the user entered is kept.
    if (s.text(QStringLiteral("ed_tar.Text")).trimmed().isEmpty())
        s.setValue(QStringLiteral("ed_tar.Text"), ProgramFolder::file(QStringLiteral("Sicherungen")));
    if (s.text(QStringLiteral("ed_dsfinv.Text")).trimmed().isEmpty())
        s.setValue(QStringLiteral("ed_dsfinv.Text"), ProgramFolder::file(QStringLiteral("Finanzpruefung")));
    // The interval TseTimersFor returns is written back, so the settings hold the value the timer
    // really uses.
    const TseTimers timers = TseTimersFor(s.number(QStringLiteral("ed_zeitaktualisieren.Value")),
                                          s.checked(QStringLiteral("cb_zeitaktualisieren.Checked")));
    s.setValue(QStringLiteral("ed_zeitaktualisieren.Value"), timers.timeUpdateInterval);
    m_timeUpdate.setInterval(timers.timeUpdateInterval);
    if (timers.timeUpdateEnabled) m_timeUpdate.start();
    m_selfTest.setInterval(timers.selfTestInterval);
    // The self-test timer always runs once the TSE is set up. The time update runs only when its
    // box is checked.
    m_selfTest.start();
    return started;
}

// The driver is used only on the first call, which creates the TSE. On later calls the passed
// driver is dropped with the parameter. A trimmed, non-empty setting overrides the TSE's value,
// and an empty one keeps what the state already has.
KassenSichV& FiscalModes::germanMode(std::unique_ptr<TTSESwissBit> tseDriver, bool* fresh) {
    if (fresh) *fresh = !m_tse;
    if (!m_tse) m_tse = std::make_unique<KassenSichV>(m_dm, std::move(tseDriver));
    const WindowSettings& s = saleWindowSettings();
    TseState& state = m_tse->state();
    if (!s.text(kDrive).trimmed().isEmpty()) state.driveLetter = s.text(kDrive).trimmed();
    if (!s.text(kClientId).trimmed().isEmpty()) state.clientId = s.text(kClientId).trimmed();
    if (!s.text(kAlgorithm).trimmed().isEmpty()) state.algorithm = s.text(kAlgorithm).trimmed();
    return *m_tse;
}

bool FiscalModes::startTse(TseStartHost& host, std::unique_ptr<TTSESwissBit> tseDriver) {
    bool fresh = false;
    KassenSichV& tse = germanMode(std::move(tseDriver), &fresh);
    const QString pin = TseCredentials::value(QStringLiteral("ed_pin.Text"));
    // The first start after creation takes the program-start path. Later starts of the same object
    // use start.
    return fresh ? tse.startAtProgramStart(pin, host) : tse.start(pin, host);
}

// Does nothing while the TSE is ready, has no open transactions and records no outage. Otherwise
// it recovers with the stored host, or with the silent one. germanMode(nullptr) may create a TSE
// without a driver.
void FiscalModes::recoverTse() {
    KassenSichV& tse = germanMode(nullptr);
    if (tse.ready() && tse.openTransactions().isEmpty() && !tse.outageSince()) return;
    NoTseHost none;
    tse.recover(TseCredentials::value(QStringLiteral("ed_pin.Text")), m_tseHost ? *m_tseHost : none);
}

// ---- FiscalStep -------------------------------------------------------------------------------------

bool FiscalModes::logsOrders() const {
    // Orders are logged only while KassenSichV is on and a started TSE reports ready. In every
    // other case the logging calls below do nothing.
    return kassenSichVOn() && m_tse && m_tse->ready();
}

void FiscalModes::logVisitOrders(int tableNumber, const QList<OrderLine>& lines) {
    if (logsOrders()) m_tse->logOrdersOnClose(tableNumber, lines);
}

void FiscalModes::logCancelledOrder(int tableNumber, const OrderLine& negatedLine) {
    Q_UNUSED(tableNumber);
    if (logsOrders()) m_tse->logOrder({negatedLine});
}

void FiscalModes::logMovedOrders(int targetTable, const QList<OrderLine>& lines) {
    // An empty move is not sent to the TSE.
    if (logsOrders() && !lines.isEmpty()) m_tse->logMovedPositions(targetTable, lines, false);
}

void FiscalModes::startTable(int tableNumber) {
    // Starts a table only once. A table already started is left as it is.
    if (logsOrders() && !m_tse->isTableStarted(tableNumber)) m_tse->startTable(tableNumber);
}

void FiscalModes::resetTable(int tableNumber) {
    // The start lives in the database: it is cleared whether or not the TSE answers now.
    if (kassenSichVOn()) m_dm.SetTableStart(QString::number(tableNumber), 0, 0);
}

// Dropping any earlier previous receipt makes recordReceipt throw unless this call read a new one.
// With both modes on, no TSE recovery is done here.
bool FiscalModes::readyForReceipt(bool cancellation) {
    m_previous.reset();
    // A TSE that is not ready refuses nothing either: the receipt is then made as one of an outage.
    if (kassenSichVOn() && !rksvOn()) recoverTse();
    if (!rksvOn()) return true;
    // The settings are what the signature uses (the Kassen-ID may have been changed on the page).
    loadCardSettings();
    // A card that is not ready refuses nothing: the receipt is made as one of a failed device.
    m_previous = m_dm.ReadPreviousReceiptSignature(m_card.kassenId);
    // The value is cleared again, so a receipt attempted anyway cannot be signed.
    if (RksvRegisterClosed(*m_previous)) {
        m_previous.reset();
        Prompter::instance().message(RksvText::registerClosed);
        m_dm.audit(RksvText::registerClosedAudit);
        return false;
    }
    // Cancellations never renew the key. Other receipts do so only while the start-receipt mode is
    // set.
    if (!cancellation && m_zeroModes && m_zeroModes->startReceipt) return keyForNewRegister();
    return true;
}

// A false result from the renewal means no new key was made, and the receipt goes ahead. A
// PosError clears m_previous and refuses the receipt. Its audit text is cut to 150 characters.
bool FiscalModes::keyForNewRegister() {
    try {
        if (!RksvRenewKeyForNewRegister(m_card, m_tool, m_dm.db())) return true;
        // On disk before anything is encrypted with it: a lost key leaves a chain nobody can verify.
        storeCardSettings(m_card);
        if (!WindowSettings::store().sync())
            throw ETestException(QStringLiteral("Einstellungen nicht gespeichert: ") +
                                 WindowSettings::storePath());
        m_dm.audit(RksvText::newRegisterKeyAudit + m_card.kassenId.trimmed());
        return true;
    } catch (const PosError& e) {
        m_previous.reset();
        Prompter::instance().message(RksvText::newRegisterKeyFailed + e.message());
        m_dm.audit((RksvText::newRegisterKeyFailed + e.message()).left(150));
        return false;
    }
}

bool FiscalModes::signsPaymentType() const {
    return kassenSichVOn();
}

// The RKSV part runs first. With both modes on, a receipt is signed on the card and then also
// logged on the TSE.
void FiscalModes::recordReceipt(const FiscalReceipt& receipt) {
    if (rksvOn()) {
        // Taken, so a second receipt can never chain to what the first one found.
        if (!m_previous) throw ETestException(kPreviousNotRead);
        // std::exchange leaves m_previous empty. A second recordReceipt without a new
        // readyForReceipt therefore throws kPreviousNotRead.
        const TVorherigerBeleg previous = *std::exchange(m_previous, std::nullopt);
        RksvOutage::SignedReceipt made;
        made.ref = {receipt.firma, receipt.periode, receipt.nummer};
        made.bookingTime = receipt.bookingTime;
        made.table = receipt.table;
        if (receipt.cancellation) {
            made.signature = Rksv::signAndStoreCancellation(m_dm.db(), m_tool, m_card, previous, made.ref,
                                                            receipt.bookingTime, receipt.training);
        } else {
            RksvReceiptAmounts amounts;
            amounts.total = receipt.total;
            amounts.net = receipt.gross; // VAT already in: each slot's gross is signed as it is
            // The start-receipt mode wins over training: a training receipt made in that mode is
            // signed as a start receipt.
            const RksvReceiptKind kind = m_zeroModes && m_zeroModes->startReceipt ? RksvReceiptKind::Start
                                         : receipt.training                       ? RksvReceiptKind::Training
                                                                                  : RksvReceiptKind::Normal;
            // The year receipt, like the start receipt, is only valid when the device signed it.
            made.signature = Rksv::signAndStoreReceipt(m_dm.db(), m_tool, m_card, previous, made.ref, kind,
                                                       receipt.bookingTime, amounts,
                                                       m_zeroModes && m_zeroModes->yearReceipt);
        }
        // Called after the signing, with the same previous receipt and card.
        RksvOutage::follow(m_dm, m_tool, m_card, previous, made);
    }
    if (kassenSichVOn()) {
        TseReceipt t;
        t.company = receipt.firma;
        t.period = receipt.periode;
        t.receiptNumber = receipt.nummer;
        t.net = receipt.gross;
        t.total = receipt.total;
        t.paymentType = receipt.paymentType;
        t.training = receipt.training;
        KassenSichV& tse = germanMode(nullptr); // without a TSE started the receipt is an outage one
        TseReceiptResult logged;
        if (receipt.cancellation) {
            logged = tse.logCancellation(t);
        } else {
            t.table = receipt.table;
            t.tableFullySettled = receipt.allSettled;
            logged = tse.logReceipt(t);
        }
        // The state is shown only through a host stored by runStartChecks. Without one, a failed
        // log shows nothing.
        if (logged.failed() && m_tseHost) m_tseHost->showState(tse.state());
    }
}

// ---- ReceiptFiscalProvider --------------------------------------------------------------------------

FiscalPrintModes FiscalModes::modes() const {
    // rksvCardReady comes from the card as last loaded or set. It is not read again from the
    // settings here.
    FiscalPrintModes m;
    m.rksv = rksvOn();
    m.rksvCardReady = m_card.ready();
    m.kassenSichV = kassenSichVOn();
    return m;
}

// With KassenSichV on, the TSE picture is returned and no RKSV special copies are made. On the
// RKSV path, those copies follow the picture whenever zero-receipt modes are set.
QImage FiscalModes::qrPicture(const ReceiptKey& receipt, const QString& signedCode) {
    Q_UNUSED(receipt);
    const WindowSettings& s = saleWindowSettings();
    // The German road decides when both modes are on: the code is then the TSE's QR text.
    if (kassenSichVOn())
        return TseQr::makePicture(signedCode, s.number(QStringLiteral("tb_qrcode2.Position")),
                                  s.number(QStringLiteral("cb_errorlevel.ItemIndex")));
    QImage picture = RksvQr::makePicture(m_tool, signedCode, s.number(QStringLiteral("tb_qrcode.Position")));
    if (m_zeroModes) RksvSpecialReceiptCopies(*m_zeroModes, m_card, Clock::instance().now());
    return picture;
}

// With KassenSichV on, only the TSE outage code counts, even if RKSV is also on.
bool FiscalModes::signatureDeviceFailed(const QString& signedCode) const {
    if (kassenSichVOn()) return TseOutage::isOutageCode(signedCode);
    return rksvOn() && Rksv::isFailedDeviceJws(signedCode);
}

// Empty while no TSE object has been created.
QString FiscalModes::tseSerialNumber() const {
    return m_tse ? m_tse->state().serialNumber : QString();
}

// ---- CashBookFiscal ---------------------------------------------------------------------------------

void FiscalModes::logManualEntry(const ManualCashLog& entry) {
    // Logged only with KassenSichV on and a TSE object present. The amount goes as its absolute
    // value, and whether it is a deposit is taken from the entry's kind.
    if (!kassenSichVOn() || !m_tse) return;
    m_tse->logCashBookEntry(qAbs(entry.signedAmount), entry.rate, entry.kind == CashEntryKind::Deposit,
                            entry.id);
}
