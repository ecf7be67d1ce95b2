#pragma once
#include "Records.h"
#include "RksvMessages.h"
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <array>

class SigningTool;

// Receipt kinds of the signing chain. The zero-amount month, year, closing and re-commissioning
// receipts sign as Normal. A training receipt carries its amounts, "TRA" in place of the encrypted
// counter, and leaves the counter as it was.
enum class RksvReceiptKind { Normal = 0, Start = 1, Cancellation = 2, Training = 3 };

// The previous receipt of the chain: the newest row of BarverkaeufeGastro, as
// Tdm_datenbank::ReadPreviousReceiptSignature reads it.
using TVorherigerBeleg = PreviousReceiptSignature;

// Result of signing one receipt.
struct TSignJWS {
    bool ok = false;
    QString JWS;               // compact JWS as stored in JWSSignatur
    QString code;              // the signed code string, stored in JWSString
    bool deviceFailed = false; // the JWS is the one of a failed signature device
    QString failure;           // why the device did not sign
};

// The signing card as the sale window holds it: the card-reader state (lbl_kartenleseratrust), the
// stored card fields and the texts read fresh at every start.
struct RksvCardState {
    int readerState = 0; // 0 not ready, 1 ready
    QString readerCaption = RksvText::readerWaiting;
    // stored settings of the sale window
    QString kassenId;      // ed_kassenID
    QString userKey;       // ed_benutzerschluessel: the register's AES key
    QString certSerial;    // ed_zertifikatseriennummer
    QString certSerialHex; // ed_zertifikatseriennummerhex
    QString zda;           // ed_zda
    // read at every start
    QString certificateText = QStringLiteral("A"); // me_Signaturzertifikat
    QString authoritiesText = QStringLiteral("A"); // me_Zertifizierungsstellen
    QString validityText;                          // me_kartengueltigkeit
    QString validityShown;                         // lbl_kartengueltigkeit: day.month.year
    int validityDay = 0;                           // its tag
    bool ready() const { return readerState == 1; }
};

// Everything one signature needs (all texts are trimmed before use).
struct RksvSignRequest {
    bool cardReady = false;
    QString userKey;
    RksvReceiptKind kind = RksvReceiptKind::Normal;
    QString previousJws; // JWSSignatur of the previous receipt (unused for a start receipt)
    QString certSerialHex;
    qint64 counter = 0;                // turnover counter after this receipt, in cents
    std::array<double, 4> slotGross{}; // gross amounts of VAT slots A to D
    QDateTime bookingTime;             // as stored in Erfassung
    QString receiptNumber;             // period "-" receipt number
    QString kassenId;
    QString zda;
};

// Receipt-level amounts as stored on every row of a receipt.
struct RksvReceiptAmounts {
    double total = 0;            // BarBetrag
    std::array<double, 4> vat{}; // MWSTABetrag … MWSTDBetrag
    std::array<double, 4> net{}; // NettoABetrag … NettoDBetrag
    // Per slot: its VAT rounded to cents plus its net amount.
    std::array<double, 4> slotGross() const;
};

// Which receipt: Firma, Periode_bv, Barverkauf_nr.
struct RksvReceiptRef {
    int firma = 1;
    int periode = 0;
    int barverkaufNr = 0;
};

// What was stored on every row of the receipt.
struct RksvSignature {
    qint64 counter = 0;
    QString code;
    QString jws;
    bool deviceFailed = false; // made by a failed signature device
    QString failure;           // why the device did not sign
};

namespace Rksv {
// The header of every JWS ({"alg":"ES256"} in base64url) and the signature text of a failed
// signature device ("Sicherheitseinrichtung ausgefallen" in base64url).
inline const QString kJwsHeader = QStringLiteral("eyJhbGciOiJFUzI1NiJ9");
inline const QString kFailedDeviceSignature =
    QStringLiteral("U2ljaGVyaGVpdHNlaW5yaWNodHVuZyBhdXNnZWZhbGxlbg");
// The turnover field of a cancellation ("STO" in base64) and of a training receipt ("TRA").
inline const QString kCancellationTurnover = QStringLiteral("U1RP");
inline const QString kTrainingTurnover = QStringLiteral("VFJB");

// "0.00;-0.00" with a comma, whatever the system's locale: 12.5 → "12,50", 0 → "0,00".
QString amountText(double amount);
// "YYYY-MM-DDTHH:MM:SS", local time without zone.
QString dateTimeText(const QDateTime& time);
// "20120101-15"
QString receiptNumberText(int periode, int barverkaufNr);
// Trimmed; shorter than 8 characters: zeros on the left up to 8.
QString paddedCertSerial(const QString& hex);
// previous + the receipt total rounded to cents, in whole cents (both roundings half to even).
qint64 newTurnoverCounter(qint64 previous, double receiptTotal);
// The previous receipt can be chained to: it exists and is signed.
bool isChainable(const TVorherigerBeleg& previous);
// The JWS of a receipt made by a failed signature device.
bool isFailedDeviceJws(const QString& jws);
// The chaining value RKSV defines: base64 of the first 8 bytes of SHA-256 over the text. The till
// chains every receipt with it; the tool is needed for the signature alone.
QString chainValueOf(const QString& text);
// Throws ETestException with the Kassen-ID message when the id is empty or holds a blank or an
// underscore (the code string separates its fields with underscores).
void checkKassenId(const QString& kassenId);

// The encrypted counter carries 8 bytes.
inline constexpr int kTurnoverBytes = 8;
// The turnover field of a receipt: the counter encrypted with the register's AES key (base64 of 32
// bytes) as RKSV defines it, in base64. Computed here, never by an outside program, so neither the
// key nor the counter appears on a command line. Throws ETestException "Fehler bei aes_encrypt: …"
// when the key is unusable.
QString encryptTurnoverCounter(const QString& key, qint64 counter, const QString& kassenId,
                               const QString& receiptNumber);

// One call of the tool each; failures throw ETestException with the tool contract's texts.
// A receipt is chained with chainValueOf; the tool's chaining value is its answer to compare with.
QString chainValue(const SigningTool& tool, const QString& text);
QString signJws(const SigningTool& tool, const QString& code);

// Builds the code string with the encrypted counter and the chaining value, and signs it with the
// card (one run of the tool). When the card is not ready, or signing fails in any way (exit code,
// missing or bad result, a tool that hangs or cannot start), the receipt is made as one of a failed
// signature device: the JWS of a failed device, deviceFailed set and the cause in failure.
// Throws only for what no device can mend (a Kassen-ID or AES key that cannot be used).
TSignJWS signReceipt(const SigningTool& tool, const RksvSignRequest& request);

// Reads the amounts of a stored receipt (from its first row); throws when it has no rows.
RksvReceiptAmounts readReceiptAmounts(const QSqlDatabase& db, const RksvReceiptRef& receipt);
// Sets the fiscal columns on every row of the receipt. The two texts are stored with every line
// ended by CR LF.
void storeSignature(const QSqlDatabase& db, const RksvReceiptRef& receipt, qint64 counter,
                    const QString& code, const QString& jws, const QString& authoritiesText,
                    const QString& certificateText);

// After the receipt's rows are inserted, inside the booking's or cancellation's transaction:
// checks the chain (unless a start receipt), signs with the card's state and stores the result on
// every row of the receipt. previous is what ReadPreviousReceiptSignature gave at the start of the
// booking, before the receipt's rows were written. A failed signature device does not stop the
// receipt: it is stored with the failed device's JWS, chained and counted, under the certificate of
// the card (or of the chain, when the card was not read at this start). A start receipt, and a
// receipt the caller says must be signed (the year receipt, the collective receipt), throws then.
// Any other failure throws, so the caller rolls back and nothing half-signed is stored.
RksvSignature signAndStoreReceipt(const QSqlDatabase& db, const SigningTool& tool, const RksvCardState& card,
                                  const TVorherigerBeleg& previous, const RksvReceiptRef& receipt,
                                  RksvReceiptKind kind, const QDateTime& bookingTime,
                                  const RksvReceiptAmounts& amounts, bool mustBeSigned = false);

// A counter-receipt (cancellation), after its rows are inserted: signed from the amounts stored on
// its rows (negated), with receipt kind Cancellation and the cancellation's time. The same for a
// receipt of the open day and one of a past closing: a counter-receipt in a closed period is still
// a receipt of the register and must be in the chain. The counter-receipt of a training receipt is
// a training receipt itself (kind Training): it never lowers the counter.
RksvSignature signAndStoreCancellation(const QSqlDatabase& db, const SigningTool& tool,
                                       const RksvCardState& card, const TVorherigerBeleg& previous,
                                       const RksvReceiptRef& counterReceipt,
                                       const QDateTime& cancellationTime, bool training = false);
} // namespace Rksv
