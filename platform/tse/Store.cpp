/*
 * Keeps the TSE's persistent state in a folder on the drive. It holds the key and certificate, a
 * text state file, and an append-only file of checksummed log-message records. The state file
 * carries counters, flags, salted PIN/PUK hashes and open transactions. open() creates the folder
 * on first use and then always loads it, and loading replays the record headers to rebuild the
 * counters and the set of open transactions. append() writes one record and only then advances the
 * counters, and deleteMessages() saves the state before truncating the records.
 */
#include "Store.h"
#include "WormAPI.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zvtse {

namespace {
constexpr const char* StoreFolder = "TSE_STORE";
constexpr const char* KeyFile = "key.pem";
constexpr const char* CertificateFile = "certificate.der";
constexpr const char* StateFile = "state";
constexpr const char* MessagesFile = "messages.dat";

// Every record starts with these four bytes. The layout is little-endian: 0 magic, 4 record size,
// 8 operation, 9 client id length, 12 transaction number, 20 signature counter, 28 log time, 36
// message size, 40 client id, then the message, then the checksum. Bytes 10 and 11 stay zero.
constexpr std::uint8_t Magic[4] = {'Z', 'V', 'L', 'M'};
constexpr std::size_t HeaderSize = 40;
// The first 16 bytes of the SHA-256 of everything before them in the record.
constexpr std::size_t ChecksumSize = 16;
// The upper bound append accepts for a message size.
constexpr std::uint64_t MaxRecordSize = HeaderSize + 255 + (std::uint64_t(1) << 20) + 4096 + ChecksumSize;
// messages.dat grows in steps of zeros written ahead: a record then lands in space the file already
// has, and its fdatasync need not record a new size (which costs several times the write).
constexpr std::uint64_t GrowthStep = std::uint64_t(1) << 20;
// Five years of 365 days, in seconds, counted from the certificate's creation.
constexpr std::int64_t CertificateValidity = std::int64_t(5) * 365 * 86400;

[[noreturn]] void ioFailure() {
    throw Failure{WORM_ERROR_IO};
}

// Fields are little-endian: put32 of 0x01020304 stores 04 03 02 01.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}
std::uint64_t get64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Retries after EINTR and continues after partial writes. No space or an exceeded quota maps to
// the store-full code; any other error maps to the I/O code.
void writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw Failure{errno == ENOSPC || errno == EDQUOT ? WORM_ERROR_STORE_FULL_INTERNAL
                                                             : WORM_ERROR_IO};
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeAt(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw Failure{errno == ENOSPC || errno == EDQUOT ? WORM_ERROR_STORE_FULL_INTERNAL
                                                             : WORM_ERROR_IO};
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

// Zeros over [from, to): the blocks are written for real, so a later record written there changes
// no allocation the journal must record, and a reader sees the end of the records.
void writeZeros(int fd, std::uint64_t from, std::uint64_t to) {
    static const std::uint8_t zeros[1 << 16] = {};
    while (from < to) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, to - from));
        writeAt(fd, zeros, n, from);
        from += n;
    }
}

// False on an error, or on reaching the end of the file before size bytes are read.
bool readAt(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Syncs the directory so that a rename or a new entry inside it survives a crash.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ioFailure();
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) ioFailure();
}

// Replaces a file so that a crash leaves either the old or the new content.
void writeDurably(const std::string& path, const std::string& content) {
    // On any failure the temporary is removed and the target stays untouched; only the rename
    // swaps the contents.
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) ioFailure();
    try {
        writeAll(fd, reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
        if (::fsync(fd) != 0) ioFailure();
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0) ioFailure();
    // The folder is the path up to its last '/'.
    syncFolder(path.substr(0, path.rfind('/')));
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) ioFailure();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Clears one level of files, as left by an interrupted create. Errors are ignored and subfolders
// are not descended.
void removeTree(const std::string& folder) {
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

// Stored as "saltHex:hashHex:retries".
std::string secretText(const Secret& s) {
    return toHex(s.salt.data(), s.salt.size()) + ":" + toHex(s.hash.data(), s.hash.size()) + ":" +
           std::to_string(s.retries);
}

Secret parseSecret(const std::string& text) {
    Secret s;
    // Splits at the first and the last colon; a single colon (b == a) is malformed.
    const auto a = text.find(':'), b = text.rfind(':');
    if (a == std::string::npos || b == a) ioFailure();
    s.salt = fromHex(text.substr(0, a));
    s.hash = fromHex(text.substr(a + 1, b - a - 1));
    try {
        s.retries = std::stoi(text.substr(b + 1));
    } catch (...) {
        ioFailure();
    }
    // fromHex yields empty on malformed hex, so a bad salt or hash ends here as an I/O failure.
    if (s.salt.empty() || s.hash.empty() || s.retries < 0) ioFailure();
    return s;
}

std::uint64_t parseNumber(const std::string& text) {
    // Digits only, so no sign or space reaches stoull. A value beyond 64 bits throws and becomes
    // an I/O failure.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) ioFailure();
    try {
        return std::stoull(text);
    } catch (...) {
        ioFailure();
    }
}

Bytes checksum(const std::uint8_t* data, std::size_t size) {
    const SerialNumber digest = sha256(data, size);
    return Bytes(digest.begin(), digest.begin() + ChecksumSize);
}
} // namespace

// A fresh 16-byte random salt for each secret, so equal PINs store different hashes.
Secret makeSecret(const std::string& value, int retries) {
    Secret s;
    s.salt = randomBytes(16);
    s.hash = secretHash(reinterpret_cast<const std::uint8_t*>(value.data()), value.size(), s.salt);
    s.retries = retries;
    return s;
}

// Rehashes the candidate with the stored salt; the retry count is not touched here.
bool matches(const Secret& secret, const std::uint8_t* value, std::size_t size) {
    return equalInConstantTime(secretHash(value, size, secret.salt), secret.hash);
}

// A missing folder is created first. load then reads it back either way, so a fresh store goes
// through the same checks as an old one.
std::unique_ptr<Store> Store::open(const std::string& driveFolder) {
    std::unique_ptr<Store> store(new Store);
    const std::string folder = driveFolder + StoreFolder;
    if (!exists(folder)) store->create(driveFolder);
    store->load(folder);
    return store;
}

Store::~Store() {
    if (messagesFd_ >= 0) ::close(messagesFd_);
}

// First use: the key, its certificate and the factory state are written into a fresh folder that is
// renamed into place only when complete, so an interrupted set-up leaves no half store behind.
void Store::create(const std::string& driveFolder) {
    // Leftovers of an earlier interrupted set-up are cleared first.
    const std::string building = driveFolder + StoreFolder + ".new";
    removeTree(building);
    if (::mkdir(building.c_str(), 0700) != 0) ioFailure();

    key_ = Key::generate();
    publicPoint_ = key_.publicPoint();
    // The serial number is the SHA-256 of the uncompressed public point, recomputed the same way
    // on load.
    serial_ = sha256(publicPoint_.data(), publicPoint_.size());
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    certificate_ =
        makeCertificate(key_, toHex(serial_.data(), serial_.size()), now, now + CertificateValidity);

    // saveState writes into folder_, so it points at the unfinished folder until load resets it.
    folder_ = building;
    writeDurably(building + "/" + KeyFile, key_.toPem());
    writeDurably(building + "/" + CertificateFile, std::string(certificate_.begin(), certificate_.end()));
    adminPin = makeSecret(FactoryAdminPin, PinRetries);
    timeAdminPin = makeSecret(FactoryTimeAdminPin, PinRetries);
    puk = makeSecret(FactoryPuk, PukRetries);
    saveState();
    // An empty messages file; its space grows on the first append.
    writeDurably(building + "/" + MessagesFile, std::string());
    if (::rename(building.c_str(), (driveFolder + StoreFolder).c_str()) != 0) ioFailure();
    // Syncs the drive folder so that the rename itself is durable.
    syncFolder(driveFolder);
}

void Store::load(const std::string& folder) {
    folder_ = folder;
    try {
        key_ = Key::fromPem(readWhole(folder + "/" + KeyFile));
        const std::string der = readWhole(folder + "/" + CertificateFile);
        certificate_.assign(der.begin(), der.end());
        certificateFacts_ = readCertificate(certificate_);
        publicPoint_ = key_.publicPoint();
    } catch (const CryptoError&) {
        ioFailure();
    }
    serial_ = sha256(publicPoint_.data(), publicPoint_.size());
    readState();
    // O_CREAT recreates an empty messages file if it is missing.
    messagesFd_ =
        ::open((folder + "/" + MessagesFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (messagesFd_ < 0) ioFailure();
    scanMessages();
}

void Store::readState() {
    std::istringstream in(readWhole(folder_ + "/" + StateFile));
    // The transaction counter and exactly three secret lines must appear; a missing signatures
    // line leaves that counter at its initial value. Comments and lines without '=' are skipped,
    // and unknown keys such as format are ignored.
    bool haveCounters = false;
    int secrets = 0;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "transactions")
            lastTransaction_ = parseNumber(value), haveCounters = true;
        else if (key == "signatures")
            lastSignature_ = parseNumber(value);
        else if (key == "ers")
            ersEnabled = value == "1";
        else if (key == "ctss")
            ctssEnabled = value == "1";
        else if (key == "admin-pin")
            adminPin = parseSecret(value), ++secrets;
        else if (key == "time-admin-pin")
            timeAdminPin = parseSecret(value), ++secrets;
        else if (key == "puk")
            puk = parseSecret(value), ++secrets;
        else if (key == "open") {
            const auto colon = value.find(':');
            if (colon == std::string::npos) ioFailure();
            // Written as "number:client" and split at the first colon, so a client id may itself
            // contain colons.
            openAtDeletion_.emplace(value.substr(colon + 1), parseNumber(value.substr(0, colon)));
        }
    }
    if (!haveCounters || secrets != 3) ioFailure();
    // Open transactions start from those saved at the last deletion; scanMessages then adds and
    // removes the ones found in the records.
    open_ = openAtDeletion_;
}

void Store::saveState() {
    std::string text = "# ZanqVelmora software TSE\nformat=1\n";
    text += "transactions=" + std::to_string(lastTransaction_) + "\n";
    text += "signatures=" + std::to_string(lastSignature_) + "\n";
    text += std::string("ers=") + (ersEnabled ? "1" : "0") + "\n";
    text += std::string("ctss=") + (ctssEnabled ? "1" : "0") + "\n";
    text += "admin-pin=" + secretText(adminPin) + "\n";
    text += "time-admin-pin=" + secretText(timeAdminPin) + "\n";
    text += "puk=" + secretText(puk) + "\n";
    // Only the transactions open at the last deletion are saved; the rest are rebuilt from the
    // records on load.
    for (const auto& [client, number] : openAtDeletion_)
        text += "open=" + std::to_string(number) + ":" + client + "\n";
    writeDurably(folder_ + "/" + StateFile, text);
}

void Store::apply(const RecordHeader& h) {
    // max keeps the counters from moving back, whatever order the records are replayed in. An
    // Update changes only the counters.
    lastTransaction_ = std::max(lastTransaction_, h.transactionNumber);
    lastSignature_ = std::max(lastSignature_, h.signatureCounter);
    if (h.operation == Operation::Start)
        open_.emplace(h.clientId, h.transactionNumber);
    else if (h.operation == Operation::Finish)
        open_.erase({h.clientId, h.transactionNumber});
}

// Replays the record headers. The records are followed by zeros written ahead (or by the file's end,
// in a store written before). Only the last record can have been cut short by a crash (an interrupted
// write), and its signature was never handed out (that happens after fdatasync), so it is cut off:
// overwritten with zeros. Anything else that does not read as a record is damage and is reported,
// never cut away.
void Store::scanMessages() {
    struct stat st {};
    if (::fstat(messagesFd_, &st) != 0) ioFailure();
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
    // allocated_ starts as the whole file, the zeros written ahead included.
    allocated_ = fileSize;
    // Where the written data ends: after the last byte that is not zero.
    std::uint64_t size = fileSize;
    {
        std::uint8_t chunk[1 << 16];
        // Reads backwards in 64 KiB chunks until a chunk holds a non-zero byte; an all-zero file
        // gives size 0. If the last record's checksum ends in zero bytes, size falls short of that
        // record's end, which the recordSize >= left test allows for.
        while (size > 0) {
            const std::uint64_t from = size > sizeof chunk ? size - sizeof chunk : 0;
            if (!readAt(messagesFd_, chunk, static_cast<std::size_t>(size - from), from)) ioFailure();
            std::size_t n = static_cast<std::size_t>(size - from);
            while (n > 0 && chunk[n - 1] == 0)
                --n;
            size = from + n;
            if (n > 0) break;
        }
    }
    std::uint64_t offset = 0;
    // Room for the header and the longest client id.
    std::uint8_t head[HeaderSize + 255] = {};
    Bytes record;
    while (offset < size) {
        const std::uint64_t left = size - offset;
        // Fewer than 40 bytes left can only be the torn tail of the last record.
        bool cutOff = left < HeaderSize;
        if (!cutOff) {
            if (!readAt(messagesFd_, head, HeaderSize, offset)) ioFailure();
            if (std::memcmp(head, Magic, 4) != 0) ioFailure();
        }
        std::uint32_t recordSize = 0;
        std::size_t clientSize = 0;
        if (!cutOff) {
            recordSize = get32(head + 4);
            clientSize = head[9];
            // The size must agree with the header's lengths and the operation must be 0 to 2;
            // anything else is damage.
            if (head[8] > 2 || recordSize != HeaderSize + clientSize + get32(head + 36) + ChecksumSize)
                ioFailure();
            // A 120-byte record whose checksum ends in two zero bytes leaves left at 118, so it is
            // taken as the last record and checked whole: it must lie within the file and its
            // checksum must match. Earlier records are checked only by their headers here;
            // forEachMessage verifies their checksums.
            if (recordSize >= left) { // the last record (it may end in zeros): is it whole?
                cutOff = offset + recordSize > fileSize;
                if (!cutOff) {
                    record.resize(recordSize);
                    if (!readAt(messagesFd_, record.data(), recordSize, offset)) ioFailure();
                    cutOff = checksum(record.data(), recordSize - ChecksumSize) !=
                             Bytes(record.end() - ChecksumSize, record.end());
                }
            }
        }
        if (cutOff) {
            try {
                // A store-full error while zeroing is also reported as an I/O failure.
                writeZeros(messagesFd_, offset, size);
            } catch (const Failure&) {
                ioFailure();
            }
            if (::fdatasync(messagesFd_) != 0) ioFailure();
            break;
        }
        if (!readAt(messagesFd_, head + HeaderSize, clientSize, offset + HeaderSize)) ioFailure();
        RecordHeader h;
        h.operation = static_cast<Operation>(head[8]);
        h.clientId.assign(reinterpret_cast<const char*>(head + HeaderSize), clientSize);
        h.transactionNumber = get64(head + 12);
        h.signatureCounter = get64(head + 20);
        h.logTime = get64(head + 28);
        apply(h);
        offset += recordSize;
    }
    // The records end here, and the next append writes at this offset.
    messageBytes_ = offset;
}

bool Store::isOpen(const std::string& clientId, std::uint64_t transactionNumber) const {
    return open_.count({clientId, transactionNumber}) != 0;
}

void Store::append(const RecordHeader& h, const Bytes& message) {
    // A client id or message that is too long is rejected before anything is written.
    if (h.clientId.size() > 255 || message.size() > MaxRecordSize)
        throw Failure{WORM_ERROR_INVALID_PARAMETER};
    const std::size_t recordSize = HeaderSize + h.clientId.size() + message.size() + ChecksumSize;
    Bytes record(recordSize);
    std::memcpy(record.data(), Magic, 4);
    put32(record.data() + 4, static_cast<std::uint32_t>(recordSize));
    record[8] = static_cast<std::uint8_t>(h.operation);
    record[9] = static_cast<std::uint8_t>(h.clientId.size());
    put64(record.data() + 12, h.transactionNumber);
    put64(record.data() + 20, h.signatureCounter);
    put64(record.data() + 28, h.logTime);
    put32(record.data() + 36, static_cast<std::uint32_t>(message.size()));
    std::memcpy(record.data() + HeaderSize, h.clientId.data(), h.clientId.size());
    std::memcpy(record.data() + HeaderSize + h.clientId.size(), message.data(), message.size());
    const Bytes sum = checksum(record.data(), recordSize - ChecksumSize);
    std::memcpy(record.data() + recordSize - ChecksumSize, sum.data(), ChecksumSize);

    if (messageBytes_ + recordSize > allocated_) {
        // The next step of space, on disk with the file's new size before a record goes into it.
        const std::uint64_t grown = (messageBytes_ + recordSize + GrowthStep - 1) / GrowthStep * GrowthStep;
        try {
            writeZeros(messagesFd_, allocated_, grown);
            if (::fsync(messagesFd_) != 0) throw Failure{WORM_ERROR_IO};
        } catch (const Failure&) {
            // On failure the file goes back to its old size and allocated_ stays unchanged.
            if (::ftruncate(messagesFd_, static_cast<off_t>(allocated_)) == 0) ::fsync(messagesFd_);
            throw;
        }
        allocated_ = grown;
    }
    try {
        writeAt(messagesFd_, record.data(), record.size(), messageBytes_);
        if (::fdatasync(messagesFd_) != 0) throw Failure{WORM_ERROR_IO};
    } catch (const Failure&) {
        // Nothing half-written stays behind; the counters have not moved.
        try {
            // Zeros make a later scan see the end of the records here. A failure of this cleanup
            // is dropped, so the original error is the one rethrown.
            writeZeros(messagesFd_, messageBytes_, messageBytes_ + recordSize);
            ::fdatasync(messagesFd_);
        } catch (const Failure&) {
        }
        throw;
    }
    // Only now do the write offset advance and apply update the counters and open transactions.
    messageBytes_ += recordSize;
    apply(h);
}

void Store::forEachMessage(
    std::uint64_t end, const std::function<bool(const RecordHeader&, const Bytes& message)>& visit) const {
    // Only records found at load or appended since are read; end is a byte offset.
    end = std::min(end, messageBytes_);
    Bytes record, message;
    std::uint8_t head[HeaderSize];
    for (std::uint64_t offset = 0; offset < end;) {
        if (!readAt(messagesFd_, head, HeaderSize, offset) || std::memcmp(head, Magic, 4) != 0) ioFailure();
        const std::uint32_t recordSize = get32(head + 4);
        // The minimum size keeps the checksum range from underflowing. Every record is checked
        // again for bounds and checksum before visit sees it, and a false return from visit stops
        // the walk.
        if (recordSize < HeaderSize + ChecksumSize || recordSize > end - offset) ioFailure();
        record.resize(recordSize);
        if (!readAt(messagesFd_, record.data(), recordSize, offset) ||
            checksum(record.data(), recordSize - ChecksumSize) !=
                Bytes(record.end() - ChecksumSize, record.end()))
            ioFailure();
        RecordHeader h;
        h.operation = static_cast<Operation>(record[8]);
        const std::size_t clientSize = record[9];
        h.clientId.assign(reinterpret_cast<const char*>(record.data() + HeaderSize), clientSize);
        h.transactionNumber = get64(record.data() + 12);
        h.signatureCounter = get64(record.data() + 20);
        h.logTime = get64(record.data() + 28);
        const std::uint32_t messageSize = get32(record.data() + 36);
        if (HeaderSize + clientSize + messageSize + ChecksumSize != recordSize) ioFailure();
        const auto first = record.begin() + static_cast<std::ptrdiff_t>(HeaderSize + clientSize);
        message.assign(first, first + messageSize);
        if (!visit(h, message)) return;
        offset += recordSize;
    }
}

// The counters and the open transactions go into the state file first; a crash before the truncation
// then leaves the messages in place, to be exported and deleted again.
void Store::deleteMessages() {
    // open_ itself is kept, so transactions still open stay open in memory and in the saved state.
    openAtDeletion_ = open_;
    saveState();
    if (::ftruncate(messagesFd_, 0) != 0 || ::fdatasync(messagesFd_) != 0) ioFailure();
    messageBytes_ = 0;
    // With allocated_ at zero, the next append writes zeros ahead again from the start.
    allocated_ = 0;
}

} // namespace zvtse
