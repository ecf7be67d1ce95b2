/*
 * Test helpers that run in a fixed order. readTar splits the exported archive into its regular
 * files. parseLogMessage takes one log message's DER bytes apart into fields and the byte range
 * the signature covers. verifyLogMessage then checks that range against a certificate's DER bytes.
 * certificatePublicPoint and ecdsaPlainSha384Oid give reference values for a test to compare with
 * the parsed fields.
 */
#pragma once
// Reads a TSE archive and checks its log messages independently of the TSE's own code: a plain ustar
// reader, a DER walk over the documented log-message layout, and the signature checked with OpenSSL
// against the certificate in the archive.
#include <QByteArray>
#include <QList>
#include <QString>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <optional>
#include <vector>

// A regular file of the archive: its full path and its data bytes.
struct TarEntry {
    QString name;
    QByteArray data;
};

// Walks 512-byte header blocks; an all-zero block, or fewer than 512 bytes left, ends the walk.
// Data is padded to whole blocks, so a 700-byte file advances pos by 512 + 1024 to the next
// header.
inline QList<TarEntry> readTar(const QByteArray& tar) {
    QList<TarEntry> entries;
    qsizetype pos = 0;
    while (pos + 512 <= tar.size()) {
        const QByteArray header = tar.mid(pos, 512);
        if (header.count('\0') == 512) break;
        // Header fields are NUL-terminated only when shorter than the field, so the text stops at
        // the first NUL or at the field's width.
        auto field = [&](int offset, int size) {
            const QByteArray f = header.mid(offset, size);
            return QString::fromLatin1(f.left(f.indexOf('\0') < 0 ? size : f.indexOf('\0')));
        };
        QString name = field(0, 100);
        const QString prefix = field(345, 155);
        // Long ustar paths are split: a non-empty prefix at offset 345 goes in front of the name
        // with a '/'.
        if (!prefix.isEmpty()) name = prefix + QLatin1Char('/') + name;
        // The size field is octal text, so "00000001274" reads as 700.
        const qsizetype size = field(124, 12).trimmed().toLongLong(nullptr, 8);
        const char type = header.at(156);
        // Only regular files (type '0' or NUL) are kept; directories and other entries are
        // skipped, but their data blocks are still stepped over below.
        if (type == '0' || type == '\0') entries << TarEntry{name, tar.mid(pos + 512, size)};
        pos += 512 + (size + 511) / 512 * 512;
    }
    return entries;
}

// -1 in the numeric fields and empty arrays mean the element was not found.
struct LogMessage {
    QByteArray signedPart; // encodings of the elements from version to logTime
    QByteArray operationType, clientId, processData, processType, serialNumber, algorithm, signatureValue;
    qint64 transactionNumber = -1, signatureCounter = -1, logTime = -1;
};

namespace tsearchive {
// Offsets into the buffer: start is at the tag byte, value at the first content byte, and end one
// past the last content byte.
struct Tlv {
    unsigned char tag = 0;
    qsizetype start = 0, value = 0, end = 0;
};

// Handles single-byte tags only. Lengths below 128 sit in the second byte; otherwise its low 7
// bits count 1 to 4 length bytes. Example: 04 82 01 F4 gives length 500, with value at pos + 4.
// Returns false when the element would run past limit, so nested reads stay inside their parent.
inline bool readTlv(const QByteArray& d, qsizetype pos, qsizetype limit, Tlv& out) {
    if (pos + 2 > limit) return false;
    out.start = pos;
    out.tag = static_cast<unsigned char>(d.at(pos));
    qsizetype length = static_cast<unsigned char>(d.at(pos + 1));
    qsizetype value = pos + 2;
    if (length & 0x80) {
        const int n = length & 0x7f;
        if (n == 0 || n > 4 || value + n > limit) return false;
        length = 0;
        for (int i = 0; i < n; ++i)
            length = (length << 8) | static_cast<unsigned char>(d.at(value + i));
        value += n;
    }
    out.value = value;
    out.end = value + length;
    return out.end <= limit;
}

// Reads the content bytes as an unsigned big-endian number: 01 00 gives 256, and a leading 00 byte
// leaves the value unchanged.
inline qint64 integer(const QByteArray& d, const Tlv& t) {
    qint64 v = 0;
    for (qsizetype i = t.value; i < t.end; ++i)
        v = (v << 8) | static_cast<unsigned char>(d.at(i));
    return v;
}
} // namespace tsearchive

inline std::optional<LogMessage> parseLogMessage(const QByteArray& der) {
    using namespace tsearchive;
    Tlv outer;
    // The input must be exactly one SEQUENCE with nothing after it.
    if (!readTlv(der, 0, der.size(), outer) || outer.tag != 0x30 || outer.end != der.size())
        return std::nullopt;
    std::vector<Tlv> children;
    for (qsizetype pos = outer.value; pos < outer.end;) {
        Tlv t;
        if (!readTlv(der, pos, outer.end, t)) return std::nullopt;
        children.push_back(t);
        pos = t.end;
    }
    // The last three children are always read as signature counter, log time and signature value,
    // so fewer than eight children cannot form a log message.
    if (children.size() < 8) return std::nullopt;
    LogMessage m;
    const std::size_t n = children.size();
    // The signed part is the raw encodings from the first child's tag through the log time, which
    // is everything but the signature value.
    m.signedPart = der.mid(children[0].start, children[n - 2].end - children[0].start);
    auto value = [&](const Tlv& t) { return der.mid(t.value, t.end - t.value); };
    // The named fields are sought only before the last three children, by tag; tags not listed are
    // skipped.
    for (std::size_t i = 0; i + 3 < n; ++i) {
        const Tlv& t = children[i];
        switch (t.tag) {
        case 0x80:
            m.operationType = value(t);
            break;
        case 0x81:
            m.clientId = value(t);
            break;
        case 0x82:
            m.processData = value(t);
            break;
        case 0x83:
            m.processType = value(t);
            break;
        case 0x85:
            m.transactionNumber = integer(der, t);
            break;
        case 0x04:
            // Only the first OCTET STRING counts as the serial number.
            if (m.serialNumber.isEmpty()) m.serialNumber = value(t);
            break;
        case 0x30:
            // Keeps the SEQUENCE's content without its own tag and length; when it holds only the
            // OID, that content is the OID's own encoding, the form ecdsaPlainSha384Oid returns.
            m.algorithm = value(t);
            break;
        default:
            break;
        }
    }
    m.signatureCounter = integer(der, children[n - 3]);
    m.logTime = integer(der, children[n - 2]);
    m.signatureValue = value(children[n - 1]);
    return m;
}

// The algorithm element of ecdsa-plain-SHA384 (OID 0.4.0.127.0.7.1.1.4.1.4).
inline QByteArray ecdsaPlainSha384Oid() {
    return QByteArray::fromHex("060a04007f00070101040104");
}

// The certificate's public key as the uncompressed point 04‖X‖Y.
inline QByteArray certificatePublicPoint(const QByteArray& certificateDer) {
    // Returns an empty array when the DER does not parse; the bit string's bytes are copied before
    // the certificate is freed.
    const auto* p = reinterpret_cast<const unsigned char*>(certificateDer.constData());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(certificateDer.size()));
    if (!cert) return {};
    const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(cert);
    QByteArray point(reinterpret_cast<const char*>(ASN1_STRING_get0_data(bits)), ASN1_STRING_length(bits));
    X509_free(cert);
    return point;
}

// ECDSA over SHA-384 of the signed part, the plain r‖s signature checked with the certificate's key.
inline bool verifyLogMessage(const QByteArray& certificateDer, const LogMessage& m) {
    // The plain signature holds r and s of 48 bytes each, 96 in all.
    if (m.signatureValue.size() != 96) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(certificateDer.constData());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(certificateDer.size()));
    if (!cert) return false;
    EVP_PKEY* key = X509_get_pubkey(cert);
    const auto* raw = reinterpret_cast<const unsigned char*>(m.signatureValue.constData());
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // OpenSSL verifies DER signatures, so r and s are wrapped in an ECDSA_SIG and encoded; set0
    // gives both numbers to sig.
    ECDSA_SIG_set0(sig, BN_bin2bn(raw, 48, nullptr), BN_bin2bn(raw + 48, 48, nullptr));
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(sig, &der);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = key && derLength > 0 &&
                    EVP_DigestVerifyInit(ctx, nullptr, EVP_sha384(), nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, der, static_cast<size_t>(derLength),
                                     reinterpret_cast<const unsigned char*>(m.signedPart.constData()),
                                     static_cast<size_t>(m.signedPart.size())) == 1;
    EVP_MD_CTX_free(ctx);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    // X509_get_pubkey returns a counted reference, so the key is freed here in addition to the
    // certificate.
    EVP_PKEY_free(key);
    X509_free(cert);
    return ok;
}
