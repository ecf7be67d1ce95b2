/*
 * Shared helpers for the TSE tests. They load the WORM library once and resolve every entry point
 * listed by ZV_WORM_FUNCTIONS, give each test its own temporary directory as the drive, and wrap
 * the start-up sequence and bookings. They also take the library's output apart: tar archives, DER
 * log messages and certificates. start must run init, self-test, login, ers enable and openStore
 * in that order before book, startOrder or exportTar can succeed. The parsers report format
 * deviations as non-fatal gtest failures and go on.
 */
#include "TseTestSupport.h"
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sstream>

namespace tsetest {

namespace fs = std::filesystem;

// The lambda runs only once, on first use, because it initialises a function-local static. A
// missing library or entry point aborts the whole process, since no test can run without it. The
// library handle stays open for the life of the process.
const Api& Api::get() {
    static const Api api = [] {
        Api a;
        void* lib = dlopen(WORMAPI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "cannot load %s: %s\n", WORMAPI_LIBRARY, dlerror());
            std::abort();
        }
// decltype casts the void* from dlsym to the exact pointer type of the member, and #name gives the
// exported symbol name.
#define ZV_RESOLVE(name)                                                                                     \
    a.name = reinterpret_cast<decltype(a.name)>(dlsym(lib, #name));                                          \
    if (!a.name) {                                                                                           \
        std::fprintf(stderr, "entry point missing: %s\n", #name);                                            \
        std::abort();                                                                                        \
    }
        ZV_WORM_FUNCTIONS(ZV_RESOLVE)
#undef ZV_RESOLVE
        return a;
    }();
    return api;
}

void TseTest::SetUp() {
    // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
    std::string pattern = (fs::temp_directory_path() / "tse-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    drive = pattern + "/";
    // A one-byte TSE_COMM.DAT is what the library treats as the stick being present; FaultsTest
    // renames it away to pull the stick out.
    std::ofstream(drive + "TSE_COMM.DAT").put('\0');
}

// The context is closed before the directory is removed, so the library lets go of its files
// first. Removal errors are ignored.
void TseTest::TearDown() {
    close();
    std::error_code ignored;
    fs::remove_all(drive, ignored);
}

// Closes any earlier context first, so calling init again does not leave one open; worm_init
// stores the new one in ctx.
WormError TseTest::init() {
    close();
    return w.worm_init(&ctx, drive.c_str());
}

// With no context this does nothing, and ctx is reset so a second call is also a no-op.
void TseTest::close() {
    if (ctx) w.worm_cleanup(ctx);
    ctx = nullptr;
}

WormError TseTest::login(const std::string& pin, int* remaining) {
    return w.worm_user_login(ctx, WORM_USER_ADMIN, reinterpret_cast<const unsigned char*>(pin.data()),
                             static_cast<int>(pin.size()), remaining);
}

// The ASSERTs leave only this helper, not the calling test. A test that must stop when start-up
// fails has to check for that itself.
void TseTest::start(std::uint64_t time) {
    ASSERT_EQ(init(), WORM_ERROR_NOERROR);
    ASSERT_EQ(w.worm_tse_runSelfTest(ctx, "KASSE1"), WORM_ERROR_NOERROR);
    ASSERT_EQ(login(FactoryPin), WORM_ERROR_NOERROR);
    ASSERT_EQ(w.worm_tse_ers_enable(ctx), WORM_ERROR_NOERROR);
    ASSERT_EQ(w.worm_transaction_openStore(ctx, time), WORM_ERROR_NOERROR);
}

// A booking is a start followed by a finish of the same transaction, using two signature counter
// values. If the start fails, the finish is skipped and finishCode, finishSignature, logTime and
// signature keep the defaults of Booking.
Booking TseTest::book(const std::string& clientId, const std::string& finishData) {
    Booking b;
    static const std::string startData = "Beleg^0.00_0.00_0.00_0.00_0.00^0.00:Bar";
    WormTransactionResponse* r = w.worm_transaction_response_new(ctx);
    b.startCode = w.worm_transaction_start(ctx, clientId.c_str(),
                                           reinterpret_cast<const unsigned char*>(startData.data()),
                                           startData.size(), "SonstigerVorgang", r);
    b.transaction = w.worm_transaction_response_transactionNumber(r);
    b.startSignature = w.worm_transaction_response_signatureCounter(r);
    w.worm_transaction_response_free(r);
    if (b.startCode != WORM_ERROR_NOERROR) return b;
    r = w.worm_transaction_response_new(ctx);
    b.finishCode = w.worm_transaction_finish(ctx, clientId.c_str(), b.transaction,
                                             reinterpret_cast<const unsigned char*>(finishData.data()),
                                             finishData.size(), "Kassenbeleg-V1", r);
    b.finishSignature = w.worm_transaction_response_signatureCounter(r);
    b.logTime = w.worm_transaction_response_logTime(r);
    const unsigned char* sig = nullptr;
    worm_uint size = 0;
    w.worm_transaction_response_signature(r, &sig, &size);
    // A failed finish leaves sig null, so signature stays empty.
    if (sig) b.signature.assign(sig, sig + size);
    w.worm_transaction_response_free(r);
    return b;
}

// Returns 0 for a failed start, so callers can test against 0; the first transaction number is 1.
worm_uint TseTest::startOrder(const char* clientId) {
    WormTransactionResponse* r = w.worm_transaction_response_new(ctx);
    const WormError e = w.worm_transaction_start(ctx, clientId, nullptr, 0, "Bestellung-V1", r);
    const worm_uint number = e == WORM_ERROR_NOERROR ? w.worm_transaction_response_transactionNumber(r) : 0;
    w.worm_transaction_response_free(r);
    return number;
}

WormError TseTest::finishOrder(const char* clientId, worm_uint transaction) {
    WormTransactionResponse* r = w.worm_transaction_response_new(ctx);
    const WormError e = w.worm_transaction_finish(ctx, clientId, transaction, nullptr, 0, "Bestellung-V1", r);
    w.worm_transaction_response_free(r);
    return e;
}

namespace {
// The export callback appends each chunk in order to the std::string passed as data, and returns 0
// for every chunk.
int appendChunk(const unsigned char* chunk, unsigned int size, void* data) {
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(chunk), size);
    return 0;
}
} // namespace

// The archive is cleared first, so after a failed export it holds only the bytes streamed before
// the failure.
WormError TseTest::exportTar(std::string& archive) {
    archive.clear();
    return w.worm_export_tar(ctx, appendChunk, &archive);
}

// Truncates the file, so the new text replaces any earlier switches.
void TseTest::writeFaults(const std::string& text) {
    std::ofstream(drive + "TSE_FAULT.TXT") << text;
}

// A file that cannot be opened yields an empty string.
std::string TseTest::readFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Walks 512-byte headers until the first all-zero block. Each header's ustar magic, version and
// checksum are checked. A pax 'x' header supplies the path for the next regular entry only.
std::vector<TarFile> readTar(const std::string& archive) {
    std::vector<TarFile> files;
    std::string paxPath;
    // Reads digits up to the first non-octal byte (the space or NUL ending the field), at most
    // size bytes.
    auto octal = [](const char* field, std::size_t size) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < size && field[i] >= '0' && field[i] <= '7'; ++i)
            v = v * 8 + (field[i] - '0');
        return v;
    };
    EXPECT_EQ(archive.size() % 512, 0u) << "an archive is whole 512-byte blocks";
    for (std::size_t at = 0; at + 512 <= archive.size();) {
        const char* h = archive.data() + at;
        if (std::all_of(h, h + 512, [](char c) { return c == 0; })) break;
        EXPECT_EQ(std::string(h + 257, 6), std::string("ustar\0", 6)) << "ustar magic at " << at;
        EXPECT_EQ(std::string(h + 263, 2), "00") << "ustar version at " << at;
        unsigned sum = 0;
        // The checksum is the sum of all 512 header bytes with its own 8 bytes counted as spaces,
        // 8 × 32 = 256 for that field.
        for (int i = 0; i < 512; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
        EXPECT_EQ(octal(h + 148, 8), sum) << "header checksum at " << at;
        const std::uint64_t size = octal(h + 124, 12);
        const char type = h[156];
        std::string name(h, strnlen(h, 100));
        const std::string prefix(h + 345, strnlen(h + 345, 155));
        if (!prefix.empty()) name = prefix + "/" + name;
        const std::string data = archive.substr(at + 512, size);
        // Data is padded to whole blocks. For example, size 700 rounds to 1024, so the next header
        // starts 1536 bytes on.
        at += 512 + (size + 511) / 512 * 512;
        // getline drops the newline, so everything after " path=" is the name. The last such
        // record wins.
        if (type == 'x') { // pax records "<len> path=<name>\n"
            std::istringstream records(data);
            for (std::string line; std::getline(records, line);) {
                const auto p = line.find(" path=");
                if (p != std::string::npos) paxPath = line.substr(p + 6);
            }
            continue;
        }
        EXPECT_TRUE(type == '0' || type == '\0') << name << " is a regular file";
        files.push_back({paxPath.empty() ? name : paxPath, data});
        paxPath.clear();
    }
    return files;
}

namespace {
// One DER element: where its header starts, where its value starts and how long the value is.
struct Tlv {
    int tag = 0, cls = 0;
    const unsigned char* start = nullptr; // of the whole encoding
    const unsigned char* value = nullptr;
    long size = 0;
    const unsigned char* end() const { return value + size; }
};

// Moves p past one whole element. It fails at end, when ASN1_get_object sets its error bit 0x80,
// or when the value would run past end.
bool nextTlv(const unsigned char*& p, const unsigned char* end, Tlv& t) {
    if (p >= end) return false;
    t.start = p;
    const unsigned char* q = p;
    const int rc = ASN1_get_object(&q, &t.size, &t.tag, &t.cls, end - p);
    if (rc & 0x80) return false;
    t.value = q;
    p = q + t.size;
    return p <= end;
}

// Up to 9 bytes are allowed because a value with its top bit set needs a leading zero byte. For
// example, 00 80 gives 128, while 00 05 is flagged as not minimal. The value is still computed
// after a failed check.
std::uint64_t unsignedValue(const Tlv& t) {
    EXPECT_TRUE(t.size >= 1 && t.size <= 9 && !(t.value[0] & 0x80)) << "a non-negative INTEGER";
    EXPECT_FALSE(t.size > 1 && t.value[0] == 0 && !(t.value[1] & 0x80)) << "a minimal INTEGER";
    std::uint64_t v = 0;
    for (long i = 0; i < t.size; ++i)
        v = v << 8 | t.value[i];
    return v;
}

Bytes bytesOf(const Tlv& t) {
    return Bytes(t.value, t.value + t.size);
}
std::string textOf(const Tlv& t) {
    return std::string(reinterpret_cast<const char*>(t.value), t.size);
}

// Returns null for bad DER; a non-null result must be freed with X509_free.
X509* certificate(const std::string& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}
} // namespace

LogMessage parseLogMessage(const std::string& der) {
    LogMessage m;
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* end = p + der.size();
    Tlv outer;
    // The message must be exactly one SEQUENCE that fills the whole input; any failure here or in
    // the count below returns a default LogMessage.
    if (!nextTlv(p, end, outer) || outer.tag != V_ASN1_SEQUENCE || outer.end() != end) {
        ADD_FAILURE() << "a log message is one SEQUENCE";
        return m;
    }
    const unsigned char* q = outer.value;
    std::vector<Tlv> e;
    for (Tlv t; nextTlv(q, outer.end(), t);)
        e.push_back(t);
    // version, type, [0] [1] [2] [3] [5], serial, algorithm, counter, logTime, signature
    if (e.size() != 12) {
        ADD_FAILURE() << "a transaction log message has 12 elements, not " << e.size();
        return m;
    }
    auto expectTag = [&](std::size_t i, int cls, int tag) {
        EXPECT_EQ(e[i].cls, cls) << "class of element " << i;
        EXPECT_EQ(e[i].tag, tag) << "tag of element " << i;
    };
    expectTag(0, V_ASN1_UNIVERSAL, V_ASN1_INTEGER);
    expectTag(1, V_ASN1_UNIVERSAL, V_ASN1_OBJECT);
    expectTag(2, V_ASN1_CONTEXT_SPECIFIC, 0);
    expectTag(3, V_ASN1_CONTEXT_SPECIFIC, 1);
    expectTag(4, V_ASN1_CONTEXT_SPECIFIC, 2);
    expectTag(5, V_ASN1_CONTEXT_SPECIFIC, 3);
    expectTag(6, V_ASN1_CONTEXT_SPECIFIC, 5);
    expectTag(7, V_ASN1_UNIVERSAL, V_ASN1_OCTET_STRING);
    expectTag(8, V_ASN1_UNIVERSAL, V_ASN1_SEQUENCE);
    expectTag(9, V_ASN1_UNIVERSAL, V_ASN1_INTEGER);
    expectTag(10, V_ASN1_UNIVERSAL, V_ASN1_INTEGER);
    expectTag(11, V_ASN1_UNIVERSAL, V_ASN1_OCTET_STRING);
    m.version = unsignedValue(e[0]);
    m.certifiedDataType = bytesOf(e[1]);
    m.operationType = textOf(e[2]);
    m.clientId = textOf(e[3]);
    m.processData = textOf(e[4]);
    m.processType = textOf(e[5]);
    m.transactionNumber = unsignedValue(e[6]);
    m.serialNumber = bytesOf(e[7]);
    // Element 8 is a SEQUENCE; only the OID at its front is kept as the algorithm.
    const unsigned char* a = e[8].value;
    Tlv algorithm;
    if (nextTlv(a, e[8].end(), algorithm) && algorithm.tag == V_ASN1_OBJECT)
        m.signatureAlgorithm = bytesOf(algorithm);
    m.signatureCounter = unsignedValue(e[9]);
    m.logTime = unsignedValue(e[10]);
    m.signature = bytesOf(e[11]);
    // The signed part runs from the version's tag byte to the end of the log time. It covers every
    // element but the signature, headers included.
    m.signedPart.assign(e[0].start, e[10].end());
    return m;
}

// The signature is raw r followed by s, 48 bytes each. It is re-encoded as a DER ECDSA signature
// for EVP_DigestVerify and checked over the signed part with SHA-384 against a 384-bit certificate
// key.
bool verifySignature(const std::string& certificateDer, const Bytes& signedPart, const Bytes& signature) {
    if (signature.size() != 96) return false;
    X509* cert = certificate(certificateDer);
    if (!cert) return false;
    // A get0 call: the key belongs to the certificate and is freed with it.
    EVP_PKEY* key = X509_get0_pubkey(cert);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    ECDSA_SIG_set0(sig, BN_bin2bn(signature.data(), 48, nullptr),
                   BN_bin2bn(signature.data() + 48, 48, nullptr));
    unsigned char* der = nullptr;
    const int derSize = i2d_ECDSA_SIG(sig, &der);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    const bool ok = key && EVP_PKEY_get_bits(key) == 384 &&
                    EVP_DigestVerifyInit(md, nullptr, EVP_sha384(), nullptr, key) == 1 &&
                    EVP_DigestVerify(md, der, static_cast<std::size_t>(derSize), signedPart.data(),
                                     signedPart.size()) == 1;
    EVP_MD_CTX_free(md);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    X509_free(cert);
    return ok;
}

// The SHA-256 of the certificate's public key bits (the encoded point), as 64 upper-case hex
// digits; a certificate that does not parse gives an empty string.
std::string serialOfCertificate(const std::string& certificateDer) {
    X509* cert = certificate(certificateDer);
    if (!cert) return {};
    const ASN1_BIT_STRING* point = X509_get0_pubkey_bitstr(cert);
    unsigned char digest[32];
    unsigned int n = 0;
    EVP_Digest(point->data, static_cast<std::size_t>(point->length), digest, &n, EVP_sha256(), nullptr);
    X509_free(cert);
    return hex(digest, n);
}

std::string subjectOfCertificate(const std::string& certificateDer) {
    X509* cert = certificate(certificateDer);
    if (!cert) return {};
    char text[512];
    // A subject longer than the 512-byte buffer comes back cut short.
    X509_NAME_oneline(X509_get_subject_name(cert), text, sizeof text);
    X509_free(cert);
    return text;
}

// Two upper-case digits per byte, high nibble first: 0x3A gives "3A".
std::string hex(const std::uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

} // namespace tsetest
