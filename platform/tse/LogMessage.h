// Transaction log messages (BSI TR-03151): the DER encoding, the part the signature covers, and the
// file name a message carries in the export archive (BSI TR-03153).
#pragma once

#include "Der.h"
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zvtse {

enum class Operation : std::uint8_t { Start = 0, Update = 1, Finish = 2 };

using SerialNumber = std::array<std::uint8_t, 32>;
using PlainSignature = std::array<std::uint8_t, 96>; // r || s of ECDSA P-384

struct TransactionLog {
    Operation operation = Operation::Start;
    std::string_view clientId;
    const std::uint8_t* processData = nullptr;
    std::size_t processDataSize = 0;
    std::string_view processType;
    std::uint64_t transactionNumber = 0;
    SerialNumber serialNumber{};
    std::uint64_t signatureCounter = 0;
    std::uint64_t logTime = 0; // Unix seconds, UTC
};

// The complete encodings of the elements from version to logTime, concatenated: what is signed.
der::Bytes signedPart(const TransactionLog& log);
// The log message: SEQUENCE { signedPart, signatureValue }.
der::Bytes logMessage(const der::Bytes& signedPart, const PlainSignature& signature);

// "Unixt_<logTime>_Sig-<counter>_Log-Tra_No-<transaction>_<Start|Update|Finish>_Client-<clientId>.log"
std::string archiveName(Operation operation, std::string_view clientId, std::uint64_t transactionNumber,
                        std::uint64_t signatureCounter, std::uint64_t logTime);

std::string_view operationName(Operation operation); // "Start", "Update", "Finish"

} // namespace zvtse
