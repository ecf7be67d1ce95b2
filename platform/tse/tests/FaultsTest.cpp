// The fault switches of TSE_FAULT.TXT, and a stick pulled out: the failing call reports the fault,
// nothing is stored and no counter is used up.
#include "TseTestSupport.h"
#include <filesystem>

namespace tsetest {
namespace {

using FaultsTest = TseTest;

struct FaultCase {
    const char* what;
    const char* switches;
    WormError startCode;
    const char* switchesAfter; // the file after the call
};

// Each case reopens the store before writing its switches, so a "fail *" line cannot hit that
// openStore call and fires on the booking's start instead. The number of successful starts is
// counted so the last booking can show that no failed call used up a transaction number.
TEST_F(FaultsTest, SwitchesMakeTheCallFailWithTheirCode) {
    // "fail" lines fire once and are removed from the file, while "full", "worn-out", "expires"
    // and "removed" stay. A bare "fail" gives the code of 3, and decimal and hexadecimal codes are
    // both read. The two expires rows differ by one second and give opposite results, which pins
    // where the expiry check against the store's clock flips. With "removed", the card error wins
    // and the "fail * 3" line stays unused.
    const std::vector<FaultCase> cases = {
        {"the next start fails with its code", "fail worm_transaction_start 3\n", WORM_ERROR_IO, ""},
        {"hexadecimal code", "fail worm_transaction_start 0x1001\n", WORM_ERROR_UNKNOWN, ""},
        {"default code", "fail worm_transaction_start\n", WORM_ERROR_IO, ""},
        {"the next call, whichever", "fail * 4\nfull\n", WORM_ERROR_TIMEOUT, "full\n"},
        {"only the first matching line fires", "fail * 5\nfail * 6\n", WORM_ERROR_OUTOFMEM, "fail * 6\n"},
        {"another entry point is untouched", "fail worm_export_tar 3\n", WORM_ERROR_NOERROR,
         "fail worm_export_tar 3\n"},
        {"full store", "full\n", WORM_ERROR_STORE_FULL_INTERNAL, "full\n"},
        {"worn out", "worn-out # no signatures left\n", WORM_ERROR_TRANSACTION_SIGNATURES_EXCEEDED,
         "worn-out # no signatures left\n"},
        {"certificate expired", "expires 1693577099\n", WORM_ERROR_CERTIFICATE_EXPIRED,
         "expires 1693577099\n"},
        {"certificate expires this second", "expires 1693577100\n", WORM_ERROR_NOERROR,
         "expires 1693577100\n"},
        {"stick removed", "removed\nfail * 3\n", WORM_ERROR_NO_WORM_CARD, "removed\nfail * 3\n"},
    };
    start();
    std::uint64_t transactions = 0;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock is set again for every case, ahead of the switches, so each booking runs
        // against the same time.
        ASSERT_EQ(w.worm_transaction_openStore(ctx, SeptemberFirst1405), WORM_ERROR_NOERROR);
        writeFaults(c.switches);
        const Booking b = book();
        EXPECT_EQ(b.startCode, c.startCode);
        // Shows exactly which lines were consumed. "fail * 5\nfail * 6\n" leaves "fail * 6\n": one
        // line per call.
        EXPECT_EQ(readFile(drive + "TSE_FAULT.TXT"), c.switchesAfter);
        if (b.startCode == WORM_ERROR_NOERROR) ++transactions;
        // Clears the switches so nothing leaks into the next case, including lines that never
        // fired.
        std::filesystem::remove(drive + "TSE_FAULT.TXT");
        if (c.startCode == WORM_ERROR_NO_WORM_CARD) start(); // a removed stick lost its session
    }
    // The failed calls used up no number.
    EXPECT_EQ(book().transaction, transactions + 1);
}

// Switches also shape the information read. "full" makes size equal to capacity, "worn-out" leaves
// no remaining signatures, and "expires" sets the reported expiration date. The info object is
// created before the switches are written, and the switches take effect at the read.
TEST_F(FaultsTest, InformationShowsAFullOrWornOutTse) {
    start();
    WormInfo* info = w.worm_info_new(ctx);
    writeFaults("full\nworn-out\nexpires 1700000000\n");
    ASSERT_EQ(w.worm_info_read(info), WORM_ERROR_NOERROR);
    EXPECT_EQ(w.worm_info_size(info), w.worm_info_capacity(info));
    EXPECT_EQ(w.worm_info_remainingSignatures(info), 0u);
    EXPECT_EQ(w.worm_info_certificateExpirationDate(info), 1700000000u);
    // A fail line aimed at worm_info_read hits only that entry point; code 3 gives WORM_ERROR_IO
    // here, as it does for a start.
    writeFaults("fail worm_info_read 3\n");
    EXPECT_EQ(w.worm_info_read(info), WORM_ERROR_IO);
    w.worm_info_free(info);
}

// Renaming TSE_COMM.DAT away is what the library sees as a stick pulled out, and putting it back
// does not restore the old session.
TEST_F(FaultsTest, StickPulledOutLosesTheSessionUntilStartedAgain) {
    start();
    ASSERT_EQ(book().finishCode, WORM_ERROR_NOERROR);
    std::filesystem::rename(drive + "TSE_COMM.DAT", drive + "away");
    EXPECT_EQ(book().startCode, WORM_ERROR_NO_WORM_CARD);
    WormInfo* info = w.worm_info_new(ctx);
    EXPECT_EQ(w.worm_info_read(info), WORM_ERROR_NO_WORM_CARD);
    std::filesystem::rename(drive + "away", drive + "TSE_COMM.DAT");
    // Back in, it needs its self-test, login and clock again, as after a power cycle.
    EXPECT_EQ(book().startCode, WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST);
    // The steps must come in this order: self-test, then login, and only then can the store's
    // clock be set again.
    ASSERT_EQ(w.worm_tse_runSelfTest(ctx, "KASSE1"), WORM_ERROR_NOERROR);
    EXPECT_EQ(w.worm_transaction_openStore(ctx, SeptemberFirst1405),
              WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN);
    ASSERT_EQ(login(FactoryPin), WORM_ERROR_NOERROR);
    ASSERT_EQ(w.worm_transaction_openStore(ctx, SeptemberFirst1405), WORM_ERROR_NOERROR);
    const Booking b = book();
    EXPECT_EQ(b.finishCode, WORM_ERROR_NOERROR);
    // Number 2 follows the single earlier booking, so the starts refused while the stick was out
    // took no number.
    EXPECT_EQ(b.transaction, 2u);
    w.worm_info_free(info);
}

// Each fail line fires once for its own entry point, so every step fails once and the retry
// succeeds. The expected codes show that 2, 0x1310 and 0x1100 map to the card, self-test and
// authentication errors.
TEST_F(FaultsTest, StartupStepCanBeMadeToFail) {
    writeFaults("fail worm_init 2\nfail worm_tse_runSelfTest 0x1310\nfail worm_user_login 0x1100\n");
    EXPECT_EQ(init(), WORM_ERROR_NO_WORM_CARD);
    ASSERT_EQ(init(), WORM_ERROR_NOERROR);
    EXPECT_EQ(w.worm_tse_runSelfTest(ctx, "KASSE1"), WORM_ERROR_SELF_TEST_FAILED_CSP);
    ASSERT_EQ(w.worm_tse_runSelfTest(ctx, "KASSE1"), WORM_ERROR_NOERROR);
    // Starts at -1 so a login that writes the remaining count is visible.
    int left = -1;
    EXPECT_EQ(login(FactoryPin, &left), WORM_ERROR_AUTHENTICATION_FAILED);
    EXPECT_EQ(login(FactoryPin, &left), WORM_ERROR_NOERROR);
    EXPECT_EQ(left, 3) << "a simulated failure costs no real retry";
}

} // namespace
} // namespace tsetest
