// Closing backup speed: the backup of a database (consistent snapshot packed into an MSZIP cabinet)
// against its floor, reading the database file once and deflating it in independent 32 KB blocks on
// every core. Both run alternately in one process; the figures are medians.
// Usage: bench_backup [--rounds N] [--rows N]  (receipt rows of the database; 1,000,000 are ~300 MB)
#include "Backup.h"
#include "ProgramFolder.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {
// Sorts its own copy and takes the element at size/2, so an even count gives the upper middle: {4,
// 1, 3, 2} sorts to 1, 2, 3, 4 and yields 3; an empty vector yields 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Receipt rows generated in SQL, with texts that compress about as a till's do.
void fill(Tdm_datenbank& dm, qint64 rows) {
    // All generated rows go in under this one transaction, committed after the single insert.
    Transaction t(dm.db());
    // The CTE counts i from 0 to rows - 1, so exactly rows rows go in, five positions a receipt
    // and entries 7 seconds apart: i = 7 gives Barverkauf_nr 2, Position_X 3. Only %1 is an arg
    // marker; strftime's %Y and the like carry no digit and stay as they are.
    Sql::run(dm.db(),
             QStringLiteral(
                 "with recursive n(i) as (select 0 union all select i + 1 from n where i < %1)\n"
                 "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Filiale, Kassa, Periode_bv, "
                 "Barverkauf_nr, Position_X, Erfassung, Tischnummer, Artikel, ArtikelName, Menge, Preis, Rabatt, "
                 "MwStProzent, Status, SatzTyp, TagesabrechnungNummer, BarBetrag, Zahlungsart)\n"
                 "select i + 1, 1, 0, 1, 20120101, i / 5 + 1, i % 5 + 1, "
                 "strftime('%Y-%m-%dT%H:%M:%f', '2023-03-01T10:00:00', '+' || (i * 7) || ' seconds'), "
                 "1 + (i / 5) % 40, 'A' || (i % 500), 'Artikel ' || (i % 500) || ' ' || hex(randomblob(3)), "
                 "1 + i % 3, (i % 997) / 10.0, 0, 19, 1, 0, i / 3000 + 1, (i % 1999) / 10.0, i % 3\n"
                 "from n")
                 .arg(rows - 1));
    t.commit();
}

// The floor: the file read once, its 32 KB blocks deflated on every core.
double floorRun(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    QElapsedTimer t;
    // Timing starts before readAll, so reading the file counts towards the floor as well as
    // deflating it.
    t.start();
    const QByteArray data = f.readAll();
    constexpr qsizetype Block = 32768;
    // Rounds up to whole blocks: a 100,000-byte file gives 4 blocks, the last holding 1,696 bytes.
    const qsizetype blocks = (data.size() + Block - 1) / Block;
    std::atomic<qsizetype> next{0};
    std::atomic<qint64> out{0};
    // Each thread takes block numbers from the shared counter with next++, so every block is
    // deflated by exactly one thread and the sizes add up in out.
    auto work = [&] {
        z_stream z{};
        // Negative window bits give a raw deflate stream, without the zlib header and checksum.
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // 1 KB above a block leaves room for data that does not shrink, so one Z_FINISH call ends
        // the block.
        std::vector<unsigned char> buffer(Block + 1024);
        for (qsizetype b; (b = next++) < blocks;) {
            // Resetting before each block keeps the blocks independent while reusing the stream's
            // memory.
            deflateReset(&z);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + b * Block));
            z.avail_in = uInt(std::min(Block, data.size() - b * Block));
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, Z_FINISH);
            out += qint64(buffer.size() - z.avail_out);
        }
        deflateEnd(&z);
    };
    std::vector<std::thread> threads;
    // hardware_concurrency may report 0; the max keeps at least one thread.
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        threads.emplace_back(work);
    for (auto& th : threads)
        th.join();
    if (out == 0) std::abort();
    return t.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 3;
    qint64 rows = 1000000;
    const QStringList args = app.arguments();
    // A flag counts only with a value after it; rounds stays at least 1 and rows at least 10.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--rows")) rows = std::max<qint64>(10, args[i + 1].toLongLong());
    }
    QTemporaryDir dir;
    prepareProgramFolder(dir.path(), false);
    ProgramFolder::set(dir.path());
    const QString file = dir.filePath(QStringLiteral("ZanqVelmora.mdb"));
    Tdm_datenbank dm;
    dm.openMain(file);
    fill(dm, rows);
    // The checkpoint moves the write-ahead log into the database file and truncates the log, so
    // the size printed and the bytes the floor reads include every row.
    Sql::run(dm.db(), QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
    const QString target = dir.filePath(QStringLiteral("Sicherungen"));
    std::printf("closing backup of a database of %lld receipt rows (%.0f MB), %d rounds (medians)\n", rows,
                QFileInfo(file).size() / 1048576.0, rounds);
    std::vector<double> backup, floor;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        QString reason;
        if (!BackupDatabase(dm, target, QDateTime(QDate(2024, 3, 10), QTime(23, r)), &reason)) {
            std::fprintf(stderr, "backup failed: %s\n", qPrintable(reason));
            return 1;
        }
        backup.push_back(t.nsecsElapsed() / 1e6);
        // The floor follows each backup within the round, so the two alternate under similar cache
        // and machine state.
        floor.push_back(floorRun(file));
    }
    qint64 cabinet = 0;
    // With several cabinets in the folder, the size kept is that of the last one listed.
    for (const QFileInfo& i : QDir(target).entryInfoList({QStringLiteral("*.cab")}, QDir::Files))
        cabinet = i.size();
    std::printf("  backup (snapshot + cabinet of %.1f MB): %8.0f ms\n", cabinet / 1048576.0, median(backup));
    std::printf("  floor (read once, deflate on every core): %6.0f ms\n", median(floor));
    std::printf("median backup %.0f ms\nmedian backup_floor %.0f ms\nratio backup_vs_floor %.2f\n", median(backup),
                median(floor), median(backup) / median(floor));
    return 0;
}
