// Database maintenance at scale, run in one process:
//  - moving five years of closed receipts (2,000,000 rows by default) and their cash book into the
//    archive tables (one transaction), then compacting the file: seconds and peak memory;
//  - the statements of a booking that read the receipt table (next receipt number, next line id,
//    the open receipts of the till) on the database after the move against a fresh database that
//    holds only the days the move leaves, medians, as a ratio.
// Usage: bench_maintenance [--rows N] [--rounds N]
#include "DatabaseFile.h"
#include "Maintenance.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {
const QDate kFirstDay(2021, 1, 1);
constexpr int Days = 5 * 365;

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Receipts of the days from firstDay on (of the five years), perDay lines a day.
QString makeDatabase(const QTemporaryDir& dir, const QString& name, qint64 rows, int firstDay = 0) {
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    prepareProgramFolder(folder, false);
    const QString file = folder + QStringLiteral("/ZanqVelmora.mdb");
    Tdm_datenbank dm;
    dm.openMain(file);
    QSqlDatabase& db = dm.db();
    Transaction t(db);
    QSqlQuery q = Sql::prepare(
        db, QStringLiteral(
                "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Kassa, Barverkauf_nr, "
                "Position_X, Erfassung, Artikel, Menge, Tagesabrechnung, TagesabrechnungNummer, Status) "
                "values (:pid, 1, 1, :pnr, :px, :perf, '101', 1, :pta, :ptn, :pstatus)"));
    const qint64 perDay = std::max<qint64>(1, rows / Days);
    for (qint64 i = 0; i < rows; ++i) {
        const int day = int(std::min<qint64>(i / perDay, Days));
        if (day < firstDay) continue;
        const QDate d = kFirstDay.addDays(day);
        q.bindValue(QStringLiteral(":pid"), i + 1);
        q.bindValue(QStringLiteral(":pnr"), i / 3 + 1);
        q.bindValue(QStringLiteral(":px"), i % 3 + 1);
        q.bindValue(QStringLiteral(":perf"), QDateTime(d, QTime(12, 0)));
        q.bindValue(QStringLiteral(":pta"), QDateTime(d, QTime(0, 0)));
        q.bindValue(QStringLiteral(":ptn"), day + 1);
        q.bindValue(QStringLiteral(":pstatus"), day >= Days - 1 ? 0 : 1);
        Sql::exec(q);
    }
    QSqlQuery k =
        Sql::prepare(db, QStringLiteral("insert into Kassenbuch (Firma, ID_Kassenbuch, Datum, Vorgang, "
                                        "EinnahmenBrutto) values (1, :pid, :pdatum, 'Bar', 10)"));
    for (int i = firstDay * 10; i < Days * 10; ++i) {
        k.bindValue(QStringLiteral(":pid"), i + 1);
        k.bindValue(QStringLiteral(":pdatum"), QDateTime(kFirstDay.addDays(i / 10), QTime(0, 0)));
        Sql::exec(k);
    }
    t.commit();
    return file;
}

// Median milliseconds of the reads a booking makes on the receipt table.
double bookingReads(const QString& file, int rounds) {
    Tdm_datenbank dm;
    dm.openMain(file);
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        dm.NextReceiptNumber();
        dm.NextReceiptLineId();
        dm.NextDailyClosingNumber(1);
        QSqlQuery q =
            Sql::run(dm.db(), QStringLiteral("select count(*) from BarverkaeufeGastro where Firma = 1 and "
                                             "Kassa = 1 and Status = 0"));
        q.next();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 rows = 2000000;
    int rounds = 200;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows")) rows = args[i + 1].toLongLong();
        if (args[i] == QLatin1String("--rounds")) rounds = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    std::printf("building a database of %lld receipt rows over %d days ...\n", static_cast<long long>(rows),
                Days);
    const QString big = makeDatabase(dir, QStringLiteral("big"), rows);
    // The fresh database holds what stays after the move: the last 61 days.
    const QString fresh = makeDatabase(dir, QStringLiteral("fresh"), rows, Days - 61);
    const qint64 sizeBefore = QFileInfo(big).size();

    QElapsedTimer t;
    {
        Tdm_datenbank dm;
        dm.openMain(big);
        const QDateTime cut(kFirstDay.addDays(Days - 61), QTime(0, 0));
        t.start();
        Transaction tx(dm.db());
        RunArchiveCopy(dm, DatabaseMaintenance::qry_verschieben, {{":pDatum", cut}});
        Sql::run(dm.db(), DatabaseMaintenance::qry_verschiebenloeschen, {{":pDatum", cut}});
        RunArchiveCopy(dm, DatabaseMaintenance::qry_verschieben_kassenbuch, {{":pDatum", cut}});
        Sql::run(dm.db(), DatabaseMaintenance::qry_verschiebenloeschen_kassenbuch, {{":pDatum", cut}});
        tx.commit();
    }
    const double moveS = t.nsecsElapsed() / 1e9;
    const long moveKb = peakKb();
    t.restart();
    DatabaseFile::CompactDatabase(big);
    const double compactS = t.nsecsElapsed() / 1e9;
    std::printf("move into the archive: %.1f s, compaction: %.1f s, peak memory %ld MB, file %lld MB\n",
                moveS, compactS, std::max(moveKb, peakKb()) / 1024, static_cast<long long>(sizeBefore >> 20));

    const double after = bookingReads(big, rounds);
    const double baseline = bookingReads(fresh, rounds);
    std::printf("booking reads after the move: %.3f ms, fresh database: %.3f ms, ratio %.2f\n", after,
                baseline, baseline > 0 ? after / baseline : 0.0);
    std::printf("ratio maintenance_reads_after_move %.2f\n", baseline > 0 ? after / baseline : 0.0);
    return 0;
}
