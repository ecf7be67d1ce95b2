/*
 * Writes a cabinet holding one folder and one file. First it writes the header, folder and file
 * entry, with the cabinet size left at zero. It then reads the source in batches of up to 256
 * blocks, and worker threads deflate each batch into separate data records that are written in
 * block order. Finally the total size is patched into the header. Fd closes the descriptors on
 * every throw.
 */
#include "MszipCabinet.h"
#include "Errors.h"
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {
constexpr qint64 BlockSize = 32768;
constexpr qint64 MaxBlocks = 65535;      // the folder counts its blocks in 16 bits
constexpr qint64 BlocksPerBatch = 256;   // 8 MB read, compressed and written at a time
constexpr int HeaderSize = 36, FolderSize = 8, FileFixedSize = 16, DataHeaderSize = 8;

// Little-endian stores; put32 writes the low half first.
void put16(unsigned char* p, quint32 v) {
    p[0] = v & 0xff;
    p[1] = (v >> 8) & 0xff;
}
void put32(unsigned char* p, quint32 v) {
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}

// The cabinet checksum: the little-endian 32-bit words xor-ed, the last 1 to 3 bytes as the format
// defines them (first byte highest).
quint32 checksum(const unsigned char* p, size_t n, quint32 seed) {
    quint32 sum = seed;
    for (size_t words = n / 4; words > 0; --words, p += 4)
        sum ^= quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    // The trailing bytes run the other way from the words: three bytes a, b, c give a<<16 | b<<8 |
    // c.
    quint32 last = 0;
    switch (n % 4) {
    case 3:
        last |= quint32(*p++) << 16;
        [[fallthrough]];
    case 2:
        last |= quint32(*p++) << 8;
        [[fallthrough]];
    case 1:
        last |= *p++;
        break;
    default:
        break;
    }
    return sum ^ last;
}

[[noreturn]] void fail(const QString& what, int error) {
    throw PosError(storageErrorMessage(storageProblemOfErrno(error),
                                       what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))));
}

void writeAll(int fd, const unsigned char* data, size_t size, const QString& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes is reported as ENOSPC, so the message reads as a full disk.
        if (n <= 0) fail(QStringLiteral("Sicherung nicht geschrieben ") + path, n < 0 ? errno : ENOSPC);
        data += n;
        size -= size_t(n);
    }
}

// One CFDATA record: checksum, sizes, "CK" and the deflated block.
QByteArray compressBlock(z_stream& z, const char* data, int size) {
    // The room is the header, "CK", deflateBound for this stream's settings, and slack, so that
    // one Z_FINISH call always completes the block.
    QByteArray out(DataHeaderSize + 2 + int(deflateBound(&z, uLong(size))) + 16, Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    p[DataHeaderSize] = 'C';
    p[DataHeaderSize + 1] = 'K';
    deflateReset(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    z.next_out = p + DataHeaderSize + 2;
    z.avail_out = uInt(out.size() - DataHeaderSize - 2);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw PosError(QStringLiteral("MSZIP-Kompression gescheitert"));
    // The compressed size counts the "CK" too: 1000 deflated bytes give 1002.
    const quint32 compressed = quint32(out.size() - DataHeaderSize - int(z.avail_out));
    out.truncate(DataHeaderSize + int(compressed));
    put16(p + 4, compressed);
    put16(p + 6, quint32(size));
    // The data is checksummed first; that sum seeds the checksum over the two size fields at
    // offset 4.
    put32(p, checksum(p + 4, 4, checksum(p + DataHeaderSize, compressed, 0)));
    return out;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};
} // namespace

void WriteMszipCabinet(const QString& cabinetPath, const QString& source, const QString& entryName) {
    Fd in{::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) fail(QStringLiteral("Datei nicht lesbar ") + source, errno);
    const QFileInfo info(source);
    const qint64 size = info.size();
    // Block count example: 65536 bytes give 2 blocks, 65537 give 3, and 0 gives 1.
    const qint64 blocks = std::max<qint64>(1, (size + BlockSize - 1) / BlockSize); // an empty file: one empty block
    if (blocks > MaxBlocks || size > 0xffffffffLL)
        throw PosError(QStringLiteral("Die Datenbank ist für eine Sicherungsdatei zu groß: ") + source);
    // O_TRUNC replaces an existing cabinet, and mode 0600 applies only when the file is created.
    Fd out{::open(QFile::encodeName(cabinetPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (out.fd < 0) fail(QStringLiteral("Sicherung nicht angelegt ") + cabinetPath, errno);

    // Header, folder and file entry; the cabinet's size goes into the header at the end.
    const QByteArray name = entryName.toUtf8();
    // The +1 is the name's terminating NUL; head is zero-filled, so it and every unset field stay
    // zero.
    const int fileEntrySize = FileFixedSize + int(name.size()) + 1;
    // Example: an 8-byte name gives a 25-byte entry and data starting at 36 + 8 + 25 = 69.
    const quint32 dataStart = HeaderSize + FolderSize + quint32(fileEntrySize);
    std::vector<unsigned char> head(dataStart, 0);
    unsigned char* h = head.data();
    std::memcpy(h, "MSCF", 4);
    put32(h + 16, HeaderSize + FolderSize);   // the first file entry
    h[24] = 3;                                 // format 1.3
    h[25] = 1;
    put16(h + 26, 1);                          // one folder
    put16(h + 28, 1);                          // one file
    unsigned char* folder = h + HeaderSize;
    put32(folder, dataStart);
    put16(folder + 4, quint32(blocks));
    put16(folder + 6, 1);                      // MSZIP
    unsigned char* file = folder + FolderSize;
    put32(file, quint32(size));
    const QDateTime t = info.lastModified();
    const QDate d = t.date();
    // DOS date: years since 1980 in bits 9–15 (clamped at 0), month in bits 5–8, day in bits 0–4;
    // the time stores seconds halved.
    put16(file + 10, quint32(std::max(0, d.year() - 1980) << 9 | d.month() << 5 | d.day()));
    put16(file + 12, quint32(t.time().hour() << 11 | t.time().minute() << 5 | t.time().second() / 2));
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
    put16(file + 14, 0x20 | (ascii ? 0 : 0x80)); // archive; the name is UTF-8 where it is not ASCII
    std::memcpy(file + FileFixedSize, name.constData(), size_t(name.size()));
    writeAll(out.fd, h, head.size(), cabinetPath);
    quint64 total = dataStart;

    // hardware_concurrency may return 0, hence the floor of 1.
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    QByteArray batch;
    std::vector<QByteArray> packed;
    for (qint64 first = 0; first < blocks; first += BlocksPerBatch) {
        const qint64 count = std::min(BlocksPerBatch, blocks - first);
        // The last batch holds only what is left: a 100000-byte file gives count 4 and want
        // 100000, not 131072. An empty file gives want 0, so no read happens and one empty block
        // is deflated.
        const qint64 want = std::min(size - first * BlockSize, count * BlockSize);
        batch.resize(want);
        qint64 got = 0;
        while (got < want) {
            // pread reads at an explicit offset, so no shared file position is involved. A zero
            // return before want is reached means the file shrank while it was being read.
            const ssize_t n = ::pread(in.fd, batch.data() + got, size_t(want - got), off_t(first * BlockSize + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(QStringLiteral("Datei nicht lesbar ") + source, errno);
            if (n == 0) throw PosError(QStringLiteral("Datei während der Sicherung verkürzt: ") + source);
            got += n;
        }
        // One slot per block, so each thread writes only its own slots and the records keep their
        // order.
        packed.assign(size_t(count), QByteArray());
        std::atomic<qint64> next{0};
        std::atomic<bool> failed{false};
        auto work = [&] {
            z_stream z{};
            if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
                failed = true;
                return;
            }
            try {
                // The atomic next++ hands each block index to exactly one worker, and a set failed
                // flag stops the others early.
                for (qint64 b; !failed && (b = next++) < count;) {
                    const qint64 at = b * BlockSize;
                    packed[size_t(b)] = compressBlock(z, batch.constData() + at, int(std::min(BlockSize, want - at)));
                }
            } catch (...) {
                failed = true;
            }
            deflateEnd(&z);
        };
        std::vector<std::thread> helpers;
        // The calling thread is a worker too, so at most count threads run in total.
        for (unsigned i = 1; i < workers && i < count; ++i)
            helpers.emplace_back(work);
        work();
        for (std::thread& th : helpers)
            th.join();
        // All helpers are joined here, so packed is complete before it is read.
        if (failed) throw PosError(QStringLiteral("MSZIP-Kompression gescheitert"));
        for (const QByteArray& block : packed) {
            writeAll(out.fd, reinterpret_cast<const unsigned char*>(block.constData()), size_t(block.size()),
                     cabinetPath);
            total += quint64(block.size());
        }
    }
    if (total > 0xffffffffULL) throw PosError(QStringLiteral("Sicherungsdatei zu groß: ") + cabinetPath);
    unsigned char sizeField[4];
    put32(sizeField, quint32(total));
    // Offset 8 is the header's cabinet-size field.
    if (::pwrite(out.fd, sizeField, 4, 8) != 4) fail(QStringLiteral("Sicherung nicht geschrieben ") + cabinetPath, errno);
    // An explicit close reports deferred write errors. fd is cleared before fail so the destructor
    // does not close it again.
    if (::close(out.fd) != 0) {
        out.fd = -1;
        fail(QStringLiteral("Sicherung nicht geschrieben ") + cabinetPath, errno);
    }
    out.fd = -1;
}
