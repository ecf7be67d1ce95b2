/*
 * Thin layer over OpenSSL for a P-384 signing key, a self-signed certificate made from it and read
 * back, SHA-256, hex, random bytes and a PBKDF2 secret hash. Each OpenSSL object is held in an
 * Owned unique_ptr whose deleter calls the matching free function, and each failed step goes
 * through check, which throws CryptoError, so most functions return a complete result or throw;
 * fromHex and Key::verify return empty or false instead. Signatures cross the interface as
 * fixed-width r followed by s, and are converted to and from DER only at the OpenSSL calls.
 */
#include "Crypto.h"
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace zvtse {

namespace {
// Puts the free function into the type, so the unique_ptr stores no function pointer.
template <typename T, void (*F)(T*)> struct Deleter {
    void operator()(T* p) const { F(p); }
};
template <typename T, void (*F)(T*)> using Owned = std::unique_ptr<T, Deleter<T, F>>;

using MdCtx = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;
using Bio = Owned<BIO, BIO_free_all>;
using X509Ptr = Owned<X509, X509_free>;
using EcdsaSig = Owned<ECDSA_SIG, ECDSA_SIG_free>;
using Bignum = Owned<BIGNUM, BN_free>;
using Extension = Owned<X509_EXTENSION, X509_EXTENSION_free>;

// Byte length of one P-384 coordinate, used for both r and s.
constexpr int CoordinateSize = 48;
constexpr int Pbkdf2Iterations = 20000;

void check(bool ok, const char* what) {
    if (!ok) throw CryptoError(what);
}

// BIO_get_mem_data points into the BIO's buffer without a terminating NUL, so the text is copied
// by size while the BIO is still alive.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Length -1 means the value is read up to its NUL; loc -1 appends the entry and set 0 makes it a
// new RDN.
void addName(X509_NAME* name, const char* field, const std::string& value) {
    check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) == 1,
          "certificate name");
}

// Subject and issuer context are both the certificate itself, which lets a "hash" subject key
// identifier be computed from its public key, so the key must be set before this is called.
void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    check(ext && X509_add_ext(cert, ext.get(), -1) == 1, "certificate extension");
}
} // namespace

void Key::Free::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}

// Each call makes a new P-384 EC key pair.
Key Key::generate() {
    Key k;
    k.key_.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"));
    check(k.key_ != nullptr, "key generation");
    return k;
}

// Reads an unencrypted PEM private key and refuses any key type other than EC.
Key Key::fromPem(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    check(bio != nullptr, "key buffer");
    Key k;
    k.key_.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(k.key_ != nullptr && EVP_PKEY_is_a(k.key_.get(), "EC"), "key file");
    return k;
}

// Writes the private key as PEM with no cipher, so the text is not encrypted.
std::string Key::toPem() const {
    Bio bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "key encoding");
    return bioText(bio.get());
}

// Asks for the size first, then fills a buffer of that size; only the uncompressed form starting
// 0x04 is accepted, 97 bytes on P-384.
Bytes Key::publicPoint() const {
    std::size_t size = 0;
    check(EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &size) == 1,
          "public key");
    Bytes point(size);
    check(EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(),
                                          &size) == 1,
          "public key");
    point.resize(size);
    check(!point.empty() && point[0] == 0x04, "public key is not uncompressed");
    return point;
}

// Signs a SHA-384 digest and converts OpenSSL's DER output into r and s of 48 bytes each;
// BN_bn2binpad left-pads with zeros, so an r of 47 significant bytes gets one leading zero.
PlainSignature Key::sign(const std::uint8_t* data, std::size_t size) const {
    MdCtx md(EVP_MD_CTX_new());
    check(md && EVP_DigestSignInit(md.get(), nullptr, EVP_sha384(), nullptr, key_.get()) == 1, "sign init");
    std::size_t derSize = 0;
    check(EVP_DigestSign(md.get(), nullptr, &derSize, data, size) == 1, "sign");
    Bytes der(derSize);
    check(EVP_DigestSign(md.get(), der.data(), &derSize, data, size) == 1, "sign");
    const unsigned char* p = der.data();
    EcdsaSig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derSize)));
    check(sig != nullptr, "signature decoding");
    PlainSignature plain{};
    check(BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), plain.data(), CoordinateSize) == CoordinateSize &&
              BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), plain.data() + CoordinateSize, CoordinateSize) ==
                  CoordinateSize,
          "signature encoding");
    return plain;
}

// Rebuilds the DER signature from r and s and verifies over SHA-384; malformed input gives false
// instead of an exception.
bool Key::verify(const std::uint8_t* data, std::size_t size, const PlainSignature& signature) const {
    EcdsaSig sig(ECDSA_SIG_new());
    Bignum r(BN_bin2bn(signature.data(), CoordinateSize, nullptr));
    Bignum s(BN_bin2bn(signature.data() + CoordinateSize, CoordinateSize, nullptr));
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1) return false;
    // ECDSA_SIG_set0 now owns r and s, so the unique_ptrs give them up to avoid freeing them
    // twice; if set0 failed they keep ownership and free them.
    r.release();
    s.release();
    unsigned char* der = nullptr;
    const int derSize = i2d_ECDSA_SIG(sig.get(), &der);
    if (derSize <= 0) return false;
    MdCtx md(EVP_MD_CTX_new());
    const bool ok = md && EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha384(), nullptr, key_.get()) == 1 &&
                    EVP_DigestVerify(md.get(), der, static_cast<std::size_t>(derSize), data, size) == 1;
    OPENSSL_free(der);
    return ok;
}

// serialHex only becomes the common name; the certificate's own serial is 16 random bytes, the
// first of which has its top bit cleared and 0x40 set, e.g. 0xc5 becomes 0x45, so the integer is
// positive and keeps all 16 bytes.
Bytes makeCertificate(const Key& key, const std::string& serialHex, std::int64_t notBefore,
                      std::int64_t notAfter) {
    X509Ptr cert(X509_new());
    check(cert != nullptr, "certificate");
    check(X509_set_version(cert.get(), X509_VERSION_3) == 1, "certificate version");

    Bytes serial = randomBytes(16);
    serial[0] &= 0x7f;
    serial[0] |= 0x40;
    Bignum serialBn(BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr));
    check(serialBn && BN_to_ASN1_INTEGER(serialBn.get(), X509_get_serialNumber(cert.get())) != nullptr,
          "certificate serial");

    check(ASN1_TIME_set(X509_getm_notBefore(cert.get()), static_cast<time_t>(notBefore)) != nullptr &&
              ASN1_TIME_set(X509_getm_notAfter(cert.get()), static_cast<time_t>(notAfter)) != nullptr,
          "certificate validity");

    X509_NAME* name = X509_get_subject_name(cert.get());
    addName(name, "C", "DE");
    addName(name, "O", "ZanqVelmora");
    addName(name, "OU", "Test and training TSE - not certified");
    addName(name, "CN", serialHex);
    // Issuer is the subject name, and the key signs its own certificate.
    check(X509_set_issuer_name(cert.get(), name) == 1, "certificate issuer");

    check(X509_set_pubkey(cert.get(), key.native()) == 1, "certificate key");

    addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,nonRepudiation");
    addExtension(cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), key.native(), EVP_sha384()) > 0, "certificate signature");

    unsigned char* der = nullptr;
    const int size = i2d_X509(cert.get(), &der);
    check(size > 0, "certificate encoding");
    Bytes out(der, der + size);
    OPENSSL_free(der);
    return out;
}

// Returns the raw public key bit string, the uncompressed point, and the expiry as seconds since
// the epoch read as UTC through timegm.
CertificateFacts readCertificate(const Bytes& der) {
    const unsigned char* p = der.data();
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    check(cert != nullptr, "certificate file");
    CertificateFacts facts;
    const ASN1_BIT_STRING* key = X509_get0_pubkey_bitstr(cert.get());
    check(key != nullptr, "certificate key");
    facts.publicPoint.assign(key->data, key->data + key->length);
    struct tm t {};
    check(ASN1_TIME_to_tm(X509_get0_notAfter(cert.get()), &t) == 1, "certificate validity");
    facts.notAfter = static_cast<std::int64_t>(timegm(&t));
    return facts;
}

std::string certificatePem(const Bytes& der) {
    const unsigned char* p = der.data();
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    Bio bio(BIO_new(BIO_s_mem()));
    check(cert && bio && PEM_write_bio_X509(bio.get(), cert.get()) == 1, "certificate encoding");
    return bioText(bio.get());
}

// Fails unless the digest fills the whole output array.
SerialNumber sha256(const std::uint8_t* data, std::size_t size) {
    SerialNumber out{};
    unsigned int n = 0;
    check(EVP_Digest(data, size, out.data(), &n, EVP_sha256(), nullptr) == 1 && n == out.size(), "hash");
    return out;
}

// Upper-case hex, two digits per byte, high nibble first; 0x3f becomes "3F".
std::string toHex(const std::uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Accepts either case; an odd length or any non-hex character returns an empty vector, as does
// empty input, so an empty result cannot tell these apart.
Bytes fromHex(const std::string& hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (hex.size() % 2) return {};
    Bytes out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return {};
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

Bytes randomBytes(std::size_t size) {
    Bytes out(size);
    check(RAND_bytes(out.data(), static_cast<int>(size)) == 1, "random");
    return out;
}

// PBKDF2-HMAC-SHA256 with the given salt and 20000 iterations, always giving 32 bytes.
Bytes secretHash(const std::uint8_t* secret, std::size_t size, const Bytes& salt) {
    Bytes out(32);
    check(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(secret), static_cast<int>(size), salt.data(),
                            static_cast<int>(salt.size()), Pbkdf2Iterations, EVP_sha256(),
                            static_cast<int>(out.size()), out.data()) == 1,
          "secret hash");
    return out;
}

// Lengths are compared directly; only the contents go through CRYPTO_memcmp, whose time does not
// depend on where the bytes differ.
bool equalInConstantTime(const Bytes& a, const Bytes& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace zvtse
