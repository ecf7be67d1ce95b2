// Software TSE speed and memory.
//
// 1. A signed booking: transaction start + finish (two ECDSA P-384 signatures, each message on disk
//    before it is answered) against its floor run alternately in the same process: two bare OpenSSL
//    signatures of the same data and two writes of the same size with fdatasync into preallocated
//    space of a file in the same folder. Medians in milliseconds and their ratio (tse_vs_floor).
// 2. The TAR export at 10 % and at 100 % of N log messages, each in a child process: seconds, archive
//    size and the child's peak memory, against reading the same store file through once.
//
// Usage: bench_tse [--rounds N] [--messages N] [--disk DIR] [--fast DIR]
//   --disk  folder for the booking measurement (default: the system's temporary folder)
//   --fast  folder for building the large store, and a second booking measurement without disk cost
//           (default /dev/shm when present)
#include "WormAPI.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <openssl/evp.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
const std::string StartData = "Beleg^0.00_0.00_0.00_0.00_0.00^0.00:Bar";
const std::string FinishData = "Beleg^11.90_7.00_0.00_0.00_0.00^18.90:Bar";

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void check(WormError e, const char* what) {
    if (e != WORM_ERROR_NOERROR) {
        std::fprintf(stderr, "%s failed: %d\n", what, static_cast<int>(e));
        std::exit(1);
    }
}

std::string makeDrive(const fs::path& parent, const char* name) {
    const fs::path drive = parent / name;
    fs::remove_all(drive);
    fs::create_directories(drive);
    std::ofstream(drive / "TSE_COMM.DAT").put('\0');
    return drive.string() + "/";
}

WormContext* startTse(const std::string& drive) {
    WormContext* ctx = nullptr;
    check(worm_init(&ctx, drive.c_str()), "worm_init");
    check(worm_tse_runSelfTest(ctx, "KASSE1"), "worm_tse_runSelfTest");
    check(worm_user_login(ctx, WORM_USER_ADMIN, reinterpret_cast<const unsigned char*>("12345"), 5, nullptr),
          "worm_user_login");
    check(worm_transaction_openStore(ctx, static_cast<worm_uint>(std::time(nullptr))),
          "worm_transaction_openStore");
    return ctx;
}

void booking(WormContext* ctx, WormTransactionResponse* r) {
    check(worm_transaction_start(ctx, "KASSE1", reinterpret_cast<const unsigned char*>(StartData.data()),
                                 StartData.size(), "SonstigerVorgang", r),
          "worm_transaction_start");
    check(worm_transaction_finish(ctx, "KASSE1", worm_transaction_response_transactionNumber(r),
                                  reinterpret_cast<const unsigned char*>(FinishData.data()),
                                  FinishData.size(), "Kassenbeleg-V1", r),
          "worm_transaction_finish");
}

// The floor of a signed booking: the two signatures and the two durable writes, nothing else. The
// writes go into preallocated space, as a store kept preallocated does: an fdatasync that must also
// record a file's new size costs several times one that overwrites allocated blocks.
struct Floor {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384");
    int fd;
    off_t at = 0;
    static constexpr off_t Space = 8 << 20;
    // The space is written (zeros) and on disk with its size before the first record goes into it.
    explicit Floor(const std::string& file) : fd(::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600)) {
        const std::string zeros(Space, '\0');
        if (fd < 0 || ::pwrite(fd, zeros.data(), zeros.size(), 0) != Space || ::fsync(fd) != 0) std::exit(1);
    }
    ~Floor() {
        EVP_PKEY_free(key);
        ::close(fd);
    }
    void message(const std::string& data) {
        unsigned char sig[128];
        std::size_t size = sizeof sig;
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestSignInit(md, nullptr, EVP_sha384(), nullptr, key);
        EVP_DigestSign(md, sig, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EVP_MD_CTX_free(md);
        std::string record(460, 'r'); // the size of a stored booking message
        if (at + off_t(record.size()) > Space) at = 0;
        if (::pwrite(fd, record.data(), record.size(), at) < 0 || ::fdatasync(fd) != 0) std::exit(1);
        at += off_t(record.size());
    }
};

void benchBooking(const fs::path& disk, int rounds, bool primary) {
    const std::string drive = makeDrive(disk, "bench-tse-booking");
    WormContext* ctx = startTse(drive);
    WormTransactionResponse* r = worm_transaction_response_new(ctx);
    Floor floor(drive + "floor.dat");
    std::vector<double> tse, bare;
    for (int i = 0; i < rounds + 5; ++i) {
        auto t0 = Clock::now();
        booking(ctx, r);
        auto t1 = Clock::now();
        floor.message(StartData);
        floor.message(FinishData);
        auto t2 = Clock::now();
        if (i >= 5) { // warm-up rounds do not count
            tse.push_back(ms(t1 - t0));
            bare.push_back(ms(t2 - t1));
        }
    }
    worm_transaction_response_free(r);
    worm_cleanup(ctx);
    fs::remove_all(drive);
    std::printf("signed booking (start + finish), %d rounds in %s\n", rounds, disk.c_str());
    std::printf("  %-44s %8.3f ms\n", "software TSE, median", median(tse));
    std::printf("  %-44s %8.3f ms\n", "floor: 2 bare signatures + 2 fdatasync, median", median(bare));
    std::printf("  %-44s %8.2f\n", "ratio", median(tse) / median(bare));
    if (primary)
        std::printf("median tse_booking %.3f ms\nmedian tse_floor %.3f ms\nratio tse_vs_floor %.2f\n", median(tse),
                median(bare), median(tse) / median(bare));
}

struct ChildResult {
    double seconds = 0;
    unsigned long long bytes = 0;
    long peakKb = 0, baseKb = 0;
};

int countChunk(const unsigned char*, unsigned int size, void* data) {
    *static_cast<unsigned long long*>(data) += size;
    return 0;
}

// Runs the export (or the plain read) in a child so that its peak memory is its own.
ChildResult inChild(const std::string& drive, bool exportArchive) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        ChildResult res;
        WormContext* ctx = startTse(drive);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        res.baseKb = before.ru_maxrss;
        const auto t0 = Clock::now();
        if (exportArchive) {
            check(worm_export_tar(ctx, countChunk, &res.bytes), "worm_export_tar");
        } else {
            const int fd = ::open((drive + "TSE_STORE/messages.dat").c_str(), O_RDONLY);
            std::vector<char> buffer(1 << 16);
            for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
                res.bytes += static_cast<unsigned>(n);
            ::close(fd);
        }
        res.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        worm_cleanup(ctx);
        if (write(fds[1], &res, sizeof res) != sizeof res) _exit(1);
        _exit(0);
    }
    ::close(fds[1]);
    ChildResult res;
    if (read(fds[0], &res, sizeof res) != sizeof res) std::exit(1);
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    res.peakKb = usage.ru_maxrss;
    return res;
}

void benchExport(const fs::path& fast, long messages) {
    const std::string drive = makeDrive(fast, "bench-tse-export");
    std::printf("\nTAR export (store built in %s)\n", fast.c_str());
    std::printf("  %10s %10s %10s %10s %8s %14s %14s\n", "messages", "archive MB", "export s", "read s",
                "ratio", "peak KB before", "peak KB after");
    long made = 0;
    for (const long target : {messages / 10, messages}) {
        WormContext* ctx = startTse(drive);
        WormTransactionResponse* r = worm_transaction_response_new(ctx);
        for (; made < target; made += 2)
            booking(ctx, r);
        worm_transaction_response_free(r);
        worm_cleanup(ctx); // the children open the TSE themselves
        const ChildResult ex = inChild(drive, true);
        const ChildResult rd = inChild(drive, false);
        std::printf("  %10ld %10.1f %10.2f %10.2f %8.2f %14ld %14ld\n", made, double(ex.bytes) / 1e6,
                    ex.seconds, rd.seconds, ex.seconds / rd.seconds, ex.baseKb, ex.peakKb);
    }
    fs::remove_all(drive);
}
} // namespace

int main(int argc, char** argv) {
    int rounds = 200;
    long messages = 100000;
    fs::path disk = fs::temp_directory_path();
    fs::path fast = fs::exists("/dev/shm") ? fs::path("/dev/shm") : disk;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (a == "--messages")
            messages = std::atol(argv[i + 1]);
        else if (a == "--disk")
            disk = argv[i + 1];
        else if (a == "--fast")
            fast = argv[i + 1];
    }
    benchBooking(disk, rounds, true);
    if (fast != disk) benchBooking(fast, rounds, false); // the computing part alone: fdatasync costs nothing there
    benchExport(fast, messages);
    return 0;
}
