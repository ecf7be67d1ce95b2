/*
 * Streams the archive through libarchive straight into the caller's callback. exportTar opens a
 * pax-restricted writer whose only output is writeChunk, adds info.csv and the certificate named
 * by the hex serial number, then walks the store's messages in its first end bytes and adds each
 * one the filter lets through. One archive_entry is cleared and reused for every file. The Sink's
 * open flag is the state exportTar and writeChunk share: once it is cleared, nothing more reaches
 * the receiver, including the end-of-archive that freeing the writer would otherwise send.
 */
#include "TarExport.h"
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <climits>
#include <memory>

namespace zvtse {

namespace {
struct Sink {
    WormExportTarCallback callback;
    void* data;
    bool open = true; // cleared on failure: the receiver must not get an end-of-archive after it
};

// Returns the full length or -1, and -1 fails the libarchive write in progress. The callback's
// length is an unsigned int, so a buffer larger than UINT_MAX bytes goes out in several calls.
la_ssize_t writeChunk(struct archive* a, void* clientData, const void* buffer, size_t length) {
    auto* sink = static_cast<Sink*>(clientData);
    if (!sink->open) return -1;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    for (size_t done = 0; done < length;) {
        const unsigned int chunk = static_cast<unsigned int>(std::min<size_t>(length - done, UINT_MAX));
        if (sink->callback(bytes + done, chunk, sink->data) != 0) {
            sink->open = false;
            archive_set_error(a, ECANCELED, "export refused by the receiver");
            return -1;
        }
        done += chunk;
    }
    return static_cast<la_ssize_t>(length);
}

struct ArchiveFree {
    void operator()(struct archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(struct archive_entry* e) const { archive_entry_free(e); }
};

// Every file is a read-only regular file. Its mtime is the export time for info.csv and the
// certificate, and the log time for a message. An empty file needs no data write.
bool addFile(struct archive* a, struct archive_entry* entry, const std::string& name,
             const std::uint8_t* data, std::size_t size, std::int64_t mtime) {
    archive_entry_clear(entry);
    archive_entry_copy_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0444);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    archive_entry_set_mtime(entry, static_cast<time_t>(mtime), 0);
    if (archive_write_header(a, entry) != ARCHIVE_OK) return false;
    return size == 0 || archive_write_data(a, data, size) == static_cast<la_ssize_t>(size);
}

// Each bound is inclusive and applies only when set, and an empty client id matches every client.
// With fromTransaction 5 and toTransaction 7, transactions 5, 6 and 7 pass.
bool wanted(const ExportFilter& f, const RecordHeader& h) {
    if (!f.clientId.empty() && f.clientId != h.clientId) return false;
    if (f.fromTime && h.logTime < *f.fromTime) return false;
    if (f.toTime && h.logTime > *f.toTime) return false;
    if (f.fromTransaction && h.transactionNumber < *f.fromTransaction) return false;
    if (f.toTransaction && h.transactionNumber > *f.toTransaction) return false;
    return true;
}
} // namespace

int exportTar(const Store& store, const ExportFilter& filter, std::uint64_t end, std::int64_t exportTime,
              WormExportTarCallback callback, void* callbackData) {
    Sink sink{callback, callbackData};
    std::unique_ptr<struct archive, ArchiveFree> a(archive_write_new());
    std::unique_ptr<struct archive_entry, EntryFree> entry(archive_entry_new());
    if (!a || !entry) return WORM_ERROR_OUTOFMEM;
    // ustar headers; a pax header only for a name longer than ustar allows.
    if (archive_write_set_format_pax_restricted(a.get()) != ARCHIVE_OK ||
        archive_write_open(a.get(), &sink, nullptr, writeChunk, nullptr) != ARCHIVE_OK)
        return WORM_ERROR_EXPORT_FAILED;

    const std::string info =
        "\"description:\",\"ZanqVelmora software TSE (test and training TSE, not certified)\",\n"
        "\"manufacturer:\",\"ZanqVelmora\",\n"
        "\"version:\",\"1.0\",\n";
    const SerialNumber& serial = store.serialNumber();
    const Bytes& certificate = store.certificate();
    bool ok = addFile(a.get(), entry.get(), "info.csv", reinterpret_cast<const std::uint8_t*>(info.data()),
                      info.size(), exportTime) &&
              addFile(a.get(), entry.get(), toHex(serial.data(), serial.size()) + "_X509.cer",
                      certificate.data(), certificate.size(), exportTime);
    try {
        if (ok) {
            // Returning false from the visitor stops the walk at the first file that could not be
            // written.
            store.forEachMessage(end, [&](const RecordHeader& h, const Bytes& message) {
                if (!wanted(filter, h)) return true;
                const std::string name =
                    archiveName(h.operation, h.clientId, h.transactionNumber, h.signatureCounter, h.logTime);
                ok = addFile(a.get(), entry.get(), name, message.data(), message.size(),
                             static_cast<std::int64_t>(h.logTime));
                return ok;
            });
        }
    } catch (...) { // a damaged record: the archive stays unfinished
        sink.open = false;
        throw;
    }
    // The close writes the end-of-archive only when every file went out.
    ok = ok && archive_write_close(a.get()) == ARCHIVE_OK;
    // The sink stays open only after a successful close, so the writer's free cannot send a
    // trailer after a failure.
    sink.open = ok;
    return ok ? WORM_ERROR_NOERROR : WORM_ERROR_EXPORT_FAILED;
}

} // namespace zvtse
