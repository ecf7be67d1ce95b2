/*
 * Keeps the software signature card. It finds the card's folder from the environment, and on first
 * use creates a P-256 key and a self-signed certificate as one PEM file. It then loads and checks
 * that file into a SignatureCard. Creation runs makePrivateFolder and newCardPem, then hard-links
 * a temporary file into place, so an existing card is not overwritten. The key and certificate
 * stay in the object for the accessors and sign(). Failing creation throws cardFault, and an
 * unreadable or mismatched file throws cardUnavailable.
 */
#include "Card.h"

#include "Files.h"
#include "ToolError.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace sigtool {

namespace {

// 1826 days (five 365-day years plus one leap day), which is 157,766,400 seconds added to the
// current time for notAfter.
constexpr long kValidSeconds = (5L * 365 + 1) * 24 * 3600; // five years
// notBefore is set this many seconds before now, so a check against a clock that lags slightly
// still finds the card valid.
constexpr long kBackdateSeconds = 60;                      // tolerate a clock that is a little behind

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

fs::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give an empty path, which callers treat as not
    // named.
    return value && *value ? fs::path(value) : fs::path();
}

// Creates the folder and every missing parent with mode 0700. A folder that already exists must
// belong to this user and be closed to everybody else: it is never opened up or taken over.
void makePrivateFolder(const fs::path& folder) {
    fs::path current;
    // Walks the path one component at a time: for '/a/b' it checks '/', '/a' and '/a/b', and
    // creates only the missing ones.
    for (const auto& part : folder) {
        current /= part;
        std::error_code ec;
        if (fs::is_directory(current, ec)) continue;
        // EEXIST is tolerated for a folder made at the same moment by another process; a
        // non-folder at the last component is caught by the stat check below.
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            throw ToolError(exitcode::cardFault, "cannot create the card folder " + current.string() + ": " +
                                                     std::strerror(errno));
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw ToolError(exitcode::cardFault, "the card folder " + folder.string() + " is not a folder");
    // Only the last folder is checked. It must belong to the effective user and have no group or
    // other permission bits, so 0700 passes and 0750 fails.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        throw ToolError(exitcode::cardFault, "the card folder " + folder.string() +
                                                 " is open to other users; give the card a folder of its own "
                                                 "(mode 0700)");
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
    const bool added = ext && X509_add_ext(certificate, ext, -1) == 1;
    // Freed in every case, since X509_add_ext stores its own copy of the extension.
    X509_EXTENSION_free(ext);
    if (!added) throw ToolError(exitcode::cardFault, "cannot build the card certificate");
}

// A new key and its self-signed certificate, as the PEM text of the card file.
std::string newCardPem() {
    const auto fail = [] { return ToolError(exitcode::cardFault, "cannot create a signature card"); };
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!key || !certificate) throw fail();
    X509* x = certificate.get();

    // 16 hexadecimal digits, the first of them not zero.
    std::array<unsigned char, 8> serial{};
    // Redrawn until the first hexadecimal digit is not zero, so serialHex gives exactly 16 digits;
    // about one draw in sixteen is rejected.
    do {
        if (RAND_bytes(serial.data(), static_cast<int>(serial.size())) != 1) throw fail();
    } while ((serial[0] >> 4) == 0);
    BnPtr bn(BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr), BN_free);
    if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(x))) throw fail();

    X509_NAME* name = X509_get_subject_name(x);
    const auto addName = [name](const char* field, const char* text) {
        return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                          reinterpret_cast<const unsigned char*>(text), -1, -1, 0) == 1;
    };
    // Issuer is set to the subject name, and signing with the certificate's own key below makes it
    // self-signed.
    if (X509_set_version(x, X509_VERSION_3) != 1 ||
        !X509_gmtime_adj(X509_getm_notBefore(x), -kBackdateSeconds) ||
        !X509_gmtime_adj(X509_getm_notAfter(x), kValidSeconds) || X509_set_pubkey(x, key.get()) != 1 ||
        !addName("C", "AT") || !addName("O", "ZanqVelmora") || !addName("CN", "ZanqVelmora Signaturkarte") ||
        X509_set_issuer_name(x, name) != 1)
        throw fail();
    // Must follow X509_set_pubkey, because the 'hash' key identifier is computed from the public
    // key. Signing comes after all extensions so that the signature covers them.
    addExtension(x, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, NID_key_usage, "critical,digitalSignature,nonRepudiation");
    addExtension(x, NID_subject_key_identifier, "hash");
    if (X509_sign(x, key.get(), EVP_sha256()) <= 0) throw fail();

    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    // The file holds the unencrypted private key followed by the certificate; openOrCreate looks
    // for each one in the whole text.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(bio.get(), x) != 1)
        throw fail();
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // BIO_get_mem_data points into the BIO's own buffer, so the text is copied before bio is
    // freed.
    return std::string(data, static_cast<std::size_t>(size));
}

// Writes the card file unless another process has just done so; never replaces a card.
void createCard(const fs::path& folder, const fs::path& file) {
    makePrivateFolder(folder);
    // The whole card is written under another name before it is linked, so the card file never
    // appears half written.
    const fs::path temporary = writeTemporaryFile(file, newCardPem(), 0600);
    const int linked = ::link(temporary.c_str(), file.c_str());
    // errno is saved because unlink may overwrite it.
    const int error = errno;
    ::unlink(temporary.c_str());
    // EEXIST means another process linked its card first; that card is kept and this one is
    // discarded.
    if (linked != 0 && error != EEXIST)
        throw ToolError(exitcode::cardFault, "cannot store the signature card in " + folder.string() + ": " +
                                                 std::strerror(error));
}

} // namespace

fs::path cardFolder() {
    if (fs::path given = fromEnvironment("ZANQVELMORA_SIGNATURE_CARD"); !given.empty()) return given;
    // A relative XDG_DATA_HOME is ignored and the HOME fallback is used.
    if (fs::path data = fromEnvironment("XDG_DATA_HOME"); data.is_absolute())
        return data / "zanqvelmora" / "signaturkarte";
    if (fs::path home = fromEnvironment("HOME"); !home.empty())
        return home / ".local" / "share" / "zanqvelmora" / "signaturkarte";
    return {};
}

SignatureCard SignatureCard::openOrCreate(const fs::path& folder) {
    if (folder.empty())
        throw ToolError(exitcode::cardFault,
                        "no place for the signature card: set ZANQVELMORA_SIGNATURE_CARD");
    const fs::path file = folder / kCardFileName;
    std::error_code ec;
    // An error while checking counts as no card and leads to a creation attempt, which still never
    // replaces an existing file.
    if (!fs::exists(file, ec)) createCard(folder, file);

    const auto unusable = [&file](const std::string& why) {
        return ToolError(exitcode::cardUnavailable, "the signature card " + file.string() + " " + why);
    };
    std::string text;
    if (!readFile(file, text)) throw unusable(std::string("cannot be read: ") + std::strerror(errno));
    SignatureCard card;
    // Two readers over the same text: each PEM reader skips blocks of other types, so the key and
    // the certificate are found in either order.
    BioPtr keyBio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    BioPtr certificateBio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    if (!keyBio || !certificateBio) throw unusable("cannot be read");
    card.m_key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    card.m_certificate.reset(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
    if (!card.m_key || !card.m_certificate) throw unusable("holds no key and certificate");
    if (X509_check_private_key(card.m_certificate.get(), card.m_key.get()) != 1)
        throw unusable("holds a key that does not belong to its certificate");
    char group[32] = {};
    // prime256v1 is OpenSSL's name for the P-256 curve.
    if (EVP_PKEY_get_base_id(card.m_key.get()) != EVP_PKEY_EC ||
        EVP_PKEY_get_utf8_string_param(card.m_key.get(), "group", group, sizeof group, nullptr) != 1 ||
        std::string_view(group) != "prime256v1")
        throw unusable("holds no EC P-256 key");
    return card;
}

std::string SignatureCard::serialText(char* (*convert)(const BIGNUM*)) const {
    BnPtr bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(m_certificate.get()), nullptr), BN_free);
    // The converter's string is allocated by OpenSSL, so it is copied and then released with
    // OPENSSL_free.
    char* text = bn ? convert(bn.get()) : nullptr;
    if (!text) throw ToolError(exitcode::cardFault, "cannot read the certificate serial");
    std::string result(text);
    OPENSSL_free(text);
    return result;
}

std::string SignatureCard::serialDecimal() const {
    return serialText(BN_bn2dec);
}

std::string SignatureCard::serialHex() const {
    std::string result = serialText(BN_bn2hex);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // BN_bn2hex writes upper-case digits for whole bytes, so '0A3F' becomes 'a3f'; a string of
    // only zeros yields '0'.
    const std::size_t first = result.find_first_not_of('0');
    return first == std::string::npos ? "0" : result.substr(first);
}

Bytes SignatureCard::certificateDer() const {
    unsigned char* der = nullptr;
    const int size = i2d_X509(m_certificate.get(), &der);
    if (size <= 0) throw ToolError(exitcode::cardFault, "cannot encode the certificate");
    // i2d_X509 allocates der when given a null pointer, so the bytes are copied and the buffer is
    // freed.
    Bytes result(der, der + size);
    OPENSSL_free(der);
    return result;
}

std::string SignatureCard::validUntil() const {
    std::tm tm{};
    char text[16] = {};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(m_certificate.get()), &tm) != 1 ||
        std::strftime(text, sizeof text, "%Y-%m-%d", &tm) == 0)
        throw ToolError(exitcode::cardFault, "cannot read the certificate's validity");
    return text;
}

bool SignatureCard::validAt(std::time_t when) const {
    // X509_cmp_time is negative when the certificate time is at or before `when`, and 0 on a parse
    // error, which makes this false. The card is valid from notBefore inclusive up to notAfter
    // exclusive.
    return X509_cmp_time(X509_get0_notBefore(m_certificate.get()), &when) < 0 &&
           X509_cmp_time(X509_get0_notAfter(m_certificate.get()), &when) > 0;
}

std::array<unsigned char, 64> SignatureCard::sign(std::string_view data) const {
    const auto fail = [] { return ToolError(exitcode::cardFault, "the card could not sign"); };
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t size = 0;
    // The first EVP_DigestSign, with a null buffer, only reports the largest possible DER
    // signature size.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1)
        throw fail();
    Bytes der(size);
    // This call sets size to the actual DER length, which varies with the leading zeros of r and
    // s.
    if (EVP_DigestSign(ctx.get(), der.data(), &size, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1)
        throw fail();
    const unsigned char* p = der.data();
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(
        d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(size)), ECDSA_SIG_free);
    std::array<unsigned char, 64> result{};
    // r and s are each left-padded to 32 bytes, giving the fixed 64-byte R then S form instead of
    // DER.
    if (!sig || BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), result.data(), 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), result.data() + 32, 32) != 32)
        throw fail();
    return result;
}

} // namespace sigtool
