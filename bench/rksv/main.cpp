// Cost of a signed receipt in Austrian mode: a booking of three rows with the signature (the turnover
// counter encrypted and the receipt chained in the till, one run of the signing tool to sign) against the
// same booking with the mode off, and the tool run against a start of /bin/true through the same RunAndWait. All sides
// run alternately in one process; the figures are medians.
// Usage: bench_rksv [--rounds N] [--tool PATH]
#include "Clock.h"
#include "ProgramFolder.h"
#include "RksvCardChecks.h"
#include "RksvChain.h"
#include "RunAndWait.h"
#include "Schema.h"
#include "SigningTool.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Returns 0 for an empty vector; otherwise the upper middle, so 100 rounds give index 50.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Overrides all three host hooks with empty bodies, so the card checks run with nothing shown and
// no card settings saved.
struct NoHost : RksvStartupHost {
    void showReadingNotice(bool) override {}
    void showCardState(const RksvCardState&) override {}
    void saveCardSettings(const RksvCardState&) override {}
};

// Inserts one receipt of three rows as booking does (line ids and receipt number by MAX+1).
RksvReceiptRef insertReceipt(Tdm_datenbank& dm, const QDateTime& at) {
    // Taken once before the inserts so all three rows share one receipt number. Each row asks for
    // its line id just before its own insert, because under the MAX+1 rule a second request before
    // an insert would return the same id.
    const int nr = dm.NextReceiptNumber();
    QSqlQuery q = Sql::prepare(
        dm.db(),
        QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Kassa, "
                       "Periode_bv, Barverkauf_nr, Erfassung, Artikel, Menge, Status, BarBetrag, "
                       "Zahlungsart, MWSTABetrag, MWSTBBetrag, NettoABetrag, NettoBBetrag) values "
                       "(:pid, 1, 1, 20240301, :pnr, :pt, '1', 1, 0, 23.0, 0, 2.0, 1.0, 10.0, 10.0)"));
    for (int i = 0; i < 3; ++i) {
        q.bindValue(QStringLiteral(":pid"), dm.NextReceiptLineId());
        q.bindValue(QStringLiteral(":pnr"), nr);
        q.bindValue(QStringLiteral(":pt"), at);
        Sql::exec(q);
    }
    // Matches the Firma, Kassa and Periode_bv values written above.
    return {1, 20240301, nr};
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 100;
    // Built-in default, replaced by --tool.
    QString toolPath = QStringLiteral(ZV_SIGNING_TOOL);
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--rounds"))
            rounds = std::max(1, atoi(argv[i + 1]));
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--tool"))
            toolPath = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir dir;
    prepareProgramFolder(dir.path(), false);
    ProgramFolder::set(dir.path());
    // The tool is reachable under that name in the program folder as a link. The folder is a fresh
    // temporary one, so the link cannot already exist.
    QFile::link(toolPath, dir.filePath(QStringLiteral("ATrustRegistrierkasseExe")));
    // Points the card at a file named karte in the temporary folder and sets the fault variable to
    // an empty value.
    qputenv("ZANQVELMORA_SIGNATURE_CARD", QFile::encodeName(dir.filePath(QStringLiteral("karte"))));
    qputenv("ZANQVELMORA_CARD_FAULTS", "");

    Tdm_datenbank dm;
    dm.openMain(dir.filePath(QStringLiteral("ZanqVelmora.mdb")));
    // The unsigned bookings go to a database of their own: an unsigned receipt ends the chain.
    const QString offFolder = dir.filePath(QStringLiteral("aus"));
    QDir().mkpath(offFolder);
    prepareProgramFolder(offFolder, false);
    Tdm_datenbank dmOff;
    dmOff.openMain(offFolder + QStringLiteral("/ZanqVelmora.mdb"));
    const SigningTool tool;
    RksvCardState card;
    card.kassenId = QStringLiteral("KASSE-1");
    NoHost host;
    // If the checks do not end in Ready, the run exits with status 1 before any timing.
    if (RunRksvCardChecks(true, card, tool, host, dm) != RksvStartResult::Ready) {
        std::fprintf(stderr, "the signature card is not ready\n");
        return 1;
    }
    {
        // One Start receipt is signed before the loop in its own transaction, so the first timed
        // Normal receipt already has a previous signature to chain to.
        Transaction tx(dm.db());
        const auto previous = dm.ReadPreviousReceiptSignature();
        const auto ref = insertReceipt(dm, QDateTime::currentDateTime());
        Rksv::signAndStoreReceipt(dm.db(), tool, card, previous, ref, RksvReceiptKind::Start,
                                  QDateTime::currentDateTime(), {});
        tx.commit();
    }
    const QString trueProgram = QStandardPaths::findExecutable(QStringLiteral("true"));

    std::vector<double> off, on, toolRuns, bareStarts, toolChecks;
    QElapsedTimer timer;
    for (int r = 0; r < rounds; ++r) {
        // Both sides of a round book with the same timestamp.
        const QDateTime at = QDateTime::currentDateTime();
        timer.start();
        {
            // The unsigned side wraps only the insert in its transaction, on the separate
            // database.
            Transaction tx(dmOff.db());
            insertReceipt(dmOff, at);
            tx.commit();
        }
        off.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        {
            // Reading the previous signature, inserting, signing and committing all fall inside
            // one timed transaction, so the figure includes the commit.
            Transaction tx(dm.db());
            const auto previous = dm.ReadPreviousReceiptSignature();
            const auto ref = insertReceipt(dm, at);
            Rksv::signAndStoreReceipt(dm.db(), tool, card, previous, ref, RksvReceiptKind::Normal, at,
                                      Rksv::readReceiptAmounts(dm.db(), ref));
            tx.commit();
        }
        on.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        // A different number each round, e.g. r = 0 gives 20240301-1000000. This side touches no
        // database and times only the counter encryption, the chain value and one signing run.
        const QString number = QStringLiteral("20240301-%1").arg(r + 1000000);
        const QString enc = Rksv::encryptTurnoverCounter(card.userKey, 123456, card.kassenId, number);
        const QString chain = Rksv::chainValueOf(number);
        Rksv::signJws(tool,
                      QStringLiteral("_R1-AT100_KASSE-1_") + number + QStringLiteral("_") + enc + chain);
        toolRuns.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        // Runs the true program with no arguments, so it measures what starting and waiting for
        // any process costs.
        RunAndWait(trueProgram, {});
        bareStarts.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        // Starts the signing tool with --check_software only.
        tool.run({QStringLiteral("--check_software")});
        toolChecks.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double mOff = median(off), mOn = median(on), mRuns = median(toolRuns), mTrue = median(bareStarts),
                 mChecks = median(toolChecks);
    std::printf("signed receipt, %d rounds (medians)\n", rounds);
    std::printf("  booking of 3 rows, mode off          %8.2f ms\n", mOff);
    std::printf("  same booking, signed (1 tool run)    %8.2f ms   ratio %.1f\n", mOn, mOn / mOff);
    std::printf("  the tool run alone                   %8.2f ms\n", mRuns);
    std::printf("  a start of /bin/true                 %8.2f ms\n", mTrue);
    std::printf("  a tool start without card or file    %8.2f ms   (--check_software)\n", mChecks);
    // Shares of the tool run: with mTrue 2 ms and mRuns 8 ms this prints 25 %.
    std::printf("  bare process starts' share of runs   %8.0f %%\n", 100.0 * mTrue / mRuns);
    std::printf("  tool starts' share of the runs       %8.0f %%\n", 100.0 * mChecks / mRuns);
    // With mOn 10 ms and mOff 2 ms this prints 80 %: the part of the signed booking the unsigned
    // one does not have.
    std::printf("  the signing's share of the booking   %8.0f %%\n", 100.0 * (mOn - mOff) / mOn);
    // The same figures as name/value lines, one per line.
    std::printf("median rksv_plain %.3f ms\nmedian rksv_signed %.3f ms\nmedian rksv_tool_run %.3f ms\n"
                "median bin_true_start %.3f ms\nratio rksv_vs_plain %.2f\n",
                mOff, mOn, mRuns, mTrue, mOn / mOff);
    return 0;
}
