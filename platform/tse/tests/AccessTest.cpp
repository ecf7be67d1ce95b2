// Finding the TSE, its states as the till drives them (self-test, login, clock), PIN and PUK.
#include "TseTestSupport.h"
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace tsetest {
namespace {

using AccessTest = TseTest;

TEST_F(AccessTest, FolderWithoutTseCommDatIsNoTse) {
    WormContext* c = nullptr;
    EXPECT_EQ(w.worm_init(&c, (drive + "missing").c_str()), WORM_ERROR_NO_WORM_CARD);
    std::filesystem::remove(drive + "TSE_COMM.DAT");
    EXPECT_EQ(w.worm_init(&c, drive.c_str()), WORM_ERROR_NO_WORM_CARD);
    EXPECT_EQ(c, nullptr);
    EXPECT_FALSE(std::filesystem::exists(drive + "TSE_STORE"))
        << "nothing is written to a folder that is no TSE";
    EXPECT_EQ(w.worm_init(&c, ""), WORM_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(w.worm_init(nullptr, drive.c_str()), WORM_ERROR_INVALID_PARAMETER);
}

// The key file must be readable only by its owner (0600) and the store folder open only to its
// owner (0700); the low nine mode bits are compared, so any group or other bit fails the test.
TEST_F(AccessTest, FirstUseSetsTheStoreUpWithItsKeyOutOfReach) {
    ASSERT_EQ(init(), WORM_ERROR_NOERROR);
    struct stat st {};
    ASSERT_EQ(stat((drive + "TSE_STORE/key.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((drive + "TSE_STORE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string state = readFile(drive + "TSE_STORE/state");
    // The factory PIN and PUK are searched as plain substrings of the state file, so the store may
    // keep them only in a form that does not contain them literally.
    EXPECT_EQ(state.find(FactoryPin), std::string::npos) << "no PIN in the clear";
    EXPECT_EQ(state.find(FactoryPuk), std::string::npos) << "no PUK in the clear";
}

// The env variable names a root folder, and the drive letter picks the subfolder of that name, so
// "E:" resolves to root/E.
TEST_F(AccessTest, DriveLetterNamesAFolderBelowTheDrivesRoot) {
    std::filesystem::create_directories(drive + "root/E");
    std::ofstream(drive + "root/E/TSE_COMM.DAT").put('\0');
    setenv("ZANQVELMORA_DRIVES", (drive + "root").c_str(), 1);
    // Upper and lower case letters, with or without a trailing backslash or slash, must all reach
    // the same folder.
    for (const char* form : {"E:", "e:", "E:\\", "E:/"}) {
        SCOPED_TRACE(form);
        WormContext* c = nullptr;
        ASSERT_EQ(w.worm_init(&c, form), WORM_ERROR_NOERROR);
        w.worm_cleanup(c);
    }
    WormContext* c = nullptr;
    // F has no folder below the root, so it is no TSE.
    EXPECT_EQ(w.worm_init(&c, "F:"), WORM_ERROR_NO_WORM_CARD);
    // The variable is removed again so later tests resolve drives without a root.
    unsetenv("ZANQVELMORA_DRIVES");
    // The key in root/E/TSE_STORE shows the store was set up in the folder the letter named.
    EXPECT_TRUE(std::filesystem::exists(drive + "root/E/TSE_STORE/key.pem"));
}

// The till's program folder holds the library and, in Laufwerke/, its drive folders.
TEST_F(AccessTest, WithoutADrivesRootTheDrivesLieBesideTheLibrary) {
    std::filesystem::create_directories(drive + "till/Laufwerke/E");
    std::ofstream(drive + "till/Laufwerke/E/TSE_COMM.DAT").put('\0');
    // The library is copied into the till folder and loaded from there, because without a drives
    // root the drive folders are found beside the loaded library file.
    std::filesystem::copy_file(WORMAPI_LIBRARY, drive + "till/libWormAPI.so");
    unsetenv("ZANQVELMORA_DRIVES");
    void* lib = dlopen((drive + "till/libWormAPI.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // The calls go through pointers taken from the copy, not through w, so that the copy's own
    // location is the one used; decltype gives each pointer the declared API signature.
    auto initAt = reinterpret_cast<decltype(&worm_init)>(dlsym(lib, "worm_init"));
    auto cleanupAt = reinterpret_cast<decltype(&worm_cleanup)>(dlsym(lib, "worm_cleanup"));
    WormContext* c = nullptr;
    ASSERT_EQ(initAt(&c, "E:"), WORM_ERROR_NOERROR);
    cleanupAt(c);
    dlclose(lib);
    EXPECT_TRUE(std::filesystem::exists(drive + "till/Laufwerke/E/TSE_STORE/key.pem"));
}

TEST_F(AccessTest, OneUserOfATseAtATime) {
    ASSERT_EQ(init(), WORM_ERROR_NOERROR);
    WormContext* second = nullptr;
    // While the first context holds the TSE a second open of the same drive fails with
    // WORM_ERROR_IO, and it succeeds once close() has let go.
    EXPECT_EQ(w.worm_init(&second, drive.c_str()), WORM_ERROR_IO);
    close();
    ASSERT_EQ(w.worm_init(&second, drive.c_str()), WORM_ERROR_NOERROR);
    w.worm_cleanup(second);
}

// The till's start sequence: self-test, login, ERS, status check, clock, key and serial, certificate.
TEST_F(AccessTest, StartSequenceReachesTheStateTheTillChecks) {
    ASSERT_EQ(init(), WORM_ERROR_NOERROR);
    WormInfo* info = w.worm_info_new(ctx);
    ASSERT_EQ(w.worm_info_read(info), WORM_ERROR_NOERROR);
    // Straight after init neither the self-test flag nor the ERS flag is set.
    EXPECT_EQ(w.worm_info_hasPassedSelfTest(info), 0);
    EXPECT_EQ(w.worm_info_isErsInterfaceActive(info), 0);

    ASSERT_EQ(w.worm_tse_runSelfTest(ctx, "KASSE1"), WORM_ERROR_NOERROR);
    ASSERT_EQ(login(FactoryPin), WORM_ERROR_NOERROR);
    ASSERT_EQ(w.worm_tse_ers_enable(ctx), WORM_ERROR_NOERROR);
    ASSERT_EQ(w.worm_info_read(info), WORM_ERROR_NOERROR);
    // ERS active + initialised + self-test passed: exactly 3.
    EXPECT_EQ(w.worm_info_isErsInterfaceActive(info) + w.worm_info_initializationState(info) +
                  w.worm_info_hasPassedSelfTest(info),
              3);
    EXPECT_EQ(w.worm_info_hasValidTime(info), 0);
    // The certificate must outlive now plus 4*365*86400 = 126144000 seconds, that is more than
    // four 365-day years.
    EXPECT_GT(w.worm_info_certificateExpirationDate(info),
              std::uint64_t(std::time(nullptr)) + 4 * 365 * 86400ull);
    EXPECT_GT(w.worm_info_capacity(info), 0u);
    // A fresh store holds no data yet, while its capacity is above zero.
    EXPECT_EQ(w.worm_info_size(info), 0u);
    EXPECT_NE(std::string(w.worm_info_tseDescription(info)).find("test and training"), std::string::npos);
    ASSERT_EQ(w.worm_transaction_openStore(ctx, SeptemberFirst1405), WORM_ERROR_NOERROR);
    EXPECT_EQ(w.worm_tse_ctss_enable(ctx), WORM_ERROR_NOERROR);
    ASSERT_EQ(w.worm_info_read(info), WORM_ERROR_NOERROR);
    EXPECT_EQ(w.worm_info_hasValidTime(info), 1);
    EXPECT_EQ(w.worm_info_isCtssInterfaceActive(info), 1);
    w.worm_info_free(info);

    // The ERS switch is kept on the TSE.
    close();
    // Reopening the drive in a new context and reading info again shows the ERS flag still set.
    ASSERT_EQ(init(), WORM_ERROR_NOERROR);
    info = w.worm_info_new(ctx);
    ASSERT_EQ(w.worm_info_read(info), WORM_ERROR_NOERROR);
    EXPECT_EQ(w.worm_info_isErsInterfaceActive(info), 1);
    w.worm_info_free(info);
}

// Each call refused until its state is reached, with the code a TSE gives.
TEST_F(AccessTest, CallsWaitForSelfTestLoginAndClock) {
    ASSERT_EQ(init(), WORM_ERROR_NOERROR);
    // Before the self-test, booking, certificate reads and export all report the same
    // needs-self-test code.
    EXPECT_EQ(book().startCode, WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST);
    uint32_t size = 0;
    EXPECT_EQ(w.worm_getLogMessageCertificate(ctx, nullptr, &size), WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST);
    std::string tar;
    EXPECT_EQ(exportTar(tar), WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST);
    // ERS enable checks the login, so it reports not logged in even before the self-test.
    EXPECT_EQ(w.worm_tse_ers_enable(ctx), WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN);

    ASSERT_EQ(w.worm_tse_runSelfTest(ctx, "KASSE1"), WORM_ERROR_NOERROR);
    // Setting the clock through openStore needs a logged-in user even after the self-test passed.
    EXPECT_EQ(w.worm_transaction_openStore(ctx, SeptemberFirst1405),
              WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN);
    // After the self-test a booking is refused for the next missing step, the clock.
    EXPECT_EQ(book().startCode, WORM_ERROR_NO_TIME_SET);

    // The time administrator may set the clock too.
    const std::string pin = FactoryPin;
    // The length is passed as 5, so only the first five characters of FactoryPin are sent.
    ASSERT_EQ(w.worm_user_login(ctx, WORM_USER_TIME_ADMIN, reinterpret_cast<const unsigned char*>(pin.data()),
                                5, nullptr),
              WORM_ERROR_NOERROR);
    // A time of 0 is refused as a parameter, not taken as a clock setting.
    EXPECT_EQ(w.worm_transaction_openStore(ctx, 0), WORM_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(w.worm_tse_updateTime(ctx, SeptemberFirst1405), WORM_ERROR_NOERROR);
    EXPECT_EQ(book().finishCode, WORM_ERROR_NOERROR);

    // A new self-test leaves the clock unset until it is set again.
    ASSERT_EQ(w.worm_tse_runSelfTest(ctx, "KASSE1"), WORM_ERROR_NOERROR);
    EXPECT_EQ(book().startCode, WORM_ERROR_NO_TIME_SET);
    ASSERT_EQ(w.worm_transaction_openStore(ctx, SeptemberFirst1405), WORM_ERROR_NOERROR);
    EXPECT_EQ(book().finishCode, WORM_ERROR_NOERROR);
}

TEST_F(AccessTest, WrongPinCountsRetriesUntilBlockedAndThePukUnblocks) {
    ASSERT_EQ(init(), WORM_ERROR_NOERROR);
    int left = -1;
    // The admin starts with three tries: one wrong PIN leaves 2. A four-digit PIN is counted as a
    // failed try, not refused as a bad parameter.
    EXPECT_EQ(login("54321", &left), WORM_ERROR_AUTHENTICATION_FAILED);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(login("1234", &left), WORM_ERROR_AUTHENTICATION_FAILED);
    EXPECT_EQ(left, 1);
    // A right PIN after two failures succeeds and resets the count to 3.
    EXPECT_EQ(login(FactoryPin, &left), WORM_ERROR_NOERROR);
    EXPECT_EQ(left, 3) << "a right PIN gives the tries back";

    // The count is kept on the TSE, not in the process.
    EXPECT_EQ(login("00000", &left), WORM_ERROR_AUTHENTICATION_FAILED);
    close();
    ASSERT_EQ(init(), WORM_ERROR_NOERROR);
    // One failure before the close and one after leave 1, so the count survived the new context.
    EXPECT_EQ(login("00000", &left), WORM_ERROR_AUTHENTICATION_FAILED);
    EXPECT_EQ(left, 1);
    // The third failure in a row blocks the PIN and reports 0 tries left.
    EXPECT_EQ(login("00000", &left), WORM_ERROR_AUTHENTICATION_PIN_BLOCKED);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(login(FactoryPin, &left), WORM_ERROR_AUTHENTICATION_PIN_BLOCKED)
        << "blocked even for the right PIN";

    // unblock sends the PUK and the new PIN with their real lengths and writes the PUK's remaining
    // tries into left.
    auto unblock = [&](const std::string& puk, const std::string& newPin) {
        return w.worm_user_unblock(ctx, WORM_USER_ADMIN, reinterpret_cast<const unsigned char*>(puk.data()),
                                   static_cast<int>(puk.size()),
                                   reinterpret_cast<const unsigned char*>(newPin.data()),
                                   static_cast<int>(newPin.size()), &left);
    };
    EXPECT_EQ(unblock(FactoryPuk, "1234"), WORM_ERROR_INVALID_PARAMETER) << "a new PIN has five digits";
    // A wrong PUK has its own try count, reported here as 9 left.
    EXPECT_EQ(unblock("654321", "24680"), WORM_ERROR_AUTHENTICATION_FAILED);
    EXPECT_EQ(left, 9);
    EXPECT_EQ(unblock(FactoryPuk, "24680"), WORM_ERROR_NOERROR);
    // Unblocking replaced the PIN, so the factory PIN is now wrong.
    EXPECT_EQ(login(FactoryPin, &left), WORM_ERROR_AUTHENTICATION_FAILED);
    EXPECT_EQ(login("24680", &left), WORM_ERROR_NOERROR);

    const std::string oldPin = "24680", newPin = "13579";
    EXPECT_EQ(w.worm_user_change_pin(ctx, WORM_USER_ADMIN,
                                     reinterpret_cast<const unsigned char*>(oldPin.data()), 5,
                                     reinterpret_cast<const unsigned char*>(newPin.data()), 5, &left),
              WORM_ERROR_NOERROR);
    EXPECT_EQ(login(newPin, &left), WORM_ERROR_NOERROR);
    // 7 is cast to WormUserId; the login is refused as an invalid parameter rather than as a
    // failed login.
    EXPECT_EQ(w.worm_user_login(ctx, static_cast<WormUserId>(7),
                                reinterpret_cast<const unsigned char*>("12345"), 5, &left),
              WORM_ERROR_INVALID_PARAMETER);
}

TEST_F(AccessTest, SetUpAndFactoryResetAreRefused) {
    start();
    // Setup with empty arguments is refused as already initialised, not for its parameters.
    EXPECT_EQ(w.worm_tse_setup(ctx, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, "KASSE1"),
              WORM_ERROR_TSE_ALREADY_INITIALIZED);
    EXPECT_EQ(w.worm_tse_factoryReset(ctx), WORM_ERROR_CMD_NOT_ALLOWED);
    // A booking after the two refused calls still finishes, so neither refusal changed the TSE's
    // state.
    EXPECT_EQ(book().finishCode, WORM_ERROR_NOERROR);
    EXPECT_STREQ(w.worm_signatureAlgorithm(), "ecdsa-plain-SHA384");
    EXPECT_STREQ(w.worm_logTimeFormat(), "unixTime");
}

} // namespace
} // namespace tsetest
