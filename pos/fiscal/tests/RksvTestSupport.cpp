/*
 * Test helpers that check RKSV receipts with OpenSSL alone and drive a till fixture. The free
 * functions take the strings a receipt carries (compact JWS, certificate, encrypted counter) and
 * recompute or verify them. Till builds the program folder, database, linked signing tool and card
 * environment in its constructor. bookSigned then runs previous signature, rows, amounts read
 * back, signing and commit in that order. The card folder and fault switches reach the tool only
 * through environment variables, which the destructor clears.
 */
#include "RksvTestSupport.h"
#include "Sql.h"
#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

namespace RksvTest {

// One-shot SHA-256; the result is the 32 raw digest bytes.
QByteArray sha256(const QByteArray& data) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()), md);
    return QByteArray(reinterpret_cast<const char*>(md), SHA256_DIGEST_LENGTH);
}

// Example: any text gives a 32-byte digest, of which the first 8 bytes are kept; base64 turns 8
// bytes into 12 characters, the last one '=' padding.
QString expectedChainValue(const QString& text) {
    return QString::fromLatin1(sha256(text.toUtf8()).left(8).toBase64());
}

std::optional<qint64> decryptCounter(const QString& base64Key, const QString& kassenId,
                                     const QString& receiptNumber, const QString& encrypted) {
    const QByteArray key = QByteArray::fromBase64(base64Key.toLatin1());
    const QByteArray data = QByteArray::fromBase64(encrypted.toLatin1());
    // AES-256 needs exactly 32 key bytes; the field is limited to one 16-byte block, the size of
    // the IV that serves as the CTR start.
    if (key.size() != 32 || data.isEmpty() || data.size() > 16) return std::nullopt;
    const QByteArray iv = sha256((kassenId + receiptNumber).toUtf8()).left(16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // CTR output is as long as its input, at most 16 bytes here, so 32 bytes leave room.
    unsigned char plain[32];
    int len = 0;
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) == 1 &&
        EVP_DecryptUpdate(ctx, plain, &len, reinterpret_cast<const unsigned char*>(data.constData()),
                          static_cast<int>(data.size())) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // A short output counts as failure too, so the number below is built from exactly the field's
    // bytes.
    if (!ok || len != data.size()) return std::nullopt;
    // Starting at -1 when the top bit is set fills the upper bytes with ones. Example: the single
    // byte FF gives -1; the bytes 01 2C give 1, then 300.
    qint64 value = (plain[0] & 0x80) ? -1 : 0; // two's complement: sign-extend
    for (int i = 0; i < len; ++i)
        value = static_cast<qint64>((static_cast<quint64>(value) << 8) | plain[i]);
    return value;
}

namespace {
// With AbortOnBase64DecodingErrors a stray character yields nullopt rather than a partly decoded
// array, so callers can tell bad input from empty input.
std::optional<QByteArray> base64Url(const QString& text) {
    const auto r = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return *r;
}
} // namespace

// Returns false on any malformed part instead of throwing; only a valid ES256 signature over
// "header.payload" by the certificate's key gives true.
bool verifyJws(const QString& jws, const QString& certificateBase64) {
    const QStringList parts = jws.split(QLatin1Char('.'));
    if (parts.size() != 3) return false;
    const auto signature = base64Url(parts[2]);
    // A JWS carries ES256 signatures as the raw 32-byte r and 32-byte s back to back, 64 bytes in
    // all.
    if (!signature || signature->size() != 64) return false;
    QString certText = certificateBase64;
    certText.remove(QLatin1Char('\r'));
    certText.remove(QLatin1Char('\n'));
    const QByteArray der = QByteArray::fromBase64(certText.toLatin1());
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    X509* cert = d2i_X509(nullptr, &p, der.size());
    // A certificate that does not parse ends the check here, before anything else is allocated.
    if (!cert) return false;
    // The get0 key belongs to the certificate and is not freed separately; X509_free below
    // releases it.
    EVP_PKEY* key = X509_get0_pubkey(cert);

    ECDSA_SIG* sig = ECDSA_SIG_new();
    const auto* raw = reinterpret_cast<const unsigned char*>(signature->constData());
    // OpenSSL verifies DER-encoded ECDSA signatures, so r and s are wrapped in an ECDSA_SIG and
    // encoded; set0 hands both numbers to sig, which frees them.
    ECDSA_SIG_set0(sig, BN_bin2bn(raw, 32, nullptr), BN_bin2bn(raw + 32, 32, nullptr));
    unsigned char* sigDer = nullptr;
    const int sigLen = i2d_ECDSA_SIG(sig, &sigDer);

    // The signing input is the first two parts exactly as they appear in the string, not
    // re-encoded.
    const QByteArray input = (parts[0] + QLatin1Char('.') + parts[1]).toLatin1();
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // Each step must succeed in turn; ok is computed before the cleanup, so every handle is
    // released whatever the outcome.
    const bool ok = key && sigLen > 0 && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(md, sigDer, static_cast<size_t>(sigLen),
                                     reinterpret_cast<const unsigned char*>(input.constData()),
                                     static_cast<size_t>(input.size())) == 1;
    EVP_MD_CTX_free(md);
    OPENSSL_free(sigDer);
    ECDSA_SIG_free(sig);
    X509_free(cert);
    return ok;
}

QString jwsPayload(const QString& jws) {
    // Takes the middle part; on a decoding error the result is a null QString.
    const auto payload = base64Url(jws.section(QLatin1Char('.'), 1, 1));
    return payload ? QString::fromUtf8(*payload) : QString();
}

QString qrTextOf(const QString& jws) {
    // The signature is decoded from base64url and encoded again as standard base64; if it does not
    // decode, the text ends with "_" and nothing after it.
    const auto signature = base64Url(jws.section(QLatin1Char('.'), 2, 2));
    return jwsPayload(jws) + QLatin1Char('_') +
           QString::fromLatin1(signature.value_or(QByteArray()).toBase64());
}

// Order matters: the folder must exist before the database opens in it and before the tool link is
// made. The clock is fixed at 1 March 2024, 12:30, to match the period 20240301 that insertReceipt
// returns.
Till::Till() {
    m_folder = std::make_unique<TempProgramFolder>(false);
    m_clock = std::make_unique<ScopedClock>(QDateTime(QDate(2024, 3, 1), QTime(12, 30, 0)));
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_dm = std::make_unique<Tdm_datenbank>();
    m_dm->openMain(m_folder->file(QStringLiteral("ZanqVelmora.mdb")));
    QFile::link(QStringLiteral(ZV_SIGNING_TOOL), m_folder->file(QStringLiteral("ATrustRegistrierkasseExe")));
    m_tool = SigningTool(); // the program folder is set now
    // An empty name selects the card folder "karte" and an empty fault string switches faults off,
    // so every Till starts alike.
    useCard(QString());
    setFaults(QString());
}

// Clears both variables so a later test does not inherit this till's card or faults.
Till::~Till() {
    qunsetenv("ZANQVELMORA_SIGNATURE_CARD");
    qunsetenv("ZANQVELMORA_CARD_FAULTS");
}

void Till::useCard(const QString& name) {
    // The folder lies inside m_cards and is not created here; the environment variable is how the
    // separately started tool finds it.
    m_cardFolder = m_cards.filePath(name.isEmpty() ? QStringLiteral("karte") : name);
    qputenv("ZANQVELMORA_SIGNATURE_CARD", QFile::encodeName(m_cardFolder));
}

void Till::setFaults(const QString& faults) {
    qputenv("ZANQVELMORA_CARD_FAULTS", faults.toUtf8());
}

RksvCardState Till::readyCard(const QString& kassenId) {
    RksvCardState card;
    card.kassenId = kassenId;
    RecordingStartupHost host;
    // Aborts the whole test run when the checks end in any state but Ready, printing the
    // prompter's messages joined by '|'.
    if (RunRksvCardChecks(true, card, m_tool, host, *m_dm) != RksvStartResult::Ready)
        qFatal("the signature card of the test is not ready: %s", qPrintable(m_prompter->shown().join('|')));
    return card;
}

int Till::nextId() {
    return m_dm->NextReceiptLineId();
}

// Firma is always 1, Menge 1 and Status 0. The signature, certificate and certification-authority
// columns start as 'A' until a signature is stored over them.
void Till::insertRow(const Row& r) {
    Sql::run(
        db(),
        QStringLiteral(
            "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Kassa, Periode_bv, "
            "Barverkauf_nr, "
            "Erfassung, Artikel, Hinweis, Menge, Status, BarBetrag, Zahlungsart, "
            "MWSTABetrag, MWSTBBetrag, MWSTCBetrag, MWSTDBetrag, NettoABetrag, NettoBBetrag, NettoCBetrag, "
            "NettoDBetrag, JWSString, JWSSignatur, Signaturzertifikat, Zertifizierungsstellen) values "
            "(:pid, 1, :pkassa, :pperiode, :pnr, :perfassung, :partikel, :phinweis, 1, 0, :pbetrag, "
            ":pzahlungsart, "
            ":pva, :pvb, :pvc, :pvd, :pna, :pnb, :pnc, :pnd, :pjws, 'A', 'A', 'A')"),
        {{":pid", r.id},
         {":pkassa", r.kassa},
         {":pperiode", r.periode},
         {":pnr", r.barverkaufNr},
         {":perfassung", r.erfassung},
         {":partikel", r.artikel},
         {":phinweis", r.hinweis},
         {":pbetrag", r.total},
         {":pzahlungsart", r.zahlungsart},
         {":pva", r.vat[0]},
         {":pvb", r.vat[1]},
         {":pvc", r.vat[2]},
         {":pvd", r.vat[3]},
         {":pna", r.net[0]},
         {":pnb", r.net[1]},
         {":pnc", r.net[2]},
         {":pnd", r.net[3]},
         {":pjws", r.jwsString}});
}

// Every row carries the same receipt-level amounts, which is what qry_BelegBetraege relies on. The
// returned reference is fixed to Firma 1 and period 20240301, matching the Row defaults. With rows
// 0 nothing is inserted, but the reference is still returned.
RksvReceiptRef Till::insertReceipt(int nr, const QDateTime& at, double total, std::array<double, 4> vat,
                                   std::array<double, 4> net, int rows, int zahlungsart, int kassa) {
    for (int i = 0; i < rows; ++i) {
        Row r;
        r.id = nextId();
        r.barverkaufNr = nr;
        r.erfassung = at;
        r.total = total;
        r.vat = vat;
        r.net = net;
        r.zahlungsart = zahlungsart;
        r.kassa = kassa;
        insertRow(r);
    }
    return {1, 20240301, nr};
}

// One map per row keyed by column name, in row-ID order; an unknown receipt gives an empty list.
QList<QVariantMap> Till::rowsOf(const RksvReceiptRef& receipt) {
    QSqlQuery q =
        Sql::run(db(),
                 QStringLiteral("select * from BarverkaeufeGastro where Firma = :pf and Periode_bv = :pp "
                                "and Barverkauf_nr = :pn order by ID_Barverkaufspositionen"),
                 {{":pf", receipt.firma}, {":pp", receipt.periode}, {":pn", receipt.barverkaufNr}});
    QList<QVariantMap> rows;
    while (q.next()) {
        QVariantMap m;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            m.insert(rec.fieldName(i), rec.value(i));
        rows << m;
    }
    return rows;
}

RksvSignature Till::bookSigned(const RksvCardState& card, int nr, double total, std::array<double, 4> vat,
                               std::array<double, 4> net, RksvReceiptKind kind, int rows) {
    Transaction tx(db());
    // The previous signature is read before this receipt's rows are inserted. All steps run inside
    // one transaction, which commits only after the signature has been stored.
    const TVorherigerBeleg previous = m_dm->ReadPreviousReceiptSignature();
    const QDateTime at = clock().now();
    const RksvReceiptRef ref = insertReceipt(nr, at, total, vat, net, rows);
    // The amounts are read back from the stored rows rather than taken from the arguments, so the
    // signature covers what the database holds.
    const RksvSignature s = Rksv::signAndStoreReceipt(db(), m_tool, card, previous, ref, kind, at,
                                                      Rksv::readReceiptAmounts(db(), ref));
    tx.commit();
    return s;
}

} // namespace RksvTest
