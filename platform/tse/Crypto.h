// The TSE's cryptography on OpenSSL: its ECDSA P-384 key, the self-signed log-message certificate,
// plain (r || s) signatures, SHA-256 and the salted hashes that keep PINs and PUK out of the store.
#pragma once

#include "LogMessage.h"
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace zvtse {

using Bytes = std::vector<std::uint8_t>;

struct CryptoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Key {
public:
    static Key generate();
    static Key fromPem(const std::string& pem);
    std::string toPem() const;
    Bytes publicPoint() const; // uncompressed: 04 || X || Y
    PlainSignature sign(const std::uint8_t* data, std::size_t size) const;
    bool verify(const std::uint8_t* data, std::size_t size, const PlainSignature& signature) const;
    EVP_PKEY* native() const { return key_.get(); }

private:
    struct Free {
        void operator()(EVP_PKEY* key) const;
    };
    std::unique_ptr<EVP_PKEY, Free> key_;
};

struct CertificateFacts {
    Bytes publicPoint;
    std::int64_t notAfter = 0; // Unix seconds
};

// Self-signed with the key; the subject names the serial number and says "test and training TSE".
Bytes makeCertificate(const Key& key, const std::string& serialHex, std::int64_t notBefore,
                      std::int64_t notAfter);
CertificateFacts readCertificate(const Bytes& der);
std::string certificatePem(const Bytes& der);

SerialNumber sha256(const std::uint8_t* data, std::size_t size);
std::string toHex(const std::uint8_t* data, std::size_t size); // upper case
Bytes fromHex(const std::string& hex);                         // empty on malformed input
Bytes randomBytes(std::size_t size);

// PBKDF2-HMAC-SHA256 of a PIN or PUK with its salt.
Bytes secretHash(const std::uint8_t* secret, std::size_t size, const Bytes& salt);
bool equalInConstantTime(const Bytes& a, const Bytes& b);

} // namespace zvtse
