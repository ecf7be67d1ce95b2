#pragma once
#include "CashBookFiscal.h"
#include "FiscalStep.h"
#include "ReceiptFiscal.h"
#include "RksvChain.h"
#include "SigningTool.h"
#include "dsfinvk/DsfinvkExport.h"
#include "kassensichv/KassenSichV.h"
#include "kassensichv/TTSESwissBit.h"
#include <QTimer>
#include <memory>
#include <optional>

class RksvStartupHost;
class TseStartHost;
class Tdm_datenbank;
struct RksvZeroReceiptModes;

// The fiscal modes of the running till in one object: the sale's fiscal step, the receipt's QR
// picture and the cash book's TSE log. Each call dispatches by the sale window's stored switches,
// read at the call: sw_rksv2017 (Austria: the signing chain of the card) and sw_kassensichv (Germany:
// the TSE). With both off every step does nothing; both on are refused by the booking itself.
//
// Austria: readyForReceipt reads the previous receipt and refuses a register that its closing receipt
// took out of service; recordReceipt, inside the booking's transaction, chains, signs and stores.
// A failed signature device (card not ready, or any fault of the card or tool) stops no sale: the
// receipt is stored with the failed device's JWS, chained and counted, and the first receipt the
// device signs again brings the collective receipt. Every other failure throws: nothing is stored
// half-signed. Germany: orders, receipts and
// cash-book entries are logged in the TSE started at start-up. A TSE that fails stops no sale either:
// readyForReceipt starts a TSE that is not ready again (quietly), and a receipt the TSE cannot log
// is stored and printed as made during a TSE outage.
class FiscalModes : public FiscalStep, public ReceiptFiscalProvider, public CashBookFiscal {
public:
    explicit FiscalModes(Tdm_datenbank& dm);
    ~FiscalModes() override;
    FiscalModes(const FiscalModes&) = delete;
    FiscalModes& operator=(const FiscalModes&) = delete;

    // Installs this object as the fiscal step, the receipt's provider and the cash book's log;
    // uninstall (also done by the destructor) restores the defaults.
    void install();
    void uninstall();
    // The installed object, or nullptr.
    static FiscalModes* installed();

    static bool rksvOn();
    static bool kassenSichVOn();

    // ---- Start (the last step of the start-up sequence) ----
    // The card checks in Austrian mode; when they did not fail and German mode is on, the TSE start,
    // the export folders' defaults and the two TSE timers. Returns false when a check or the TSE start
    // failed (it was shown and audited). tseDriver: a driver to use instead of loading the library.
    bool runStartChecks(RksvStartupHost& rksvHost, TseStartHost& tseHost,
                        std::unique_ptr<TTSESwissBit> tseDriver = nullptr);

    // What the start hosts write into the sale window's settings before saving them: the card fields
    // the checks filled in, and the TSE's drive letter, client id and algorithm.
    static void storeCardSettings(const RksvCardState& card);
    static void storeTseSettings(const TseState& state);

    // ---- Austria ----
    RksvCardState& card() { return m_card; }
    const RksvCardState& card() const { return m_card; }
    // The card as given; its stored fields go into the sale window's settings (not saved to disk).
    void setCard(const RksvCardState& card);
    SigningTool& signingTool() { return m_tool; }
    // While "0 Belege" books a zero receipt: its modes (a start receipt signs as kind Start and
    // leaves the tax adviser's package when printed). nullptr afterwards.
    void setZeroReceiptModes(const RksvZeroReceiptModes* modes) { m_zeroModes = modes; }

    // ---- Germany ----
    // "TSE initialisieren" (also the start checks' TSE start): creates the TSE object with the stored
    // drive letter, client id and algorithm when there is none yet (the driver then loads the library
    // and the TSE clock is set), and runs the start with the stored PIN. True for "TSE OK".
    bool startTse(TseStartHost& host, std::unique_ptr<TTSESwissBit> tseDriver = nullptr);
    KassenSichV* kassenSichV() const { return m_tse.get(); }
    // What the DSFinV-K export of the folder and period takes from the running till: the mode switch,
    // the booking register, the TSE client id and what the TSE start read.
    static DsfinvkExportSettings dsfinvkExportSettings(const QString& folder, const QDate& from,
                                                       const QDate& to, int registerFilter);
    const QTimer& timeUpdateTimer() const { return m_timeUpdate; }
    const QTimer& selfTestTimer() const { return m_selfTest; }

    // ---- FiscalStep ----
    bool logsOrders() const override;
    void logVisitOrders(int tableNumber, const QList<OrderLine>& lines) override;
    void logCancelledOrder(int tableNumber, const OrderLine& negatedLine) override;
    void logMovedOrders(int targetTable, const QList<OrderLine>& lines) override;
    void startTable(int tableNumber) override;
    void resetTable(int tableNumber) override;
    bool readyForReceipt(bool cancellation) override;
    bool signsPaymentType() const override;
    void recordReceipt(const FiscalReceipt& receipt) override;

    // ---- ReceiptFiscalProvider ----
    FiscalPrintModes modes() const override;
    QImage qrPicture(const ReceiptKey& receipt, const QString& signedCode) override;
    bool signatureDeviceFailed(const QString& signedCode) const override;
    QString tseSerialNumber() const override;

    // ---- CashBookFiscal ----
    void logManualEntry(const ManualCashLog& entry) override;

private:
    void loadCardSettings();
    // The German mode's object, made with the stored drive letter, client id and algorithm when there
    // is none yet. fresh tells whether it was made now.
    KassenSichV& germanMode(std::unique_ptr<TTSESwissBit> tseDriver, bool* fresh = nullptr);
    // Before a German receipt: a TSE that is not ready is started again with the stored PIN.
    void recoverTse();
    // Before a start receipt: a new register whose key was the last register's takes a new one,
    // saved with the settings at once. False (shown and audited) when that failed.
    bool keyForNewRegister();

    Tdm_datenbank& m_dm;
    bool m_installed = false;
    // Austria
    SigningTool m_tool;
    RksvCardState m_card;
    std::optional<TVorherigerBeleg> m_previous; // read by readyForReceipt, taken by recordReceipt
    const RksvZeroReceiptModes* m_zeroModes = nullptr;
    // Germany
    std::unique_ptr<KassenSichV> m_tse;
    TseStartHost* m_tseHost = nullptr; // the start checks' host: the till's windows
    QTimer m_timeUpdate;
    QTimer m_selfTest;
};
