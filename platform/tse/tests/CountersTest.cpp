// Transaction numbers and the signature counter only ever grow: across restarts, after a killed
// process and after a record cut off by a crash.
#include "TseTestSupport.h"
#include <csignal>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace tsetest {
namespace {

using CountersTest = TseTest;

TEST_F(CountersTest, GoOnAcrossReopening) {
    start();
    const Booking a = book();
    const Booking b = book();
    EXPECT_EQ(a.transaction, 1u);
    EXPECT_EQ(a.startSignature, 1u);
    EXPECT_EQ(a.finishSignature, 2u);
    EXPECT_EQ(b.transaction, 2u);
    EXPECT_EQ(b.finishSignature, 4u);
    close();
    start();
    const Booking c = book();
    EXPECT_EQ(c.transaction, 3u);
    EXPECT_EQ(c.startSignature, 5u);
    WormInfo* info = w.worm_info_new(ctx);
    ASSERT_EQ(w.worm_info_read(info), WORM_ERROR_NOERROR);
    EXPECT_EQ(w.worm_info_createdSignatures(info), 6u);
    EXPECT_EQ(w.worm_info_remainingSignatures(info), w.worm_info_maxSignatures(info) - 6);
    w.worm_info_free(info);
}

TEST_F(CountersTest, OpenTransactionsSurviveReopening) {
    start();
    const worm_uint tx = startOrder();
    ASSERT_NE(tx, 0u);
    close();
    start();
    EXPECT_EQ(finishOrder("KASSE1", tx), WORM_ERROR_NOERROR);
    EXPECT_EQ(finishOrder("KASSE1", tx), WORM_ERROR_TRANSACTION_NOT_STARTED);
}

// A child process books as fast as it can and reports every booking it got back; it is killed at
// some moment. Whatever it reported must be in the store, and nothing it got may be handed out again.
TEST_F(CountersTest, KilledProcessNeverRepeatsACounter) {
    std::set<std::uint64_t> reportedSignatures;
    std::uint64_t highestTransaction = 0, highestSignature = 0;
    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            start();
            for (;;) {
                const Booking b = book();
                if (b.finishCode != WORM_ERROR_NOERROR) _exit(2);
                const std::uint64_t report[3] = {b.transaction, b.startSignature, b.finishSignature};
                if (write(fds[1], report, sizeof report) != sizeof report) _exit(3);
            }
        }
        ::close(fds[1]);
        const int kills[] = {3, 7, 12};
        for (int got = 0; got < kills[round];) {
            std::uint64_t report[3];
            ASSERT_EQ(read(fds[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
            ++got;
            EXPECT_GT(report[0], highestTransaction);
            EXPECT_GT(report[1], highestSignature);
            highestTransaction = report[0];
            highestSignature = report[2];
            reportedSignatures.insert(report[1]);
            reportedSignatures.insert(report[2]);
        }
        usleep(1000 * (round + 1));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Reports written before the kill but not read yet count as handed out too.
        std::uint64_t report[3];
        while (read(fds[0], report, sizeof report) == static_cast<ssize_t>(sizeof report)) {
            highestTransaction = report[0];
            highestSignature = report[2];
            reportedSignatures.insert(report[1]);
            reportedSignatures.insert(report[2]);
        }
        ::close(fds[0]);
    }
    start();
    const Booking after = book();
    ASSERT_EQ(after.finishCode, WORM_ERROR_NOERROR);
    EXPECT_GT(after.transaction, highestTransaction);
    EXPECT_GT(after.startSignature, highestSignature);

    std::string tar;
    ASSERT_EQ(exportTar(tar), WORM_ERROR_NOERROR);
    std::set<std::uint64_t> stored;
    for (const TarFile& f : readTar(tar))
        if (f.name.size() > 4 && f.name.substr(f.name.size() - 4) == ".log")
            stored.insert(parseLogMessage(f.data).signatureCounter);
    for (const std::uint64_t s : reportedSignatures)
        EXPECT_EQ(stored.count(s), 1u) << "signature " << s;
}

// Where the records of messages.dat end: the space after them is zeros written ahead.
std::size_t recordsEnd(const std::string& bytes) {
    std::size_t offset = 0;
    while (offset + 8 <= bytes.size() && bytes.compare(offset, 4, "ZVLM") == 0) {
        std::size_t size = 0;
        for (int i = 3; i >= 0; --i)
            size = size << 8 | static_cast<unsigned char>(bytes[offset + 4 + i]);
        offset += size;
    }
    return offset;
}

// What an interrupted write can leave after the last record: it lands in the zeros written ahead.
TEST_F(CountersTest, RecordCutOffByACrashIsDroppedAndTheStoreGoesOn) {
    start();
    book();
    close();
    const std::string messages = drive + "TSE_STORE/messages.dat";
    const std::string intact = readFile(messages);
    // The first record; its size is the little-endian word after the 4-byte record mark.
    std::size_t firstSize = 0;
    for (int i = 3; i >= 0; --i)
        firstSize = firstSize << 8 | static_cast<unsigned char>(intact[4 + i]);
    ASSERT_LT(firstSize, intact.size());
    const std::string record = intact.substr(0, firstSize);
    const std::vector<std::pair<const char*, std::string>> tails = {
        {"part of a header", record.substr(0, 6)},
        {"a record without its end", record.substr(0, record.size() - 20)},
        {"a whole record with a wrong checksum", record.substr(0, record.size() - 1) + "?"},
        {"zeros that never got their data", std::string(300, '\0')},
    };
    std::uint64_t transaction = 1;
    for (const auto& [what, tail] : tails) {
        SCOPED_TRACE(what);
        close();
        {
            const std::size_t end = recordsEnd(readFile(messages));
            std::fstream file(messages, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(end));
            file << tail;
        }
        start();
        const Booking b = book();
        ASSERT_EQ(b.finishCode, WORM_ERROR_NOERROR);
        EXPECT_EQ(b.transaction, ++transaction);
        std::string tar;
        ASSERT_EQ(exportTar(tar), WORM_ERROR_NOERROR);
        EXPECT_EQ(readTar(tar).size(), 2 + 2 * transaction);
    }
}

// A store whose file ends at its last record (as stores were written before the space was written
// ahead) opens, keeps every record and goes on after them.
TEST_F(CountersTest, StoreWithoutSpaceAheadGoesOn) {
    start();
    book();
    book();
    close();
    const std::string messages = drive + "TSE_STORE/messages.dat";
    const std::string bytes = readFile(messages);
    const std::size_t end = recordsEnd(bytes);
    ASSERT_GT(end, 0u);
    ASSERT_EQ(bytes.find_first_not_of('\0', end), std::string::npos);
    std::ofstream(messages, std::ios::binary | std::ios::trunc) << bytes.substr(0, end);
    start();
    const Booking b = book();
    ASSERT_EQ(b.finishCode, WORM_ERROR_NOERROR);
    EXPECT_EQ(b.transaction, 3u);
    close();
    start();
    EXPECT_EQ(book().transaction, 4u);
    std::string tar;
    ASSERT_EQ(exportTar(tar), WORM_ERROR_NOERROR);
    EXPECT_EQ(readTar(tar).size(), 2 + 2 * 4u);
}

TEST_F(CountersTest, DamageInsideTheStoreIsReportedNeverCutAway) {
    start();
    for (int i = 0; i < 3; ++i)
        book();
    close();
    const std::string messages = drive + "TSE_STORE/messages.dat";
    const std::string intact = readFile(messages);
    auto damage = [&](std::size_t at) {
        std::string bytes = intact;
        bytes[at] ^= 0x55;
        std::ofstream(messages, std::ios::binary | std::ios::trunc) << bytes;
    };
    // A damaged record header: the TSE does not open, and the store keeps every byte.
    damage(0);
    EXPECT_EQ(init(), WORM_ERROR_IO);
    EXPECT_EQ(readFile(messages).size(), intact.size());
    // A damaged message inside the first record: the export, which checks every record, refuses.
    damage(100);
    start();
    std::string tar;
    EXPECT_EQ(exportTar(tar), WORM_ERROR_IO);
    EXPECT_FALSE(tar.size() >= 1024 && tar.find_first_not_of('\0', tar.size() - 1024) == std::string::npos)
        << "a broken-off archive gets no end-of-archive blocks";
}

} // namespace
} // namespace tsetest
