// The TSE store on its drive: the folder TSE_STORE/ beside TSE_COMM.DAT, created and set up on first use.
//   key.pem          the private signing key (ECDSA P-384, PKCS#8), mode 0600
//   certificate.der  the self-signed log-message certificate
//   state            counters as of the last deletion, interface switches, salted PIN/PUK hashes and
//                    their remaining retries (rewritten atomically: temporary file, fsync, rename)
//   messages.dat     every signed log message, written after the last and on disk (fdatasync) before
//                    its signature is handed out; each record carries its counters, so a killed process
//                    can never hand out a transaction number or signature counter twice. The file grows
//                    in steps of zeros written ahead; the records end where the zeros begin.
#pragma once

#include "Crypto.h"
#include "LogMessage.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace zvtse {

// A failure with the library code the entry point returns.
struct Failure {
    int code;
};

struct Secret {
    Bytes salt;
    Bytes hash;
    int retries = 0;
};

struct RecordHeader {
    Operation operation = Operation::Start;
    std::string clientId;
    std::uint64_t transactionNumber = 0;
    std::uint64_t signatureCounter = 0;
    std::uint64_t logTime = 0;
};

class Store {
public:
    static constexpr int PinRetries = 3;
    static constexpr int PukRetries = 10;

    // Opens the store of a drive folder (ending in '/'), creating it first when there is none.
    static std::unique_ptr<Store> open(const std::string& driveFolder);
    ~Store();

    const Key& key() const { return key_; }
    const Bytes& publicPoint() const { return publicPoint_; }
    const SerialNumber& serialNumber() const { return serial_; }
    const Bytes& certificate() const { return certificate_; }
    const CertificateFacts& certificateFacts() const { return certificateFacts_; }

    std::uint64_t lastTransaction() const { return lastTransaction_; }
    std::uint64_t lastSignature() const { return lastSignature_; }
    bool isOpen(const std::string& clientId, std::uint64_t transactionNumber) const;
    std::size_t openTransactions() const { return open_.size(); }
    std::uint64_t messageBytes() const { return messageBytes_; }

    // Writes a signed message and makes it durable; the counters and open transactions follow it.
    void append(const RecordHeader& header, const Bytes& message);
    // Visits the messages stored in the first `end` bytes in order; stops when visit returns false.
    void forEachMessage(std::uint64_t end,
                        const std::function<bool(const RecordHeader&, const Bytes& message)>& visit) const;
    // Empties the message store; the counters and the transactions still open are kept.
    void deleteMessages();

    // Interface switches and credentials, persisted by saveState.
    bool ersEnabled = false;
    bool ctssEnabled = true;
    Secret adminPin, timeAdminPin, puk;
    void saveState();

private:
    Store() = default;
    void create(const std::string& folder);
    void load(const std::string& folder);
    void readState();
    void scanMessages();
    void apply(const RecordHeader& header);

    std::string folder_;
    Key key_;
    Bytes publicPoint_;
    SerialNumber serial_{};
    Bytes certificate_;
    CertificateFacts certificateFacts_;
    std::uint64_t lastTransaction_ = 0;
    std::uint64_t lastSignature_ = 0;
    std::set<std::pair<std::string, std::uint64_t>> open_;
    std::set<std::pair<std::string, std::uint64_t>> openAtDeletion_;
    int messagesFd_ = -1;
    std::uint64_t messageBytes_ = 0; // where the records end
    std::uint64_t allocated_ = 0;    // the file's size: records, then zeros written ahead
};

// Factory credentials of a new store (the till's delivered defaults).
inline constexpr const char* FactoryAdminPin = "12345";
inline constexpr const char* FactoryTimeAdminPin = "12345";
inline constexpr const char* FactoryPuk = "123456";

Secret makeSecret(const std::string& value, int retries);
bool matches(const Secret& secret, const std::uint8_t* value, std::size_t size);

} // namespace zvtse
