/*
 * Builds, signs and stores the fiscal signature of one receipt in the register's chain.
 * signAndStoreReceipt checks the previous receipt, derives the new turnover counter and fills an
 * RksvSignRequest. signReceipt turns that request into the underscore-separated code string, with
 * the AES-encrypted counter and the chaining value over the previous JWS, and runs the signing
 * tool once. When the card is not ready or the tool fails, it builds a failed-device JWS instead.
 * storeSignature then writes the counter, code, JWS and certificate texts onto every row of the
 * receipt, and any throw lets the caller's transaction roll back.
 */
#include "RksvChain.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "RksvMessages.h"
#include "SigningTool.h"
#include "Sql.h"
#include "Tdm_rksv.h"
#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>
#include <cmath>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <optional>

namespace {
// Appends the tool's exit code to a message: ("x", 3) gives "x 3".
QString withCode(const QString& text, int code) {
    return text + QLatin1Char(' ') + QString::number(code);
}

// Standard base64 with padding that decodes to `min`…`max` bytes.
bool isBase64Of(const QString& text, int min, int max) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Besides the decoded size, the text's own length must be a multiple of 4, so padding is
    // required; 8 bytes encode as 12 characters ending in one '='.
    return decoded && (*decoded).size() >= min && (*decoded).size() <= max && text.size() % 4 == 0;
}

// Decodes one base64url segment of a JWS. Empty or padded segments, and any character outside the
// base64url alphabet, give nullopt, so signJws treats them as a bad result.
std::optional<QByteArray> fromBase64Url(const QString& text) {
    if (text.isEmpty() || text.contains(QLatin1Char('='))) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

// Every line ended by CR LF, as the certificate memos are stored.
QString crlfLines(const QString& text) {
    // Lone CR and CR LF are first folded into LF, and one trailing break is dropped so it does not
    // become an extra empty line: "a\nb\n" and "a\r\nb" both give "a\r\nb\r\n". An empty text
    // gives a single "\r\n".
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (normalised.endsWith(QLatin1Char('\n'))) normalised.chop(1);
    QString out;
    for (const QString& line : normalised.split(QLatin1Char('\n')))
        out += line + QStringLiteral("\r\n");
    return out;
}
} // namespace

std::array<double, 4> RksvReceiptAmounts::slotGross() const {
    std::array<double, 4> g{};
    for (int i = 0; i < 4; ++i)
        g[i] = RoundToCents(vat[i]) + net[i];
    return g;
}

namespace Rksv {

QString amountText(double amount) {
    // FiscalAmount's decimal point becomes a comma, so the result does not depend on the system
    // locale.
    return FiscalAmount(amount).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString dateTimeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QString receiptNumberText(int periode, int barverkaufNr) {
    return QString::number(periode) + QLatin1Char('-') + QString::number(barverkaufNr);
}

QString paddedCertSerial(const QString& hex) {
    const QString t = hex.trimmed();
    // Serials of 8 characters or more pass unchanged: "1a2b" gives "00001a2b".
    return t.size() < 8 ? t.rightJustified(8, QLatin1Char('0')) : t;
}

qint64 newTurnoverCounter(qint64 previous, double receiptTotal) {
    // The total becomes whole cents with std::nearbyint, which rounds half to even in the default
    // rounding mode. A previous counter of 1000 and a total of 12.50 give 1000 + 1250 = 2250. A
    // negative total lowers the counter.
    return previous + static_cast<qint64>(std::nearbyint(RoundToCents(receiptTotal) * 100.0));
}

bool isChainable(const TVorherigerBeleg& previous) {
    const QString s = previous.JWSString.trimmed();
    // The text "A" counts as not signed; it is the same text RksvCardState holds before a card is
    // read. A missing row or a blank JWSString also blocks chaining.
    return previous.found && !s.isEmpty() && s != QLatin1String("A");
}

bool isFailedDeviceJws(const QString& jws) {
    // Only the third dot-separated part is compared, so the header and payload play no part.
    const QStringList parts = jws.trimmed().split(QLatin1Char('.'));
    return parts.size() == 3 && parts[2] == kFailedDeviceSignature;
}

QString chainValueOf(const QString& text) {
    // SHA-256 gives 32 bytes; the first 8 in base64 are 12 characters, the same shape chainValue
    // accepts from the tool.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).left(8).toBase64());
}

void checkKassenId(const QString& kassenId) {
    // The id is trimmed first, so surrounding blanks pass; only blanks or underscores inside it
    // are rejected.
    const QString id = kassenId.trimmed();
    if (id.isEmpty()) throw ETestException(RksvText::kassenIdMissing);
    if (id.contains(QLatin1Char(' ')) || id.contains(QLatin1Char('_')))
        throw ETestException(RksvText::kassenIdInvalid);
}

QString encryptTurnoverCounter(const QString& key, qint64 counter, const QString& kassenId,
                               const QString& receiptNumber) {
    // The key and the counter never leave the till: no outside program sees them on its command
    // line or in its environment.
    auto raw =
        QByteArray::fromBase64Encoding(key.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Overwrites the decoded key bytes on every exit path that follows, including the failure
    // paths.
    const auto wipe = [&raw] {
        if (raw) OPENSSL_cleanse(raw.decoded.data(), static_cast<size_t>(raw.decoded.size()));
    };
    // AES-256 needs exactly 32 key bytes. Bad base64 and any other length throw before the cipher
    // is touched.
    if (!raw || raw.decoded.size() != 32) {
        wipe();
        throw ETestException(RksvText::aesFailure +
                             QStringLiteral(": der AES-Schlüssel der Kasse ist ungültig"));
    }
    // RKSV: AES-256 in ICM (counter) mode; the first counter block is the first 16 bytes of
    // SHA-256(Kassen-ID + receipt number); the plain text is the counter as 8 bytes big-endian
    // two's complement.
    const QByteArray iv =
        QCryptographicHash::hash((kassenId + receiptNumber).toUtf8(), QCryptographicHash::Sha256).left(16);
    // Fills big-endian from the last byte: counter 258 gives 00 00 00 00 00 00 01 02. A negative
    // counter keeps its two's-complement bits through the unsigned cast.
    unsigned char plain[kTurnoverBytes];
    auto value = static_cast<quint64>(counter);
    for (int i = kTurnoverBytes - 1; i >= 0; --i, value >>= 8)
        plain[i] = static_cast<unsigned char>(value & 0xff);
    // The 16 spare bytes leave room for a final block, but counter mode writes exactly 8 bytes, as
    // the last test of ok demands.
    unsigned char cipher[kTurnoverBytes + 16];
    int written = 0, tail = 0;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
    // Every OpenSSL step must succeed, and together they must write 8 bytes; a null context or any
    // failing step leaves ok false.
    const bool ok = ctx &&
                    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr,
                                       reinterpret_cast<const unsigned char*>(raw.decoded.constData()),
                                       reinterpret_cast<const unsigned char*>(iv.constData())) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), cipher, &written, plain, kTurnoverBytes) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), cipher + written, &tail) == 1 &&
                    written + tail == kTurnoverBytes;
    // The key and the plain counter are wiped before either the throw or the return.
    wipe();
    OPENSSL_cleanse(plain, sizeof plain);
    if (!ok) throw ETestException(RksvText::aesFailure + QStringLiteral(": AES-256 nicht verfügbar"));
    // Only the 8 cipher bytes are encoded, giving 12 base64 characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(cipher), kTurnoverBytes).toBase64());
}

QString chainValue(const SigningTool& tool, const QString& text) {
    // The text to chain goes to the tool as an argument, and runForFile reads the answer from the
    // named exchange file.
    const auto r = tool.runForFile({QStringLiteral("--hash_sig_voriger_beleg"), text},
                                   QStringLiteral("ATrustVorigerBeleg.txt"));
    if (r.exitCode != 0) throw ETestException(withCode(RksvText::chainFailure, r.exitCode));
    const QString value = SigningTool::requireFirstLine(r, RksvText::chainFailure);
    // The answer must be padded base64 of exactly 8 bytes, the shape chainValueOf produces;
    // anything else is reported through SigningTool::invalidFile.
    if (!isBase64Of(value, 8, 8)) SigningTool::invalidFile(r, RksvText::chainFailure);
    return value;
}

QString signJws(const SigningTool& tool, const QString& code) {
    const auto r = tool.runForFile({QStringLiteral("--signjws"), code}, QStringLiteral("ATrustSignJWS.txt"));
    // Exit codes 1 and 2 get their own messages; any other non-zero code is shown with its number.
    if (r.exitCode == 1) throw ETestException(RksvText::signNotInitialised);
    if (r.exitCode == 2) throw ETestException(RksvText::signFailure);
    if (r.exitCode != 0) throw ETestException(RksvText::signFailureCode + QString::number(r.exitCode));
    const QString jws = SigningTool::requireFirstLine(r, RksvText::signFailure);
    // Only a JWS over exactly this code, with the ES256 header and a 64-byte signature, is taken.
    const QStringList parts = jws.split(QLatin1Char('.'));
    // The parts are decoded only when there are exactly three of them.
    const auto payload = parts.size() == 3 ? fromBase64Url(parts[1]) : std::nullopt;
    const auto signature = parts.size() == 3 ? fromBase64Url(parts[2]) : std::nullopt;
    // The payload must decode to exactly the UTF-8 bytes of the code that was sent, so a JWS over
    // any other text is rejected.
    if (parts.size() != 3 || parts[0] != kJwsHeader || !payload || *payload != code.toUtf8() || !signature ||
        signature->size() != 64)
        SigningTool::invalidFile(r, RksvText::signFailure);
    return jws;
}

TSignJWS signReceipt(const SigningTool& tool, const RksvSignRequest& q) {
    TSignJWS result;
    const QString kassenId = q.kassenId.trimmed();
    // This check runs before the try below, so an unusable Kassen-ID stops the receipt instead of
    // producing a failed-device receipt.
    checkKassenId(kassenId);
    const QString key = q.userKey.trimmed();
    const QString receiptNumber = q.receiptNumber.trimmed();

    const QString serial = paddedCertSerial(q.certSerialHex);
    // The fields come in this order: prefix with ZDA, Kassen-ID, receipt number, booking time, the
    // four slot gross amounts, the special rate, the turnover field, the certificate serial and,
    // last, the chaining value.
    QString code = QStringLiteral("_R1-") + q.zda.trimmed() + QLatin1Char('_') + kassenId + QLatin1Char('_') +
                   receiptNumber + QLatin1Char('_') + dateTimeText(q.bookingTime);
    for (double gross : q.slotGross)
        code += QLatin1Char('_') + amountText(gross);
    code += QLatin1Char('_') + amountText(0); // special rate: never used

    // Cancellation and training receipts use fixed turnover texts, so only the other kinds need a
    // usable AES key. A failure of that key also throws outside the try.
    if (q.kind == RksvReceiptKind::Cancellation) {
        code += QLatin1Char('_') + kCancellationTurnover;
    } else if (q.kind == RksvReceiptKind::Training) {
        code += QLatin1Char('_') + kTrainingTurnover;
    } else {
        code += QLatin1Char('_') + encryptTurnoverCounter(key, q.counter, kassenId, receiptNumber);
    }
    code += QLatin1Char('_') + serial;
    // A start receipt chains over the Kassen-ID itself; every other receipt chains over the
    // previous receipt's JWS.
    const QString chained = q.kind == RksvReceiptKind::Start ? kassenId : q.previousJws.trimmed();

    if (q.cardReady) {
        try {
            // The chaining value is plain SHA-256 of public data: the till computes it, so a
            // receipt needs a single run of the tool, for the signature.
            const QString signedCode = code + QLatin1Char('_') + chainValueOf(chained);
            // signedCode is local, so on failure code still lacks its chaining value, which is
            // appended once below.
            result.JWS = signJws(tool, signedCode);
            result.code = signedCode;
            result.ok = true;
            return result;
        } catch (const ETestException& e) {
            result.failure = e.message(); // the device failed: the receipt is made all the same
        }
    } else {
        // When the reader is not ready, the tool is not run at all.
        result.failure = RksvText::readerNotReady;
    }
    // The failed-device JWS keeps the three-part form: the header, the code in unpadded base64url,
    // and the failed-device signature text that isFailedDeviceJws looks for.
    code += QLatin1Char('_') + chainValueOf(chained);
    result.JWS = kJwsHeader + QLatin1Char('.') +
                 QString::fromLatin1(
                     code.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
                 QLatin1Char('.') + kFailedDeviceSignature;
    result.code = code;
    // ok stays true because a failed-device receipt still counts as made; callers use deviceFailed
    // to decide whether that is allowed.
    result.deviceFailed = true;
    result.ok = true;
    return result;
}

RksvReceiptAmounts readReceiptAmounts(const QSqlDatabase& db, const RksvReceiptRef& receipt) {
    QSqlQuery q = Sql::run(
        db, Tdm_rksv::qry_BelegBetraege,
        {{":pfirma", receipt.firma}, {":pperiode", receipt.periode}, {":pbarverkauf", receipt.barverkaufNr}});
    // Only the first row is read, since the receipt-level amounts are stored on each of its rows.
    if (!q.next())
        throw ETestException(QStringLiteral("keine Daten für Barverkauf gefunden: ") +
                             receiptNumberText(receipt.periode, receipt.barverkaufNr));
    RksvReceiptAmounts a;
    a.total = q.value(0).toDouble(); // NULL reads as 0
    for (int i = 0; i < 4; ++i) {
        // Columns 1 to 4 hold the VAT of slots A to D, and columns 5 to 8 hold their net amounts.
        a.vat[i] = q.value(1 + i).toDouble();
        a.net[i] = q.value(5 + i).toDouble();
    }
    return a;
}

void storeSignature(const QSqlDatabase& db, const RksvReceiptRef& receipt, qint64 counter,
                    const QString& code, const QString& jws, const QString& authoritiesText,
                    const QString& certificateText) {
    // The certificate and authorities texts are normalised to CR LF before they are bound.
    QSqlQuery q = Sql::run(db, Tdm_rksv::qry_BarverkaufGastro_RKSVUpdaten,
                           {{":pSignaturzertifikat", crlfLines(certificateText)},
                            {":pZertifizierungsstellen", crlfLines(authoritiesText)},
                            {":pJWSString", code},
                            {":pUmsatzzaehler", counter},
                            {":pJWSSignatur", jws},
                            {":pfirma", receipt.firma},
                            {":pperiode", receipt.periode},
                            {":pbarverkauf", receipt.barverkaufNr}});
    // A signature that lands on no row would leave the receipt unsigned.
    if (q.numRowsAffected() < 1)
        throw ETestException(QStringLiteral("Signatur nicht gespeichert: kein Beleg ") +
                             receiptNumberText(receipt.periode, receipt.barverkaufNr));
}

RksvSignature signAndStoreReceipt(const QSqlDatabase& db, const SigningTool& tool, const RksvCardState& card,
                                  const TVorherigerBeleg& previous, const RksvReceiptRef& receipt,
                                  RksvReceiptKind kind, const QDateTime& bookingTime,
                                  const RksvReceiptAmounts& amounts, bool mustBeSigned) {
    // Only a start receipt may begin without a chainable previous receipt. Every other kind throws
    // here, before any signing.
    if (kind != RksvReceiptKind::Start && !isChainable(previous))
        throw ETestException(RksvText::noPreviousReceipt);

    RksvSignRequest request;
    request.cardReady = card.ready();
    request.userKey = card.userKey;
    request.kind = kind;
    // The chain uses the previous receipt's JWSSignatur, while isChainable checked its JWSString.
    request.previousJws = previous.JWSSignatur;
    request.certSerialHex = card.certSerialHex;
    // Training sells nothing: the counter stays as the previous receipt left it.
    request.counter = kind == RksvReceiptKind::Training
                          ? previous.Umsatzzaehler
                          : newTurnoverCounter(previous.Umsatzzaehler, amounts.total);
    // The amounts are used as passed in; for a cancellation they come from readReceiptAmounts.
    request.slotGross = amounts.slotGross();
    request.bookingTime = bookingTime;
    request.receiptNumber = receiptNumberText(receipt.periode, receipt.barverkaufNr);
    request.kassenId = card.kassenId;
    request.zda = card.zda;

    const TSignJWS signature = signReceipt(tool, request);
    if (!signature.ok) throw ETestException(RksvText::signingFailed);
    // A failed device is refused for a start receipt and whenever mustBeSigned is set, and the
    // device's reason is appended to the message.
    if (signature.deviceFailed && (kind == RksvReceiptKind::Start || mustBeSigned))
        throw ETestException(RksvText::mustBeSigned + signature.failure);

    // A receipt of a failed device belongs to the certificate of the card in use: the one read at
    // this start, else the chain's (the card did not answer at all since the start).
    const QString read = card.certificateText.trimmed();
    // The same "A" text as in isChainable marks a card certificate that was not read.
    const bool cardRead = !read.isEmpty() && read != QLatin1String("A");
    storeSignature(db, receipt, request.counter, signature.code, signature.JWS,
                   cardRead ? card.authoritiesText : previous.Zertifizierungsstellen,
                   cardRead ? card.certificateText : previous.Signaturzertifikat);
    // The returned counter is the one stored, which is unchanged for a training receipt.
    return {request.counter, signature.code, signature.JWS, signature.deviceFailed, signature.failure};
}

RksvSignature signAndStoreCancellation(const QSqlDatabase& db, const SigningTool& tool,
                                       const RksvCardState& card, const TVorherigerBeleg& previous,
                                       const RksvReceiptRef& counterReceipt,
                                       const QDateTime& cancellationTime, bool training) {
    // The amounts are read from the counter-receipt's own rows, so those rows must already be
    // inserted. mustBeSigned keeps its default of false.
    return signAndStoreReceipt(db, tool, card, previous, counterReceipt,
                               training ? RksvReceiptKind::Training : RksvReceiptKind::Cancellation,
                               cancellationTime, readReceiptAmounts(db, counterReceipt));
}

} // namespace Rksv
