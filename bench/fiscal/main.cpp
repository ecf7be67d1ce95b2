// The German mode's receipt transaction (start + finish, two ECDSA P-384 signatures) through the
// driver against the same two library calls made bare, run alternately in one process on two TSE
// drives of the same disk; and the whole receipt step (process data, transaction, QR text, storing on
// the receipt's row) against the driver's two calls; and a whole booking of a table ("SPEICH.", five
// positions, cash book on) with the German mode on against the same booking with the mode off, also
// alternating in one database. Medians in milliseconds and their ratios.
//
// Usage: bench_fiscal [--rounds N] [--disk DIR] [--library FILE]
//   --disk     folder for the TSE drives and the database (default: the system's temporary folder)
//   --library  libWormAPI.so to load (default: the software TSE of this build)
#include "BenchSupport.h"
#include "FiscalModes.h"
#include "MainWindowSettings.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "ReceiptBooking.h"
#include "SaleBooking.h"
#include "SaleScreen.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "WormAPI.h"
#include "kassensichv/KassenSichV.h"
#include "kassensichv/TTSESwissBit.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <vector>

using bench::LoudPrompter;
using bench::median;
using bench::peakGrowthMb;
using bench::resetPeak;
using bench::statusKb;

namespace {
// This finish text is signed by both the driver and the bare calls. Its gross figures, 11.90 and
// 7.49, match the receipt built in main: 10.00 + 1.90 and 7.00 + 0.49, for a total of 19.39.
const QString FinishData = QStringLiteral("Beleg^11.90_7.49_0.00_0.00_0.00^19.39:Unbar");

// The exit status is always 1; the code is only printed.
[[noreturn]] void fail(const char* what, int code) {
    std::fprintf(stderr, "%s failed: %d\n", what, code);
    std::exit(1);
}

// Every callback is a no-op, so starting a TSE neither shows anything nor stores settings.
class SilentHost : public TseStartHost {
public:
    void showWait(const QString&) override {}
    void closeWait() override {}
    void showState(const TseState&) override {}
    void saveSettings() override {}
};

// The library's entry points called directly, as a C program would after dlsym.
struct Bare {
// Each entry declares a pointer whose type is taken from the declaration of the same name in
// WormAPI.h, so the bound symbol is called with the header's signature.
#define ZV_BARE(name) decltype(&::name) name = nullptr;
    ZV_BARE(worm_init)
    ZV_BARE(worm_cleanup)
    ZV_BARE(worm_tse_runSelfTest)
    ZV_BARE(worm_user_login)
    ZV_BARE(worm_transaction_openStore)
    ZV_BARE(worm_transaction_start)
    ZV_BARE(worm_transaction_finish)
    ZV_BARE(worm_transaction_response_new)
    ZV_BARE(worm_transaction_response_free)
    ZV_BARE(worm_transaction_response_transactionNumber)
    ZV_BARE(worm_transaction_response_signature)
    ZV_BARE(worm_transaction_response_signatureCounter)
    ZV_BARE(worm_transaction_response_logTime)
#undef ZV_BARE
    void* library = nullptr;
    // The context is created by worm_init and released by worm_cleanup in the destructor.
    WormContext* ctx = nullptr;

    Bare(const QString& file, const QString& drive) {
        // RTLD_LOCAL keeps this copy's symbols out of the global namespace used by later loads.
        library = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) fail("dlopen", 0);
// Each pointer is filled by looking up its own name as a string in the loaded library.
#define ZV_BIND(name) name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));
        ZV_BIND(worm_init)
        ZV_BIND(worm_cleanup)
        ZV_BIND(worm_tse_runSelfTest)
        ZV_BIND(worm_user_login)
        ZV_BIND(worm_transaction_openStore)
        ZV_BIND(worm_transaction_start)
        ZV_BIND(worm_transaction_finish)
        ZV_BIND(worm_transaction_response_new)
        ZV_BIND(worm_transaction_response_free)
        ZV_BIND(worm_transaction_response_transactionNumber)
        ZV_BIND(worm_transaction_response_signature)
        ZV_BIND(worm_transaction_response_signatureCounter)
        ZV_BIND(worm_transaction_response_logTime)
#undef ZV_BIND
        if (int e = worm_init(&ctx, QFile::encodeName(drive).constData())) fail("worm_init", e);
        // The setup calls run in a fixed order: init on the drive folder, self-test for client
        // "KASSE1", admin login with the PIN "12345", and opening the transaction store with the
        // current time. Any nonzero result ends the program.
        if (int e = worm_tse_runSelfTest(ctx, "KASSE1")) fail("worm_tse_runSelfTest", e);
        if (int e = worm_user_login(ctx, WORM_USER_ADMIN, reinterpret_cast<const unsigned char*>("12345"), 5,
                                    nullptr))
            fail("worm_user_login", e);
        if (int e =
                worm_transaction_openStore(ctx, static_cast<worm_uint>(QDateTime::currentSecsSinceEpoch())))
            fail("worm_transaction_openStore", e);
    }
    // The cleanup runs before dlclose, while the library's code is still mapped.
    ~Bare() {
        worm_cleanup(ctx);
        ::dlclose(library);
    }
    // One response object serves both calls. The finish reuses the transaction number that the
    // start wrote into it.
    void receipt(const QByteArray& start, const QByteArray& finish) {
        WormTransactionResponse* r = worm_transaction_response_new(ctx);
        if (int e = worm_transaction_start(ctx, "KASSE1",
                                           reinterpret_cast<const unsigned char*>(start.constData()),
                                           start.size(), "SonstigerVorgang", r))
            fail("worm_transaction_start", e);
        if (int e = worm_transaction_finish(ctx, "KASSE1", worm_transaction_response_transactionNumber(r),
                                            reinterpret_cast<const unsigned char*>(finish.constData()),
                                            finish.size(), "Kassenbeleg-V1", r))
            fail("worm_transaction_finish", e);
        const unsigned char* sig = nullptr;
        worm_uint size = 0;
        worm_transaction_response_signature(r, &sig, &size);
        // The receipt counts as complete only if a signature, a nonzero signature counter and a
        // nonzero log time are present.
        if (!sig || worm_transaction_response_signatureCounter(r) == 0 ||
            worm_transaction_response_logTime(r) == 0)
            fail("response", 0);
        worm_transaction_response_free(r);
    }
};

// Five positions of two VAT slots on table 7, as the sale screen leaves them.
void fillTable(Tdm_datenbank& dm) {
    Transaction t(dm.db());
    // MWSTSatz = 1 + x % 2 alternates the slots: positions 1, 3 and 5 get 2, and positions 2 and 4
    // get 1. Each position has a price of 3.5 and a quantity of 2.
    for (int x = 1; x <= 5; ++x)
        Sql::run(dm.db(),
                 QStringLiteral(
                     "insert into GastroPositionen (Tischnummer, Position_X, Artikel, ArtikelName, Preis, "
                     "PreisOriginal, Menge, MengeAbrechnen, Rabatt, RabattFuerAnzeige, MWSTSatz, "
                     "ZeitStempelString, Markierung) values (7, :x, :a, :n, 3.5, 3.5, 2, 2, 0, 0, :m, "
                     "'20240310120000000', 'N')"),
                 {{":x", x},
                  {":a", QStringLiteral("B%1").arg(x)},
                  {":n", QStringLiteral("Artikel %1").arg(x)},
                  {":m", 1 + x % 2}});
    t.commit();
}

// The table is filled again on every call, and the screen setup is not timed. Only the booking
// call itself counts.
double bookOnce(Tdm_datenbank& dm) {
    fillTable(dm);
    SaleScreen screen(dm.db());
    screen.setTable(7, QStringLiteral("Tisch 7"));
    screen.positions().open(7);
    ReceiptBooking booking;
    QElapsedTimer t;
    t.start();
    if (!booking.book(kBookingButtons[1], screen)) fail("booking", 0);
    return t.nsecsElapsed() / 1e6;
}

// The folder is created first. Opening the file WriteOnly creates it empty, or truncates it if it
// exists, and the QFile closes it when it goes out of scope.
void makeTse(const QString& drive) {
    QDir().mkpath(drive);
    QFile comm(drive + QStringLiteral("TSE_COMM.DAT"));
    if (!comm.open(QIODevice::WriteOnly)) fail("TSE_COMM.DAT", 0);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 200;
    QString disk = QDir::tempPath();
    // The default library path comes from the ZV_WORMAPI macro.
    QString library = QStringLiteral(ZV_WORMAPI);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--disk")) disk = args[i + 1];
        if (args[i] == QLatin1String("--library")) library = args[i + 1];
    }

    // The template puts the database and all TSE drives in a fresh folder on the disk named by
    // --disk.
    QTemporaryDir dir(disk + QStringLiteral("/bench-fiscal-XXXXXX"));
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    prepareProgramFolder(home, true);
    ProgramFolder::set(home);
    ProgramFolder::setDrivesRoot(dir.filePath(QStringLiteral("drives")));
    // The driver's session uses drive E and the bare session uses drive F, so the two never share
    // a TSE.
    makeTse(ProgramFolder::driveFolder(QLatin1Char('E')));
    makeTse(ProgramFolder::driveFolder(QLatin1Char('F')));

    Tdm_datenbank dm;
    dm.openMain();
    // This row carries the period 20230901 and receipt number 1, the same pair the TseReceipt
    // below uses for the receipt step.
    Sql::run(dm.db(),
             QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Periode_bv, "
                            "Barverkauf_nr, Position_X) values (1, 1, 20230901, 1, 1)"));
    SilentHost host;
    {
        // The first two TSEs are closed before the bookings start theirs.
        KassenSichV mode(dm, std::make_unique<TTSESwissBit>(library));
        mode.state().driveLetter = QStringLiteral("E");
        // The driver's TSE on drive E is started with the same PIN that Bare uses for its admin
        // login.
        if (!mode.start(QStringLiteral("12345"), host)) fail("TSE start", 0);
        TTSESwissBit& tse = *mode.tse();
        Bare bare(library, ProgramFolder::driveFolder(QLatin1Char('F')));

        TseReceipt receipt;
        receipt.period = 20230901;
        receipt.receiptNumber = 1;
        receipt.vat = {1.90, 0.49, 0, 0};
        receipt.net = {10.00, 7.00, 0, 0};
        receipt.total = 19.39;
        receipt.paymentType = 1;

        // The byte forms are built once, outside the timed region, from the texts the driver
        // receives.
        const QByteArray startBytes = SingleByteText(StartProcessData);
        const QByteArray finishBytes = SingleByteText(FinishData);
        std::vector<double> driver, direct, step;
        QElapsedTimer t;
        // All three measurements run in turn within each round, so any drift in the disk affects
        // them alike. The first 5 rounds are dropped, and with the default of 200 rounds, 205 are
        // run.
        for (int i = 0; i < rounds + 5; ++i) {
            t.start();
            // The timed interval covers both driver calls. The error code is checked only after
            // the time has been read, so the check is not timed.
            const TTransaktionStart s =
                tse.TransactionStart(QStringLiteral("KASSE1"), StartProcessData, ProcessTypeOther);
            const TTransaktionEnde e = tse.TransactionFinish(QStringLiteral("KASSE1"), s.transactionNumber,
                                                             ProcessTypeReceipt, FinishData);
            const double d = t.nsecsElapsed() / 1e6;
            if (e.errorCode != 0) fail("TransactionFinish", e.errorCode);

            t.start();
            bare.receipt(startBytes, finishBytes);
            const double b = t.nsecsElapsed() / 1e6;

            t.start();
            // The receipt step is timed on the started mode with the fixed receipt, and its result
            // is not checked.
            mode.logReceipt(receipt);
            const double r = t.nsecsElapsed() / 1e6;
            if (i >= 5) { // warm-up rounds do not count
                driver.push_back(d);
                direct.push_back(b);
                step.push_back(r);
            }
        }
        std::printf("receipt transaction (start + finish), %d rounds in %s\n", rounds, qPrintable(disk));
        std::printf("  %-58s %8.3f ms\n", "driver TTSESwissBit, median", median(driver));
        std::printf("  %-58s %8.3f ms\n", "bare library calls, median", median(direct));
        std::printf("  %-58s %8.2f\n", "ratio driver / bare", median(driver) / median(direct));
        std::printf("  %-58s %8.3f ms\n", "receipt step (texts, transaction, QR text, row stored), median",
                    median(step));
        std::printf("  %-58s %8.2f\n", "ratio receipt step / driver", median(step) / median(driver));
        std::printf("ratio tse_driver_vs_bare %.2f\nratio tse_step_vs_driver %.2f\n", median(driver) / median(direct),
                    median(step) / median(driver));
    }

    // Whole bookings: the installed fiscal modes dispatch by the stored switch at every call, so the
    // two sides alternate on one database and one started TSE.
    LoudPrompter prompter;
    // From here on the LoudPrompter replaces the earlier prompter.
    Prompter::setInstance(&prompter);
    qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(dir.filePath(QStringLiteral("settings.ini"))));
    WindowSettings::reload();
    // These settings are written before FiscalModes is installed and the TSE is started. The drive
    // letter G matches the folder prepared next, which is separate from E and F.
    saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), true);
    saleWindowSettings().setValue(QStringLiteral("sw_kassensichv.StateOn"), true);
    saleWindowSettings().setValue(QStringLiteral("ed_laufwerk.Text"), QStringLiteral("G"));
    makeTse(ProgramFolder::driveFolder(QLatin1Char('G')));
    {
        Transaction t(dm.db());
        // The five articles B1 to B5 use the same VAT slot formula as fillTable, so the stored
        // article data agrees with the positions.
        for (int x = 1; x <= 5; ++x)
            Sql::run(
                dm.db(),
                QStringLiteral("insert into Artikelstamm (Artikel, Name_AR, Artikelgruppe, Einheit, MWST) "
                               "values (:a, :n, 1, 'Stk', :m)"),
                {{":a", QStringLiteral("B%1").arg(x)},
                 {":n", QStringLiteral("Artikel %1").arg(x)},
                 {":m", 1 + x % 2}});
        t.commit();
    }
    FiscalModes fiscal(dm);
    fiscal.install();
    if (!fiscal.startTse(host, std::make_unique<TTSESwissBit>(library)))
        fail("TSE start for the bookings", 0);
    std::vector<double> bookedOn, bookedOff;
    // With the default of 200 rounds this gives 50 bookings a side, and never fewer than 11. Two
    // extra warm-up pairs are run and dropped.
    const int bookings = std::max(11, rounds / 4);
    for (int i = 0; i < bookings + 2; ++i) {
        // The switch is set just before each booking, so the on and off bookings interleave on the
        // same database and TSE.
        saleWindowSettings().setValue(QStringLiteral("sw_kassensichv.StateOn"), true);
        const double on = bookOnce(dm);
        saleWindowSettings().setValue(QStringLiteral("sw_kassensichv.StateOn"), false);
        const double off = bookOnce(dm);
        if (i >= 2) {
            bookedOn.push_back(on);
            bookedOff.push_back(off);
        }
    }
    std::printf("booking of a table (5 positions, \"SPEICH.\"), %d rounds each\n", bookings);
    std::printf("  %-58s %8.3f ms\n", "German mode off, median", median(bookedOff));
    std::printf("  %-58s %8.3f ms\n", "German mode on (TSE start + finish), median", median(bookedOn));
    std::printf("  %-58s %8.2f\n", "ratio on / off", median(bookedOn) / median(bookedOff));
    std::printf("ratio german_booking_on_vs_off %.2f\n", median(bookedOn) / median(bookedOff));
    return 0;
}
