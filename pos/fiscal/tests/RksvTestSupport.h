// Fixtures of the Austrian-mode tests: a program folder with the built signing tool and a card of
// its own, a fixed clock, receipt rows, and checks done with OpenSSL directly (never with the
// tool's code), so a receipt is verified the way a tax auditor's software would.
#pragma once
#include "Errors.h"
#include "RksvCardChecks.h"
#include "RksvChain.h"
#include "SigningTool.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace RksvTest {

// OpenSSL checks
QByteArray sha256(const QByteArray& data);
// base64 of the first 8 bytes of SHA-256 over text.
QString expectedChainValue(const QString& text);
// The counter inside an encrypted turnover field: AES-256-CTR with the register's key and the IV
// SHA-256(Kassen-ID + receipt number)[0..16), read as a big-endian two's-complement number.
std::optional<qint64> decryptCounter(const QString& base64Key, const QString& kassenId,
                                     const QString& receiptNumber, const QString& encrypted);
// The JWS's ES256 signature checked with the public key of the certificate (base64 DER, line
// breaks allowed).
bool verifyJws(const QString& jws, const QString& certificateBase64);
// The payload of a compact JWS, decoded.
QString jwsPayload(const QString& jws);
// The printed QR code's text: the code, "_" and the signature in standard base64.
QString qrTextOf(const QString& jws);

// One stored receipt row (the receipt-level values repeat on each row).
struct Row {
    int id = 0;
    int barverkaufNr = 0;
    int periode = 20240301;
    int kassa = 1;
    QDateTime erfassung;
    double total = 0;
    std::array<double, 4> vat{};
    std::array<double, 4> net{};
    int zahlungsart = 0;
    QString artikel = QStringLiteral("1");
    QString hinweis;
    QString jwsString = QStringLiteral("A"); // fiscal columns as booked while the mode was off
};

// A till in Austrian mode: temporary program folder with the delivered database, the built
// signing tool as ATrustRegistrierkasseExe, a signature card in a folder of its own, a fixed clock
// and a scripted prompter.
class Till {
public:
    Till();
    ~Till();
    TempProgramFolder& folder() { return *m_folder; }
    Tdm_datenbank& dm() { return *m_dm; }
    QSqlDatabase db() { return m_dm->db(); }
    SigningTool& tool() { return m_tool; }
    ScriptedPrompter& prompter() { return *m_prompter; }
    FixedClock& clock() { return m_clock->clock(); }

    // Uses another card folder from now on (a second card); empty: the first card again.
    void useCard(const QString& name);
    QString cardFolder() const { return m_cardFolder; }
    // Simulated faults of the tool ("signjws=1"); empty string: none.
    static void setFaults(const QString& faults);

    // The card read by the start-up checks (they must succeed), with Kassen-ID "KASSE-1".
    RksvCardState readyCard(const QString& kassenId = QStringLiteral("KASSE-1"));

    void insertRow(const Row& row);
    // Inserts one row per amount set and returns its reference.
    RksvReceiptRef insertReceipt(int nr, const QDateTime& at, double total, std::array<double, 4> vat,
                                 std::array<double, 4> net, int rows = 1, int zahlungsart = 0, int kassa = 1);
    int nextId();
    // Column values of every row of a receipt.
    QList<QVariantMap> rowsOf(const RksvReceiptRef& receipt);

    // Books a receipt the way booking does: reads the previous receipt, inserts the rows, signs.
    RksvSignature bookSigned(const RksvCardState& card, int nr, double total, std::array<double, 4> vat,
                             std::array<double, 4> net, RksvReceiptKind kind = RksvReceiptKind::Normal,
                             int rows = 1);

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<Tdm_datenbank> m_dm;
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    QTemporaryDir m_cards;
    QString m_cardFolder;
    SigningTool m_tool;
};

// A start-up host that records what it was asked to show.
struct RecordingStartupHost : RksvStartupHost {
    QList<bool> notice;
    QList<RksvCardState> shown;
    int saved = 0;
    void showReadingNotice(bool visible) override { notice << visible; }
    void showCardState(const RksvCardState& card) override { shown << card; }
    void saveCardSettings(const RksvCardState&) override { ++saved; }
};

} // namespace RksvTest
