/*
 * Writes the export files of the Austrian mode: text encoded as Windows-1252, plain files created
 * fresh with the requested permissions, and Microsoft Cabinet files built with libgcab.
 * writeCabinet packs the sources into one MSZIP folder, renders the whole cabinet into a memory
 * stream and hands the bytes to writeFile, so the cabinet is created the same
 * remove-then-create-new way as any other file. GLib errors and Qt file errors both end as a
 * PosError naming the target path.
 */
#include "RksvFiles.h"
#include "Errors.h"
#include <QFile>
#include <QStringEncoder>
#include <libgcab.h>

namespace {
// Holds one GObject reference and drops it when the scope ends, so every throw inside writeCabinet
// still releases the cabinet, folder, files and stream.
template <typename T> struct GPtr {
    T* p = nullptr;
    ~GPtr() {
        if (p) g_object_unref(p);
    }
};

// Takes the message out of the GError and clears it before throwing; a null error still throws,
// with a generic text.
[[noreturn]] void fail(const QString& path, GError*& err) {
    QString msg = err ? QString::fromUtf8(err->message) : QStringLiteral("unbekannter Fehler");
    g_clear_error(&err);
    throw PosError(QStringLiteral("Datei kann nicht geschrieben werden: ") + path + QStringLiteral(": ") +
                   msg);
}
} // namespace

namespace RksvFiles {

QByteArray toWindows1252(const QString& text) {
    QStringEncoder encoder("Windows-1252");
    // Without a Windows-1252 codec the text goes out as Latin-1, where characters outside Latin-1,
    // such as the euro sign, also become "?".
    if (!encoder.isValid()) return text.toLatin1();
    return encoder.encode(text);
}

void writeFile(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions) {
    // Removing first is what lets NewOnly succeed, and NewOnly makes open fail on an existing
    // file, so the permissions given to open apply from creation. A failed remove shows up as a
    // failed open.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions) ||
        file.write(data) != data.size() || !file.flush())
        throw PosError(QStringLiteral("Datei kann nicht geschrieben werden: ") + path + QStringLiteral(": ") +
                       file.errorString());
}

void writeCabinet(const QString& path, const QList<std::pair<QString, QString>>& files,
                  QFileDevice::Permissions permissions) {
    GError* err = nullptr;
    GPtr<GCabCabinet> cab{gcab_cabinet_new()};
    GPtr<GCabFolder> folder{gcab_folder_new(GCAB_COMPRESSION_MSZIP)};
    for (const auto& [entry, source] : files) {
        // Checked here so that a missing source throws an error that names the source rather than
        // the cabinet.
        if (!QFile::exists(source))
            throw PosError(QStringLiteral("Datei kann nicht gelesen werden: ") + source);
        GPtr<GFile> in{g_file_new_for_path(QFile::encodeName(source).constData())};
        GPtr<GCabFile> file{gcab_file_new_with_file(entry.toUtf8().constData(), in.p)};
        if (!gcab_folder_add_file(folder.p, file.p, FALSE, nullptr, &err)) fail(path, err);
    }
    if (!gcab_cabinet_add_folder(cab.p, folder.p, &err)) fail(path, err);
    // Built in memory, then written with its permissions from the start.
    GPtr<GOutputStream> stream{g_memory_output_stream_new_resizable()};
    if (!gcab_cabinet_write_simple(cab.p, stream.p, nullptr, nullptr, nullptr, &err) ||
        !g_output_stream_close(stream.p, nullptr, &err))
        fail(path, err);
    // The stream is closed by now, so its whole buffer can be taken over; the GBytes reference is
    // dropped once the data is copied into the QByteArray.
    GBytes* written = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(stream.p));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(written, &size));
    const QByteArray bytes(data, static_cast<qsizetype>(size));
    g_bytes_unref(written);
    writeFile(path, bytes, permissions);
}

} // namespace RksvFiles
