// The export archive as an auditor's tools read it: names, certificate, info.csv, and every log
// message checked against the certificate in the archive.
#include "TseTestSupport.h"
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

namespace tsetest {
namespace {

// The facts of a TR-03151 transaction log (kept with the tests so they run without outside files).
const Bytes TransactionLogOid = {0x04, 0x00, 0x7f, 0x00, 0x07,
                                 0x03, 0x07, 0x01, 0x01}; // 0.4.0.127.0.7.3.7.1.1
const Bytes EcdsaPlainSha384Oid = {0x04, 0x00, 0x7f, 0x00, 0x07,
                                   0x01, 0x01, 0x04, 0x01, 0x04}; // …7.1.1.4.1.4

// One export split by file: the certificate's file name and bytes, the info.csv text, and every
// .log file keyed by its name.
struct Archive {
    std::string certificateName, certificate, info;
    std::map<std::string, std::string> logs;
};

// Files are sorted by suffix only; the size checks (more than 9 for "_X509.cer", more than 4 for
// ".log") make sure a name has something in front of its suffix. A second certificate or any other
// file fails the test.
Archive split(const std::string& tar) {
    Archive a;
    for (const TarFile& f : readTar(tar)) {
        if (f.name == "info.csv")
            a.info = f.data;
        else if (f.name.size() > 9 && f.name.substr(f.name.size() - 9) == "_X509.cer") {
            EXPECT_TRUE(a.certificateName.empty()) << "one certificate";
            a.certificateName = f.name;
            a.certificate = f.data;
        } else if (f.name.size() > 4 && f.name.substr(f.name.size() - 4) == ".log") {
            a.logs[f.name] = f.data;
        } else {
            ADD_FAILURE() << "unexpected file " << f.name;
        }
    }
    return a;
}

// Rebuilds the file name a log message must have from its own fields. The operation type loses its
// 11-character "Transaction" suffix, so "FinishTransaction" becomes "Finish"; with logTime
// 1693577100, counter 2, transaction 1 and client KASSE1 the result is
// "Unixt_1693577100_Sig-2_Log-Tra_No-1_Finish_Client-KASSE1.log".
std::string nameOf(const LogMessage& m) {
    const std::string op =
        m.operationType.substr(0, m.operationType.size() - std::string("Transaction").size());
    return "Unixt_" + std::to_string(m.logTime) + "_Sig-" + std::to_string(m.signatureCounter) +
           "_Log-Tra_No-" + std::to_string(m.transactionNumber) + "_" + op + "_Client-" + m.clientId + ".log";
}

using ArchiveTest = TseTest;

TEST_F(ArchiveTest, EveryLogMessageVerifiesAgainstTheCertificateInTheArchive) {
    start();
    // The first booking on KASSE1 takes signature counters 1 and 2; the second register's start,
    // update and finish take 3 to 5.
    const Booking first = book("KASSE1");
    ASSERT_EQ(first.finishCode, WORM_ERROR_NOERROR);
    // An order with an update in between, on a second register, and a process data of 300 bytes
    // (long DER lengths).
    const std::string order(300, 'x');
    WormTransactionResponse* r = w.worm_transaction_response_new(ctx);
    ASSERT_EQ(w.worm_transaction_start(ctx, "KASSE 2", nullptr, 0, "Bestellung-V1", r), WORM_ERROR_NOERROR);
    const worm_uint tx = w.worm_transaction_response_transactionNumber(r);
    // 13 is the length of the text 1;"Bier";4.80, counting both quote marks.
    ASSERT_EQ(w.worm_transaction_update(ctx, "KASSE 2", tx,
                                        reinterpret_cast<const unsigned char*>("1;\"Bier\";4.80"), 13,
                                        "Bestellung-V1", r),
              WORM_ERROR_NOERROR);
    ASSERT_EQ(w.worm_transaction_finish(ctx, "KASSE 2", tx,
                                        reinterpret_cast<const unsigned char*>(order.data()), order.size(),
                                        "Bestellung-V1", r),
              WORM_ERROR_NOERROR);
    w.worm_transaction_response_free(r);

    std::string tar;
    ASSERT_EQ(exportTar(tar), WORM_ERROR_NOERROR);
    const Archive a = split(tar);

    EXPECT_NE(a.info.find("\"description:\",\""), std::string::npos);
    EXPECT_NE(a.info.find("\"manufacturer:\",\""), std::string::npos);
    EXPECT_NE(a.info.find("\"version:\",\""), std::string::npos);

    const std::string serial = serialOfCertificate(a.certificate);
    // 64 hex characters stand for a 32-byte serial, the one every log message and the file name
    // must carry.
    ASSERT_EQ(serial.size(), 64u);
    EXPECT_EQ(a.certificateName, serial + "_X509.cer");
    // The subject names the serial number and says what kind of TSE this is.
    std::string subject = subjectOfCertificate(a.certificate) + "/";
    std::transform(subject.begin(), subject.end(), subject.begin(), ::tolower);
    std::string lowerSerial = serial;
    std::transform(lowerSerial.begin(), lowerSerial.end(), lowerSerial.begin(), ::tolower);
    EXPECT_NE(subject.find("test and training"), std::string::npos) << subject;
    EXPECT_NE(subject.find("/cn=" + lowerSerial + "/"), std::string::npos) << subject;

    ASSERT_EQ(a.logs.size(), 5u);
    std::map<std::uint64_t, std::string> byCounter;
    for (const auto& [name, der] : a.logs) {
        SCOPED_TRACE(name);
        const LogMessage m = parseLogMessage(der);
        EXPECT_EQ(m.version, 2u);
        EXPECT_EQ(m.certifiedDataType, TransactionLogOid);
        EXPECT_EQ(m.signatureAlgorithm, EcdsaPlainSha384Oid);
        EXPECT_EQ(hex(m.serialNumber.data(), m.serialNumber.size()), serial);
        EXPECT_EQ(name, nameOf(m));
        EXPECT_TRUE(verifySignature(a.certificate, m.signedPart, m.signature));
        // Flipping the lowest bit of the last signed byte must break the signature, which shows
        // the check really covers the signed data.
        Bytes tampered = m.signedPart;
        tampered.back() ^= 1;
        EXPECT_FALSE(verifySignature(a.certificate, tampered, m.signature));
        // Keyed by counter so the comparison below checks order and content together, whatever
        // order the files came in.
        byCounter[m.signatureCounter] = m.operationType + " " + m.clientId + " " + m.processType;
    }
    // One signature counter over all messages, in the order they were made.
    const std::map<std::uint64_t, std::string> expected = {{1, "StartTransaction KASSE1 SonstigerVorgang"},
                                                           {2, "FinishTransaction KASSE1 Kassenbeleg-V1"},
                                                           {3, "StartTransaction KASSE 2 Bestellung-V1"},
                                                           {4, "UpdateTransaction KASSE 2 Bestellung-V1"},
                                                           {5, "FinishTransaction KASSE 2 Bestellung-V1"}};
    EXPECT_EQ(byCounter, expected);

    // The finish response carries what the archive holds.
    const LogMessage finish = parseLogMessage(
        a.logs.at("Unixt_" + std::to_string(first.logTime) + "_Sig-2_Log-Tra_No-1_Finish_Client-KASSE1.log"));
    // The signature returned at finish must be the very one stored in the archive.
    EXPECT_EQ(finish.signature, first.signature);
    EXPECT_EQ(finish.processData, "Beleg^11.90_0.00_0.00_0.00_0.00^11.90:Unbar");
    const LogMessage big = parseLogMessage(a.logs.at("Unixt_" + std::to_string(first.logTime) +
                                                     "_Sig-5_Log-Tra_No-2_Finish_Client-KASSE 2.log"));
    EXPECT_EQ(big.processData, order);
}

TEST_F(ArchiveTest, NamesCarryTheLogTimeOf1405On1September2023) {
    start(SeptemberFirst1405);
    const Booking b = book();
    ASSERT_EQ(b.finishCode, WORM_ERROR_NOERROR);
    EXPECT_EQ(b.logTime, SeptemberFirst1405);
    std::string tar;
    ASSERT_EQ(exportTar(tar), WORM_ERROR_NOERROR);
    const Archive a = split(tar);
    EXPECT_EQ(a.logs.count("Unixt_1693577100_Sig-1_Log-Tra_No-1_Start_Client-KASSE1.log"), 1u);
    EXPECT_EQ(a.logs.count("Unixt_1693577100_Sig-2_Log-Tra_No-1_Finish_Client-KASSE1.log"), 1u);
}

TEST_F(ArchiveTest, CertificateCallAgreesWithTheArchive) {
    start();
    uint32_t size = 0;
    ASSERT_EQ(w.worm_getLogMessageCertificate(ctx, nullptr, &size), WORM_ERROR_NOERROR);
    std::string pem(size, '?');
    // A buffer one byte short is refused and the needed size is written back through the same
    // pointer.
    uint32_t small = size - 1;
    EXPECT_EQ(w.worm_getLogMessageCertificate(ctx, reinterpret_cast<unsigned char*>(pem.data()), &small),
              WORM_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(small, size);
    ASSERT_EQ(w.worm_getLogMessageCertificate(ctx, reinterpret_cast<unsigned char*>(pem.data()), &size),
              WORM_ERROR_NOERROR);
    EXPECT_EQ(pem.back(), '\0') << "zero-terminated";
    // rfind with start position 0 only matches at position 0, so this checks that the PEM begins
    // with the header.
    EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);

    WormInfo* info = w.worm_info_new(ctx);
    ASSERT_EQ(w.worm_info_read(info), WORM_ERROR_NOERROR);
    const unsigned char* key = nullptr;
    const unsigned char* serial = nullptr;
    worm_uint keySize = 0, serialSize = 0;
    w.worm_info_tsePublicKey(info, &key, &keySize);
    w.worm_info_tseSerialNumber(info, &serial, &serialSize);
    // 97 bytes is 0x04 followed by two 48-byte coordinates.
    ASSERT_EQ(keySize, 97u) << "uncompressed P-384 point";
    EXPECT_EQ(key[0], 0x04);
    std::string tar;
    ASSERT_EQ(exportTar(tar), WORM_ERROR_NOERROR);
    const Archive a = split(tar);
    EXPECT_EQ(hex(serial, serialSize), serialOfCertificate(a.certificate));
    w.worm_info_free(info);
}

TEST_F(ArchiveTest, FilteredExportsHoldTheSelectedMessages) {
    start();
    // Three bookings give transactions 1 to 3 with a start and a finish each: six messages,
    // transaction 2 on KASSE2.
    book("KASSE1");
    book("KASSE2");
    book("KASSE1");
    struct Case {
        const char* what;
        std::function<WormError(std::string&)> run;
        std::size_t logs;
    };
    // Appends each chunk to the string passed as d; returning 0 lets the export go on.
    auto collect = [](const unsigned char* c, unsigned int n, void* d) {
        static_cast<std::string*>(d)->append(reinterpret_cast<const char*>(c), n);
        return 0;
    };
    const std::vector<Case> cases = {
        {"transactions 2 to 3",
         [&](std::string& t) {
             // Transactions 2 and 3, two messages each: 4 logs.
             return w.worm_export_tar_filtered_transaction(ctx, 2, 3, nullptr, collect, &t);
         },
         4},
        {"transactions 1 to 3 of KASSE1",
         [&](std::string& t) {
             // Only transactions 1 and 3 belong to KASSE1 in this range: 4 logs.
             return w.worm_export_tar_filtered_transaction(ctx, 1, 3, "KASSE1", collect, &t);
         },
         4},
        {"the minute of the bookings",
         [&](std::string& t) {
             // Both ends are taken as inclusive seconds; an empty client string filters on no
             // client, so all six messages are in.
             return w.worm_export_tar_filtered_time(ctx, SeptemberFirst1405, SeptemberFirst1405 + 59, "",
                                                    collect, &t);
         },
         6},
        {"a day later",
         [&](std::string& t) {
             return w.worm_export_tar_filtered_time(ctx, SeptemberFirst1405 + 86400,
                                                    SeptemberFirst1405 + 86400, nullptr, collect, &t);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string tar;
        ASSERT_EQ(c.run(tar), WORM_ERROR_NOERROR);
        const Archive a = split(tar);
        EXPECT_EQ(a.logs.size(), c.logs);
        EXPECT_FALSE(a.certificate.empty());
    }
    std::string tar;
    // A range whose first transaction is above its last is refused.
    EXPECT_EQ(w.worm_export_tar_filtered_transaction(ctx, 3, 2, nullptr, collect, &tar),
              WORM_ERROR_INVALID_PARAMETER);
}

TEST_F(ArchiveTest, ReceiverThatRefusesEndsTheExportAndKeepsTheStore) {
    start();
    book();
    int calls = 0;
    // Counts its calls and returns nonzero, which stops the export after the first chunk.
    auto refuse = [](const unsigned char*, unsigned int, void* d) {
        ++*static_cast<int*>(d);
        return 1;
    };
    EXPECT_EQ(w.worm_export_tar(ctx, refuse, &calls), WORM_ERROR_EXPORT_FAILED);
    EXPECT_EQ(calls, 1);
    // The broken export does not count as handed out, so nothing may be deleted.
    EXPECT_EQ(w.worm_export_deleteStoredData(ctx), WORM_ERROR_EXPORT_UNACKNOWLEDGED_DATA);
    std::string tar;
    ASSERT_EQ(exportTar(tar), WORM_ERROR_NOERROR);
    // The store still holds the booking's start and finish.
    EXPECT_EQ(split(tar).logs.size(), 2u);
}

TEST_F(ArchiveTest, DeletionTakesOnlyWhatACompleteExportHandedOut) {
    start();
    book();
    std::string tar;
    // Not exported yet; then exported, but a message came after; a filtered export does not count.
    EXPECT_EQ(w.worm_export_deleteStoredData(ctx), WORM_ERROR_EXPORT_UNACKNOWLEDGED_DATA);
    ASSERT_EQ(exportTar(tar), WORM_ERROR_NOERROR);
    book();
    // The booking after the full export left new messages unexported, so deletion is refused
    // again.
    EXPECT_EQ(w.worm_export_deleteStoredData(ctx), WORM_ERROR_EXPORT_UNACKNOWLEDGED_DATA);
    auto collect = [](const unsigned char* c, unsigned int n, void* d) {
        static_cast<std::string*>(d)->append(reinterpret_cast<const char*>(c), n);
        return 0;
    };
    ASSERT_EQ(w.worm_export_tar_filtered_transaction(ctx, 1, 2, nullptr, collect, &tar), WORM_ERROR_NOERROR);
    // A filtered export over all transactions still does not free the data for deletion.
    EXPECT_EQ(w.worm_export_deleteStoredData(ctx), WORM_ERROR_EXPORT_UNACKNOWLEDGED_DATA);
    // Only the administrator deletes.
    ASSERT_EQ(exportTar(tar), WORM_ERROR_NOERROR);
    // The export right before the logout covers everything, so only the logout explains the
    // refusal that follows.
    ASSERT_EQ(w.worm_user_logout(ctx, WORM_USER_ADMIN), WORM_ERROR_NOERROR);
    EXPECT_EQ(w.worm_export_deleteStoredData(ctx), WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN);
    ASSERT_EQ(login(FactoryPin), WORM_ERROR_NOERROR);
    EXPECT_EQ(w.worm_export_deleteStoredData(ctx), WORM_ERROR_NOERROR);

    ASSERT_EQ(exportTar(tar), WORM_ERROR_NOERROR);
    const Archive empty = split(tar);
    // After deletion an export holds no log messages but still carries the certificate.
    EXPECT_TRUE(empty.logs.empty());
    EXPECT_FALSE(empty.certificate.empty());
    // The counters go on after the deletion, also after a restart.
    close();
    start();
    const Booking next = book();
    // The two bookings before used transactions 1 and 2 and signatures 1 to 4, so the counters go
    // on at 3 and 5 despite the deletion and the restart.
    EXPECT_EQ(next.transaction, 3u);
    EXPECT_EQ(next.startSignature, 5u);
}

} // namespace
} // namespace tsetest
