/*
 * Builds the DER transaction log message. The signed part is the elements from version to log
 * time, concatenated without an outer wrapper. The final message wraps that part and the signature
 * in one SEQUENCE. Archive file names are formed from the same fields.
 */
#include "LogMessage.h"

namespace zvtse {

namespace {
// 0.4.0.127.0.7.3.7.1.1: transaction log
constexpr std::uint8_t TransactionLogOid[] = {0x04, 0x00, 0x7f, 0x00, 0x07, 0x03, 0x07, 0x01, 0x01};
// 0.4.0.127.0.7.1.1.4.1.4: ecdsa-plain-SHA384
constexpr std::uint8_t EcdsaPlainSha384Oid[] = {0x04, 0x00, 0x7f, 0x00, 0x07, 0x01, 0x01, 0x04, 0x01, 0x04};

struct OperationNames {
    std::string_view type, name;
};
// Indexed by the enum's value, so the rows must stay in the order Start, Update, Finish.
constexpr OperationNames Names[] = {
    {"StartTransaction", "Start"}, {"UpdateTransaction", "Update"}, {"FinishTransaction", "Finish"}};

std::string_view operationType(Operation operation) {
    return Names[static_cast<int>(operation)].type;
}
} // namespace

std::string_view operationName(Operation operation) {
    return Names[static_cast<int>(operation)].name;
}

der::Bytes signedPart(const TransactionLog& log) {
    using namespace der;
    Bytes out;
    // A capacity estimate for the fixed elements plus the process data; going beyond it only
    // reallocates.
    out.reserve(320 + log.processDataSize);
    appendUnsigned(out, Integer, 2);
    appendTlv(out, ObjectIdentifier, TransactionLogOid, sizeof TransactionLogOid);
    appendTlv(out, contextPrimitive(0), operationType(log.operation));
    appendTlv(out, contextPrimitive(1), log.clientId);
    appendTlv(out, contextPrimitive(2), log.processData, log.processDataSize);
    appendTlv(out, contextPrimitive(3), log.processType);
    // Tag [4] is not written; the transaction number follows the process type directly.
    appendUnsigned(out, contextPrimitive(5), log.transactionNumber);
    appendTlv(out, OctetString, log.serialNumber.data(), log.serialNumber.size());
    Bytes algorithm;
    appendTlv(algorithm, ObjectIdentifier, EcdsaPlainSha384Oid, sizeof EcdsaPlainSha384Oid);
    appendTlv(out, Sequence, algorithm.data(), algorithm.size());
    appendUnsigned(out, Integer, log.signatureCounter);
    appendUnsigned(out, Integer, log.logTime);
    return out;
}

der::Bytes logMessage(const der::Bytes& signedPart, const PlainSignature& signature) {
    der::Bytes body = signedPart;
    der::appendTlv(body, der::OctetString, signature.data(), signature.size());
    der::Bytes out;
    // Room for the SEQUENCE tag and a length of up to five bytes.
    out.reserve(body.size() + 6);
    der::appendTlv(out, der::Sequence, body.data(), body.size());
    return out;
}

std::string archiveName(Operation operation, std::string_view clientId, std::uint64_t transactionNumber,
                        std::uint64_t signatureCounter, std::uint64_t logTime) {
    // Finish, client "K1", transaction 3, counter 7 and log time 100 give
    // "Unixt_100_Sig-7_Log-Tra_No-3_Finish_Client-K1.log". The client id is copied into the name
    // unchanged.
    std::string name = "Unixt_" + std::to_string(logTime) + "_Sig-" + std::to_string(signatureCounter) +
                       "_Log-Tra_No-" + std::to_string(transactionNumber) + "_";
    name += operationName(operation);
    name += "_Client-";
    name += clientId;
    name += ".log";
    return name;
}

} // namespace zvtse
