// The worm_* entry points: a context per TSE drive, status snapshots, transaction responses.
#include "WormAPI.h"
#include "Faults.h"
#include "Store.h"
#include "TarExport.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zvtse;

namespace {
// Its presence on the drive is what present checks; worm_init also opens and locks it.
constexpr const char* CommFile = "TSE_COMM.DAT";
constexpr std::uint32_t CapacityBlocks = 16u * 1024 * 1024; // 8 GiB in blocks of 512 bytes
constexpr std::uint64_t BlockSize = 512;
// signTransaction refuses once the last signature counter reaches this, and worm_info_read reports
// the difference as remaining signatures.
constexpr std::uint32_t MaxSignatures = 20000000;
// Counted over the open transactions of all clients, and checked only when a transaction starts.
constexpr std::uint32_t MaxOpenTransactions = 512;
constexpr std::size_t MaxClientId = 30;
constexpr std::size_t MaxProcessType = 100;
// Process data of one log message is limited to 1 MiB.
constexpr std::uint64_t MaxProcessData = std::uint64_t(1) << 20;
// A PIN set by unblock or change must be exactly this many bytes.
constexpr std::size_t NewPinSize = 5;
constexpr std::uint32_t FirmwareVersion = 0x00010000; // 1.0.0
constexpr const char* Description = "ZanqVelmora software TSE - test and training TSE, not certified";

// CLOCK_BOOTTIME keeps counting through suspend and ignores changes to the wall clock, so the TSE
// time runs on from the moment it was set.
timespec bootClock() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return ts;
}

// ASN.1 PrintableString characters; '/' is left out, as it would put a client's messages into
// sub-folders of the export archive.
bool printable(const char* text, std::size_t maxSize) {
    // Null, empty and over-long texts are refused before any character is looked at; maxSize
    // counts bytes, since the texts are single-byte.
    if (!text) return false;
    const std::size_t size = std::strlen(text);
    if (size == 0 || size > maxSize) return false;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        std::strchr(" '()+,-.:=?", c) != nullptr;
        if (!ok) return false;
    }
    return true;
}

// An empty path stays empty, and worm_init takes that as an invalid mount point.
std::string folderWithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A drive form ("E:", "E:\", "E:/") names the folder <drives root>/E/, the root being ZANQVELMORA_DRIVES,
// else Laufwerke/ beside this library (the till's program folder); anything else is a folder path.
std::string driveFolder(const char* mountPoint) {
    std::string m = mountPoint;
    while (!m.empty() && m.back() == ' ')
        m.pop_back();
    while (!m.empty() && m.front() == ' ')
        m.erase(0, 1);
    const bool letter = (m.size() == 2 || (m.size() == 3 && (m[2] == '\\' || m[2] == '/'))) && m[1] == ':' &&
                        std::isalpha(static_cast<unsigned char>(m[0]));
    if (!letter) return m.empty() ? m : folderWithSlash(m);
    std::string root;
    if (const char* env = std::getenv("ZANQVELMORA_DRIVES"); env && *env) {
        root = env;
    } else {
        // dladdr on one of this library's own functions gives the path of the loaded library. Its
        // folder is the base of the drives root, or the current folder when the path has no slash
        // or cannot be found.
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&worm_init), &self) && self.dli_fname) {
            root = self.dli_fname;
            const auto slash = root.rfind('/');
            root = slash == std::string::npos ? std::string(".") : root.substr(0, slash);
        } else {
            root = ".";
        }
        root += "/Laufwerke";
    }
    return folderWithSlash(root) + static_cast<char>(std::toupper(static_cast<unsigned char>(m[0]))) + "/";
}

// A drive counts as inserted exactly while its TSE_COMM.DAT exists.
bool present(const std::string& drive) {
    struct stat st {};
    return ::stat((drive + CommFile).c_str(), &st) == 0;
}
} // namespace

// State of one opened TSE. The store and the lock on TSE_COMM.DAT last as long as the context. The
// log-ins, the self-test result, the clock and the export mark live only in this object, as in a
// device's memory.
struct WormContext {
    std::mutex mutex;
    std::string drive;
    int commFd = -1;
    std::unique_ptr<Store> store;
    Faults faults;
    bool selfTestPassed = false;
    bool adminLoggedIn = false;
    bool timeAdminLoggedIn = false;
    bool timeSet = false;
    std::uint64_t timeBase = 0;
    timespec timeSetAt{};
    // Store size in bytes covered by the last complete export. UINT64_MAX marks that none has run
    // since the context was opened or power was lost.
    std::uint64_t exportedThrough = UINT64_MAX;

    ~WormContext() {
        // The store is destroyed while the lock is still held; closing commFd afterwards releases
        // the lock.
        store.reset();
        if (commFd >= 0) ::close(commFd); // releases the lock
    }

    // A stick pulled out loses what lives only in the device's memory, as on a power cycle.
    void powerLost() {
        selfTestPassed = adminLoggedIn = timeAdminLoggedIn = timeSet = false;
        // Forgetting the export mark means the data must be exported again before it can be
        // deleted.
        exportedThrough = UINT64_MAX;
    }

    // Runs before every call body. A missing TSE_COMM.DAT and a removal switch both act like power
    // loss. Otherwise the failure code read from the fault switches for this entry point is
    // returned, and 0 lets the call go on.
    WormError enter(const char* entryPoint) {
        if (!present(drive)) {
            powerLost();
            return WORM_ERROR_NO_WORM_CARD;
        }
        faults = readFaults(drive, entryPoint);
        if (faults.removed) {
            powerLost();
            return WORM_ERROR_NO_WORM_CARD;
        }
        return static_cast<WormError>(faults.failure);
    }

    // The TSE clock: the time last set, running on from that moment.
    std::uint64_t now() const {
        // The elapsed seconds are rounded down and never negative. With the time set to 1000 and
        // the clock read 2.7 s later, now gives 1002.
        const timespec t = bootClock();
        const double elapsed =
            double(t.tv_sec - timeSetAt.tv_sec) + double(t.tv_nsec - timeSetAt.tv_nsec) / 1e9;
        return timeBase + static_cast<std::uint64_t>(std::max(0.0, std::floor(elapsed)));
    }

    // An expiry from the fault switches takes the place of the certificate's notAfter.
    std::int64_t expiry() const { return faults.expires.value_or(store->certificateFacts().notAfter); }
};

// A snapshot filled by worm_info_read. Until read is set, the getters return zeros, no key or
// serial number, and an empty description.
struct WormInfo {
    WormContext* context = nullptr;
    bool read = false;
    std::uint32_t capacity = 0, size = 0;
    int validTime = 0, selfTest = 0, ctss = 0, ers = 0;
    WormInitializationState initialization = WORM_INIT_UNINITIALIZED;
    std::uint32_t started = 0, created = 0, remaining = 0;
    std::uint64_t expiration = 0;
    Bytes publicKey;
    SerialNumber serial{};
};

// Only a successful signing sets filled; while it is false, the serial-number and signature
// getters hand out nothing.
struct WormTransactionResponse {
    std::uint64_t transactionNumber = 0;
    std::uint64_t signatureCounter = 0;
    std::uint64_t logTime = 0;
    SerialNumber serial{};
    PlainSignature signature{};
    bool filled = false;
};

namespace {
// Runs one call against the TSE: serialised, the stick and the fault switches checked first, and no
// exception let through the C interface.
template <typename Body> WormError call(WormContext* context, const char* entryPoint, Body&& body) {
    // Checked before locking, because a null context has no mutex to lock.
    if (!context) return WORM_ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(context->mutex);
    try {
        // enter also runs under the lock, so presence and fault switches are read fresh for each
        // call.
        if (const WormError e = context->enter(entryPoint)) return e;
        return body(*context);
    } catch (const Failure& f) {
        return static_cast<WormError>(f.code);
    } catch (const std::bad_alloc&) {
        return WORM_ERROR_OUTOFMEM;
    } catch (...) {
        return WORM_ERROR_UNKNOWN;
    }
}

// Only the two PIN users have a secret. Any other id gives null, which callers turn into an
// invalid parameter.
Secret* secretOf(WormContext& c, WormUserId id) {
    if (id == WORM_USER_ADMIN) return &c.store->adminPin;
    if (id == WORM_USER_TIME_ADMIN) return &c.store->timeAdminPin;
    return nullptr;
}

// Checks a PIN or PUK, counting down its retries (persisted before the answer, so a restart does not
// give the tries back) and resetting them on success.
WormError checkSecret(WormContext& c, Secret& secret, int maxRetries, const unsigned char* value, int size,
                      int* remaining) {
    auto report = [&] {
        if (remaining) *remaining = secret.retries;
    };
    // A blocked secret is rejected without looking at the value and without changing its count.
    if (secret.retries <= 0) {
        report();
        return WORM_ERROR_AUTHENTICATION_PIN_BLOCKED;
    }
    // A null or empty value counts as a wrong try. With one retry left, a wrong value brings the
    // count to 0, and the answer is then PIN_BLOCKED rather than a failed authentication.
    if (!value || size <= 0 || !matches(secret, value, static_cast<std::size_t>(size))) {
        --secret.retries;
        c.store->saveState();
        report();
        return secret.retries == 0 ? WORM_ERROR_AUTHENTICATION_PIN_BLOCKED : WORM_ERROR_AUTHENTICATION_FAILED;
    }
    // On success the state is rewritten only when earlier misses had used up tries.
    if (secret.retries != maxRetries) {
        secret.retries = maxRetries;
        c.store->saveState();
    }
    report();
    return WORM_ERROR_NOERROR;
}

// Sets a user's new PIN once `proof` (the PUK, or the user's PIN) has been given right.
WormError replacePin(WormContext& c, WormUserId id, Secret* proof, int proofRetries,
                     const unsigned char* given, int givenSize, const unsigned char* newPin, int newPinSize,
                     int* remaining) {
    Secret* secret = secretOf(c, id);
    // The id and the new PIN are checked before the proof, so a malformed request costs no retry.
    // For change_pin this also keeps the null proof that secretOf gives for a bad id away from
    // checkSecret.
    if (!secret || !newPin || newPinSize != static_cast<int>(NewPinSize)) return WORM_ERROR_INVALID_PARAMETER;
    const WormError e = checkSecret(c, *proof, proofRetries, given, givenSize, remaining);
    if (e != WORM_ERROR_NOERROR) return e;
    *secret = makeSecret(std::string(reinterpret_cast<const char*>(newPin), NewPinSize), Store::PinRetries);
    // The new secret carries a full set of PIN retries, which also lifts a block. It is persisted
    // before success is reported.
    c.store->saveState();
    return WORM_ERROR_NOERROR;
}

WormError setTime(WormContext& c, worm_uint time) {
    // Either admin may set the time, but only after a self-test. Time 0 and values beyond
    // INT64_MAX are refused, since the log time is later compared as a signed number against the
    // expiry.
    if (!c.selfTestPassed) return WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST;
    if (!c.adminLoggedIn && !c.timeAdminLoggedIn) return WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN;
    if (time == 0 || time > std::uint64_t(INT64_MAX)) return WORM_ERROR_INVALID_PARAMETER;
    // The clock is kept as a base plus the boot-clock moment it was set; now adds the seconds
    // elapsed since then.
    c.timeBase = time;
    c.timeSetAt = bootClock();
    c.timeSet = true;
    return WORM_ERROR_NOERROR;
}

WormError signTransaction(WormContext& c, Operation operation, const char* clientId, worm_uint number,
                          const unsigned char* processData, worm_uint processDataLength,
                          const char* processType, WormTransactionResponse* response) {
    // Client id and process type must be printable texts of at most 30 and 100 characters. Process
    // data may be null only when its length is 0.
    if (!response || !printable(clientId, MaxClientId) || !printable(processType, MaxProcessType) ||
        processDataLength > MaxProcessData || (processDataLength > 0 && !processData))
        return WORM_ERROR_INVALID_PARAMETER;
    response->filled = false;
    Store& store = *c.store;
    // A disabled CTSS interface is reported with the same code as a missing self-test.
    if (!c.selfTestPassed || !store.ctssEnabled) return WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST;
    if (!c.timeSet) return WORM_ERROR_NO_TIME_SET;
    if (c.faults.wornOut || store.lastSignature() >= MaxSignatures)
        return WORM_ERROR_TRANSACTION_SIGNATURES_EXCEEDED;
    // The log time is taken once and used alike for the expiry check, the signed data and the
    // response.
    const std::uint64_t logTime = c.now();
    if (static_cast<std::int64_t>(logTime) > c.expiry()) return WORM_ERROR_CERTIFICATE_EXPIRED;
    if (c.faults.full) return WORM_ERROR_STORE_FULL_INTERNAL;

    std::uint64_t transaction = number;
    // A start ignores the number passed in and takes the one after the last transaction: with
    // lastTransaction 41 it opens 42. Update and finish need the pair of client id and number to
    // be open, so a client cannot continue another client's transaction.
    if (operation == Operation::Start) {
        if (store.openTransactions() >= MaxOpenTransactions) return WORM_ERROR_MAX_PARALLEL_TRANSACTIONS;
        transaction = store.lastTransaction() + 1;
    } else if (!store.isOpen(clientId, number)) {
        return WORM_ERROR_TRANSACTION_NOT_STARTED;
    }

    TransactionLog log;
    log.operation = operation;
    log.clientId = clientId;
    log.processData = processData;
    log.processDataSize = static_cast<std::size_t>(processDataLength);
    log.processType = processType;
    log.transactionNumber = transaction;
    log.serialNumber = store.serialNumber();
    // The counter handed out is one past the last one stored; append then makes both counters and
    // the open set follow the written record.
    log.signatureCounter = store.lastSignature() + 1;
    log.logTime = logTime;
    const der::Bytes dtbs = signedPart(log);
    const PlainSignature signature = store.key().sign(dtbs.data(), dtbs.size());
    const der::Bytes message = logMessage(dtbs, signature);
    // The capacity check comes after signing but before append, so a refused message uses up no
    // transaction number or signature counter.
    if (store.messageBytes() + message.size() > std::uint64_t(CapacityBlocks) * BlockSize)
        return WORM_ERROR_STORE_FULL_INTERNAL;

    // The record is written and made durable before the response is filled; if append throws, the
    // response stays unfilled.
    store.append({operation, clientId, transaction, log.signatureCounter, logTime}, message);

    response->transactionNumber = transaction;
    response->signatureCounter = log.signatureCounter;
    response->logTime = logTime;
    response->serial = store.serialNumber();
    response->signature = signature;
    response->filled = true;
    return WORM_ERROR_NOERROR;
}

WormError exportFiltered(WormContext* context, const char* entryPoint, const ExportFilter& filter,
                         WormExportTarCallback callback, void* callbackData, bool complete) {
    return call(context, entryPoint, [&](WormContext& c) -> WormError {
        // The callback and the self-test are checked inside call, after the presence and fault
        // checks.
        if (!callback) return WORM_ERROR_INVALID_PARAMETER;
        if (!c.selfTestPassed) return WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST;
        // The store size is taken before the export starts, and only messages below this mark are
        // exported. A complete export that succeeds records this mark as exported.
        const std::uint64_t end = c.store->messageBytes();
        // The archive's file times come from the TSE clock when it is set, and otherwise from the
        // system clock.
        const std::int64_t when = c.timeSet ? static_cast<std::int64_t>(c.now()) : std::time(nullptr);
        const int rc = exportTar(*c.store, filter, end, when, callback, callbackData);
        if (rc == WORM_ERROR_NOERROR && complete) c.exportedThrough = end;
        return static_cast<WormError>(rc);
    });
}

// Each output pointer is optional; a null one is skipped.
void give(const std::uint8_t* data, std::size_t size, const unsigned char** out, worm_uint* outSize) {
    if (out) *out = data;
    if (outSize) *outSize = size;
}
} // namespace

extern "C" {

const char* worm_getVersion(void) {
    return "ZanqVelmora software TSE 1.0";
}
const char* worm_signatureAlgorithm(void) {
    return "ecdsa-plain-SHA384";
}
const char* worm_logTimeFormat(void) {
    return "unixTime";
}

WormError worm_init(WormContext** context, const char* mountPoint) {
    if (!context || !mountPoint) return WORM_ERROR_INVALID_PARAMETER;
    *context = nullptr;
    try {
        // On any failure *context stays null and the partly built context is destroyed, which
        // closes TSE_COMM.DAT and drops any lock already taken.
        auto c = std::make_unique<WormContext>();
        c->drive = driveFolder(mountPoint);
        // A mount point of only spaces leaves an empty drive.
        if (c->drive.empty()) return WORM_ERROR_INVALID_PARAMETER;
        if (const WormError e = c->enter("worm_init")) return e;
        // TSE_COMM.DAT is held locked while the context lives: one user of a TSE at a time.
        c->commFd = ::open((c->drive + CommFile).c_str(), O_RDONLY | O_CLOEXEC);
        if (c->commFd < 0) return WORM_ERROR_NO_WORM_CARD;
        // A second context on the same drive, in this process or another, fails here at once with
        // an I/O error instead of waiting.
        if (::flock(c->commFd, LOCK_EX | LOCK_NB) != 0) return WORM_ERROR_IO;
        // The store is opened, or created on first use, only once the lock is held.
        c->store = Store::open(c->drive);
        *context = c.release();
        return WORM_ERROR_NOERROR;
    } catch (const Failure& f) {
        return static_cast<WormError>(f.code);
    } catch (const std::bad_alloc&) {
        return WORM_ERROR_OUTOFMEM;
    } catch (...) {
        return WORM_ERROR_UNKNOWN;
    }
}

// Deleting the context destroys the store and releases the drive lock.
WormError worm_cleanup(WormContext* context) {
    if (!context) return WORM_ERROR_INVALID_PARAMETER;
    delete context;
    return WORM_ERROR_NOERROR;
}

// The info only remembers its context and reads nothing yet; a failed allocation returns null.
WormInfo* worm_info_new(WormContext* context) {
    if (!context) return nullptr;
    auto* info = new (std::nothrow) WormInfo;
    if (info) info->context = context;
    return info;
}

void worm_info_free(WormInfo* info) {
    delete info;
}

WormError worm_info_read(WormInfo* info) {
    if (!info) return WORM_ERROR_INVALID_PARAMETER;
    return call(info->context, "worm_info_read", [&](WormContext& c) -> WormError {
        const Store& s = *c.store;
        info->capacity = CapacityBlocks;
        // Bytes are rounded up to whole 512-byte blocks, so 1000 bytes report 2 blocks. A
        // full-store fault reports the whole capacity instead.
        const std::uint64_t used = (s.messageBytes() + BlockSize - 1) / BlockSize;
        info->size = c.faults.full
                         ? CapacityBlocks
                         : static_cast<std::uint32_t>(std::min<std::uint64_t>(used, CapacityBlocks));
        info->validTime = c.timeSet;
        info->selfTest = c.selfTestPassed;
        // CTSS counts as active only after a passed self-test.
        info->ctss = s.ctssEnabled && c.selfTestPassed;
        info->ers = s.ersEnabled;
        // Every opened store has been set up on first use, so the state is always reported as
        // initialized.
        info->initialization = WORM_INIT_INITIALIZED;
        info->started = static_cast<std::uint32_t>(s.openTransactions());
        // The created count is clamped to 32 bits. Remaining drops to 0 once the maximum is
        // reached or a worn-out fault is set.
        info->created = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.lastSignature(), UINT32_MAX));
        info->remaining =
            c.faults.wornOut || info->created >= MaxSignatures ? 0 : MaxSignatures - info->created;
        // A negative expiry is reported as 0.
        info->expiration = static_cast<std::uint64_t>(std::max<std::int64_t>(0, c.expiry()));
        // Key and serial number are copied into the info, so the pointers its getters hand out
        // stay valid until the info is read again or freed.
        info->publicKey = s.publicPoint();
        info->serial = s.serialNumber();
        info->read = true;
        return WORM_ERROR_NOERROR;
    });
}

uint32_t worm_info_capacity(const WormInfo* info) {
    return info ? info->capacity : 0;
}
uint32_t worm_info_size(const WormInfo* info) {
    return info ? info->size : 0;
}
int worm_info_hasValidTime(const WormInfo* info) {
    return info ? info->validTime : 0;
}
int worm_info_hasPassedSelfTest(const WormInfo* info) {
    return info ? info->selfTest : 0;
}
int worm_info_isCtssInterfaceActive(const WormInfo* info) {
    return info ? info->ctss : 0;
}
int worm_info_isErsInterfaceActive(const WormInfo* info) {
    return info ? info->ers : 0;
}
WormInitializationState worm_info_initializationState(const WormInfo* info) {
    return info ? info->initialization : WORM_INIT_UNINITIALIZED;
}
uint32_t worm_info_firmwareVersion(const WormInfo* info) {
    return info && info->read ? FirmwareVersion : 0;
}
uint32_t worm_info_startedTransactions(const WormInfo* info) {
    return info ? info->started : 0;
}
uint32_t worm_info_maxStartedTransactions(const WormInfo* info) {
    return info && info->read ? MaxOpenTransactions : 0;
}
uint32_t worm_info_createdSignatures(const WormInfo* info) {
    return info ? info->created : 0;
}
uint32_t worm_info_maxSignatures(const WormInfo* info) {
    return info && info->read ? MaxSignatures : 0;
}
uint32_t worm_info_remainingSignatures(const WormInfo* info) {
    return info ? info->remaining : 0;
}
worm_uint worm_info_certificateExpirationDate(const WormInfo* info) {
    return info ? info->expiration : 0;
}

void worm_info_tsePublicKey(const WormInfo* info, const unsigned char** publicKey,
                            worm_uint* publicKeyLength) {
    if (info && info->read)
        give(info->publicKey.data(), info->publicKey.size(), publicKey, publicKeyLength);
    else
        give(nullptr, 0, publicKey, publicKeyLength);
}

void worm_info_tseSerialNumber(const WormInfo* info, const unsigned char** serialNumber,
                               worm_uint* serialNumberLength) {
    if (info && info->read)
        give(info->serial.data(), info->serial.size(), serialNumber, serialNumberLength);
    else
        give(nullptr, 0, serialNumber, serialNumberLength);
}

// The description stays empty until the info has been read.
const char* worm_info_tseDescription(const WormInfo* info) {
    return info && info->read ? Description : "";
}

// Wiping the store would destroy fiscal records the till cannot get back.
WormError worm_tse_factoryReset(WormContext* context) {
    // The call still goes through call, so a missing stick or a fault switch answers first.
    return call(context, "worm_tse_factoryReset", [](WormContext&) { return WORM_ERROR_CMD_NOT_ALLOWED; });
}

// The store is set up on first use; setting it up again is refused as on a real TSE.
WormError worm_tse_setup(WormContext* context, const unsigned char*, int, const unsigned char*, int,
                         const unsigned char*, int, const unsigned char*, int, const char*) {
    return call(context, "worm_tse_setup", [](WormContext&) { return WORM_ERROR_TSE_ALREADY_INITIALIZED; });
}

WormError worm_tse_ctss_enable(WormContext* context) {
    return call(context, "worm_tse_ctss_enable", [](WormContext& c) -> WormError {
        if (!c.adminLoggedIn) return WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN;
        // Enabling an interface that is already on succeeds without rewriting the state.
        if (!c.store->ctssEnabled) {
            c.store->ctssEnabled = true;
            c.store->saveState();
        }
        return WORM_ERROR_NOERROR;
    });
}

WormError worm_tse_ers_enable(WormContext* context) {
    return call(context, "worm_tse_ers_enable", [](WormContext& c) -> WormError {
        if (!c.adminLoggedIn) return WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN;
        if (!c.store->ersEnabled) {
            c.store->ersEnabled = true;
            c.store->saveState();
        }
        return WORM_ERROR_NOERROR;
    });
}

// Signs and verifies a test message and checks the certificate against the key. Like a real TSE, the
// self-test leaves the clock unset: the time must be set again afterwards.
WormError worm_tse_runSelfTest(WormContext* context, const char* clientId) {
    return call(context, "worm_tse_runSelfTest", [&](WormContext& c) -> WormError {
        if (!printable(clientId, MaxClientId)) return WORM_ERROR_INVALID_PARAMETER;
        // The client id is only validated. Both flags are cleared before the test, so a failed
        // test also leaves them false.
        c.selfTestPassed = false;
        c.timeSet = false;
        // sizeof includes the terminating zero of the probe in the signed bytes.
        static const std::uint8_t probe[] = "ZanqVelmora TSE self-test";
        const Store& s = *c.store;
        const PlainSignature sig = s.key().sign(probe, sizeof probe);
        // Besides the sign-and-verify round trip, the public point in the certificate must equal
        // the store's key.
        if (!s.key().verify(probe, sizeof probe, sig) || s.certificateFacts().publicPoint != s.publicPoint())
            return WORM_ERROR_SELF_TEST_FAILED_CSP;
        c.selfTestPassed = true;
        return WORM_ERROR_NOERROR;
    });
}

WormError worm_tse_updateTime(WormContext* context, worm_uint time) {
    return call(context, "worm_tse_updateTime", [&](WormContext& c) { return setTime(c, time); });
}

WormError worm_user_login(WormContext* context, WormUserId id, const unsigned char* pin, int pinLength,
                          int* remainingRetries) {
    return call(context, "worm_user_login", [&](WormContext& c) -> WormError {
        Secret* secret = secretOf(c, id);
        if (!secret) return WORM_ERROR_INVALID_PARAMETER;
        const WormError e = checkSecret(c, *secret, Store::PinRetries, pin, pinLength, remainingRetries);
        // Only a successful check logs the user in; a failed one leaves an existing log-in as it
        // is.
        if (e == WORM_ERROR_NOERROR) (id == WORM_USER_ADMIN ? c.adminLoggedIn : c.timeAdminLoggedIn) = true;
        return e;
    });
}

WormError worm_user_logout(WormContext* context, WormUserId id) {
    return call(context, "worm_user_logout", [&](WormContext& c) -> WormError {
        // The user need not be logged in, so logging out twice succeeds.
        if (id == WORM_USER_ADMIN)
            c.adminLoggedIn = false;
        else if (id == WORM_USER_TIME_ADMIN)
            c.timeAdminLoggedIn = false;
        else
            return WORM_ERROR_INVALID_PARAMETER;
        return WORM_ERROR_NOERROR;
    });
}

WormError worm_user_unblock(WormContext* context, WormUserId id, const unsigned char* puk, int pukLength,
                            const unsigned char* newPin, int newPinLength, int* remainingRetries) {
    return call(context, "worm_user_unblock", [&](WormContext& c) {
        // The PUK, with its own 10 retries, is the proof. Once the PUK is blocked, every unblock
        // is refused.
        return replacePin(c, id, &c.store->puk, Store::PukRetries, puk, pukLength, newPin, newPinLength,
                          remainingRetries);
    });
}

WormError worm_user_change_pin(WormContext* context, WormUserId id, const unsigned char* pin, int pinLength,
                               const unsigned char* newPin, int newPinLength, int* remainingRetries) {
    return call(context, "worm_user_change_pin", [&](WormContext& c) {
        // The user's current PIN is the proof, so a wrong old PIN costs one of that PIN's retries.
        return replacePin(c, id, secretOf(c, id), Store::PinRetries, pin, pinLength, newPin, newPinLength,
                          remainingRetries);
    });
}

WormError worm_transaction_openStore(WormContext* context, worm_uint time) {
    // Opening the store does the same as updateTime: it sets the clock.
    return call(context, "worm_transaction_openStore", [&](WormContext& c) { return setTime(c, time); });
}

WormError worm_transaction_start(WormContext* context, const char* clientId, const unsigned char* processData,
                                 worm_uint processDataLength, const char* processType,
                                 WormTransactionResponse* response) {
    return call(context, "worm_transaction_start", [&](WormContext& c) {
        // A start passes 0 as its number; signTransaction assigns the real one.
        return signTransaction(c, Operation::Start, clientId, 0, processData, processDataLength, processType,
                               response);
    });
}

WormError worm_transaction_update(WormContext* context, const char* clientId, worm_uint transactionNumber,
                                  const unsigned char* processData, worm_uint processDataLength,
                                  const char* processType, WormTransactionResponse* response) {
    return call(context, "worm_transaction_update", [&](WormContext& c) {
        return signTransaction(c, Operation::Update, clientId, transactionNumber, processData,
                               processDataLength, processType, response);
    });
}

WormError worm_transaction_finish(WormContext* context, const char* clientId, worm_uint transactionNumber,
                                  const unsigned char* processData, worm_uint processDataLength,
                                  const char* processType, WormTransactionResponse* response) {
    return call(context, "worm_transaction_finish", [&](WormContext& c) {
        return signTransaction(c, Operation::Finish, clientId, transactionNumber, processData,
                               processDataLength, processType, response);
    });
}

WormTransactionResponse* worm_transaction_response_new(WormContext* context) {
    if (!context) return nullptr;
    // The context is only checked for null; the response is not tied to it.
    return new (std::nothrow) WormTransactionResponse;
}

void worm_transaction_response_free(WormTransactionResponse* response) {
    delete response;
}

worm_uint worm_transaction_response_logTime(const WormTransactionResponse* response) {
    return response ? response->logTime : 0;
}

worm_uint worm_transaction_response_signatureCounter(const WormTransactionResponse* response) {
    return response ? response->signatureCounter : 0;
}

worm_uint worm_transaction_response_transactionNumber(const WormTransactionResponse* response) {
    return response ? response->transactionNumber : 0;
}

void worm_transaction_response_serialNumber(const WormTransactionResponse* response,
                                            const unsigned char** serialNumber,
                                            worm_uint* serialNumberLength) {
    // The output is null and 0 until the response holds the result of a successful signing.
    if (response && response->filled)
        give(response->serial.data(), response->serial.size(), serialNumber, serialNumberLength);
    else
        give(nullptr, 0, serialNumber, serialNumberLength);
}

void worm_transaction_response_signature(const WormTransactionResponse* response,
                                         const unsigned char** signature, worm_uint* signatureLength) {
    if (response && response->filled)
        give(response->signature.data(), response->signature.size(), signature, signatureLength);
    else
        give(nullptr, 0, signature, signatureLength);
}

// The certificate as PEM text with its terminating zero; the length counts that zero. Called without a
// buffer it only reports the length.
WormError worm_getLogMessageCertificate(WormContext* context, unsigned char* certificate,
                                        uint32_t* certificateLength) {
    return call(context, "worm_getLogMessageCertificate", [&](WormContext& c) -> WormError {
        if (!certificateLength) return WORM_ERROR_INVALID_PARAMETER;
        if (!c.selfTestPassed) return WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST;
        const std::string pem = certificatePem(c.store->certificate());
        // The needed length counts the zero, so a PEM of 700 characters needs 701 bytes.
        const auto needed = static_cast<std::uint32_t>(pem.size() + 1);
        if (!certificate) {
            *certificateLength = needed;
            return WORM_ERROR_NOERROR;
        }
        // A buffer that is too small gets the needed length back along with the error, so the
        // caller can retry with a larger one.
        if (*certificateLength < needed) {
            *certificateLength = needed;
            return WORM_ERROR_INVALID_PARAMETER;
        }
        std::memcpy(certificate, pem.c_str(), needed);
        *certificateLength = needed;
        return WORM_ERROR_NOERROR;
    });
}

WormError worm_export_tar(WormContext* context, WormExportTarCallback callback, void* callbackData) {
    // Only this unfiltered export counts as complete and allows a later deletion.
    return exportFiltered(context, "worm_export_tar", ExportFilter{}, callback, callbackData, true);
}

WormError worm_export_tar_filtered_time(WormContext* context, worm_uint startDate, worm_uint endDate,
                                        const char* clientId, WormExportTarCallback callback,
                                        void* callbackData) {
    // The range is checked before the context, so a reversed range is refused even with a null
    // context. A null clientId exports every client.
    if (startDate > endDate) return WORM_ERROR_INVALID_PARAMETER;
    ExportFilter filter;
    filter.fromTime = startDate;
    filter.toTime = endDate;
    if (clientId) filter.clientId = clientId;
    return exportFiltered(context, "worm_export_tar_filtered_time", filter, callback, callbackData, false);
}

WormError worm_export_tar_filtered_transaction(WormContext* context, worm_uint startTransactionNumber,
                                               worm_uint endTransactionNumber, const char* clientId,
                                               WormExportTarCallback callback, void* callbackData) {
    if (startTransactionNumber > endTransactionNumber) return WORM_ERROR_INVALID_PARAMETER;
    ExportFilter filter;
    filter.fromTransaction = startTransactionNumber;
    filter.toTransaction = endTransactionNumber;
    if (clientId) filter.clientId = clientId;
    return exportFiltered(context, "worm_export_tar_filtered_transaction", filter, callback, callbackData,
                          false);
}

// Deletes only what a complete export has handed out since the last message was written.
WormError worm_export_deleteStoredData(WormContext* context) {
    return call(context, "worm_export_deleteStoredData", [](WormContext& c) -> WormError {
        if (!c.selfTestPassed) return WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST;
        if (!c.adminLoggedIn) return WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN;
        const std::uint64_t stored = c.store->messageBytes();
        // An empty store may always be emptied. Otherwise the last complete export must have
        // covered exactly the current size, so a message signed after it blocks deletion until the
        // next export.
        if (stored != 0 && c.exportedThrough != stored) return WORM_ERROR_EXPORT_UNACKNOWLEDGED_DATA;
        // Counters and open transactions survive the deletion, so numbering carries on.
        c.store->deleteMessages();
        // 0 now equals the emptied size, so a second deletion right away is accepted.
        c.exportedThrough = 0;
        return WORM_ERROR_NOERROR;
    });
}

} // extern "C"
