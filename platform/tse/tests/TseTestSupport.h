// What the TSE tests share: the library loaded with dlopen exactly as the till loads it, a TSE drive
// in a temporary folder, and readers for the export archive and its log messages that use only the
// ustar layout and OpenSSL, never the library's own code.
#pragma once

#include "WormAPI.h"
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tsetest {

using Bytes = std::vector<std::uint8_t>;

#define ZV_WORM_FUNCTIONS(X)                                                                                 \
    X(worm_getVersion)                                                                                       \
    X(worm_signatureAlgorithm)                                                                               \
    X(worm_logTimeFormat) X(worm_init) X(worm_cleanup) X(worm_info_new) X(worm_info_free) X(                 \
        worm_info_read) X(worm_info_capacity) X(worm_info_size) X(worm_info_hasValidTime)                    \
        X(worm_info_hasPassedSelfTest) X(worm_info_isCtssInterfaceActive) X(                                 \
            worm_info_isErsInterfaceActive) X(worm_info_initializationState) X(worm_info_firmwareVersion)    \
            X(worm_info_startedTransactions) X(worm_info_maxStartedTransactions) X(                          \
                worm_info_createdSignatures) X(worm_info_maxSignatures) X(worm_info_remainingSignatures)     \
                X(worm_info_certificateExpirationDate) X(worm_info_tsePublicKey) X(                          \
                    worm_info_tseSerialNumber) X(worm_info_tseDescription) X(worm_tse_factoryReset)          \
                    X(worm_tse_setup) X(worm_tse_ctss_enable) X(worm_tse_ers_enable) X(worm_tse_runSelfTest) \
                        X(worm_tse_updateTime) X(worm_user_login) X(worm_user_logout) X(worm_user_unblock)   \
                            X(worm_user_change_pin) X(worm_transaction_openStore) X(worm_transaction_start)  \
                                X(worm_transaction_update) X(worm_transaction_finish)                        \
                                    X(worm_transaction_response_new) X(worm_transaction_response_free)       \
                                        X(worm_transaction_response_logTime)                                 \
                                            X(worm_transaction_response_signatureCounter)                    \
                                                X(worm_transaction_response_transactionNumber)               \
                                                    X(worm_transaction_response_serialNumber) X(             \
                                                        worm_transaction_response_signature)                 \
                                                        X(worm_getLogMessageCertificate) X(worm_export_tar)  \
                                                            X(worm_export_tar_filtered_time)                 \
                                                                X(worm_export_tar_filtered_transaction)      \
                                                                    X(worm_export_deleteStoredData)

// Every entry point, resolved by name from libWormAPI.so; a missing one fails the test run.
struct Api {
#define ZV_DECLARE(name) decltype(&::name) name = nullptr;
    ZV_WORM_FUNCTIONS(ZV_DECLARE)
#undef ZV_DECLARE
    static const Api& get();
};

// 1 September 2023, 14:05:00 UTC
inline constexpr std::uint64_t SeptemberFirst1405 = 1693577100;
inline constexpr const char* FactoryPin = "12345";
inline constexpr const char* FactoryPuk = "123456";

struct Booking {
    WormError startCode = WORM_ERROR_UNKNOWN, finishCode = WORM_ERROR_UNKNOWN;
    std::uint64_t transaction = 0, startSignature = 0, finishSignature = 0, logTime = 0;
    Bytes signature; // of the finish
};

// A TSE drive (a temporary folder holding TSE_COMM.DAT) and a context on it.
class TseTest : public ::testing::Test {
protected:
    const Api& w = Api::get();
    std::string drive; // ends in '/'
    WormContext* ctx = nullptr;

    void SetUp() override;
    void TearDown() override;

    WormError init();
    void close();
    // init, self-test, admin login, ERS on and the clock set: the till's start sequence.
    void start(std::uint64_t time = SeptemberFirst1405);
    WormError login(const std::string& pin, int* remaining = nullptr);
    Booking book(const std::string& clientId = "KASSE1",
                 const std::string& finishData = "Beleg^11.90_0.00_0.00_0.00_0.00^11.90:Unbar");
    // An order ("Bestellung-V1") without data: its transaction number, 0 when the start failed.
    worm_uint startOrder(const char* clientId = "KASSE1");
    WormError finishOrder(const char* clientId, worm_uint transaction);
    WormError exportTar(std::string& archive);
    void writeFaults(const std::string& text);
    std::string readFile(const std::string& path) const;
};

struct TarFile {
    std::string name;
    std::string data;
};
// Reads a ustar archive (with pax path records); a malformed header fails the test.
std::vector<TarFile> readTar(const std::string& archive);

// One TR-03151 transaction log message, parsed with OpenSSL's ASN.1 reader.
struct LogMessage {
    std::uint64_t version = 0;
    Bytes certifiedDataType;
    std::string operationType, clientId, processData, processType;
    std::uint64_t transactionNumber = 0;
    Bytes serialNumber;
    Bytes signatureAlgorithm;
    std::uint64_t signatureCounter = 0, logTime = 0;
    Bytes signature;
    Bytes signedPart; // the element encodings from version to logTime
};
LogMessage parseLogMessage(const std::string& der);

// Checks a plain (r || s) ECDSA signature over SHA-384 with the public key of a DER certificate.
bool verifySignature(const std::string& certificateDer, const Bytes& signedPart, const Bytes& signature);
// The SHA-256 of the certificate's public key point, as upper-case hex.
std::string serialOfCertificate(const std::string& certificateDer);
std::string subjectOfCertificate(const std::string& certificateDer);
std::string hex(const std::uint8_t* data, std::size_t size);

} // namespace tsetest
