#pragma once
#include <QDateTime>
#include <QString>

class TTSESwissBit;

// "Export" of the TSE archive: the TSE's TAR streamed into a file of the archive folder, optionally
// followed by deleting the exported data from the TSE.
namespace TseArchiveExport {

// "Export_" + ddMMyyyyhhmm of the moment + ".tar"; when a file of that name is already in the folder
// (an export of the same minute) "_2", "_3", … goes before ".tar", so an earlier archive — possibly the
// only copy of data deleted from the TSE since — is never overwritten.
QString fileNameFor(const QString& folder, const QDateTime& at);

struct Outcome {
    QString file;         // the archive written (full path); empty when none was
    int exportCode = -1;  // the library's result of the export; 0 = the whole archive was delivered
    QString writeError;   // the file could not be written (disk full, folder gone): why
    bool deleted = false; // the TSE's data were deleted after the export
    int deleteCode = 0;   // the library's result of the deletion when it was asked for
};

// Streams the archive chunk by chunk into a temporary file beside the target, renamed to the target
// only when the library delivered the whole archive and every byte was written: memory stays flat
// whatever the size of the TSE, and no file that looks complete but is not is ever left. The data are
// deleted from the TSE only after a complete archive file exists.
Outcome exportArchive(TTSESwissBit& tse, const QString& folder, const QDateTime& at, bool deleteAfter);

// The page's "Export": the mode and folder checks ("TSE muß zuerst aktiviert werden!", ETestException
// "Ordner für Exportablage existiert nicht!"), the export, and the messages: the archive's real file
// name and folder, a failed export, a failed deletion. tse may be null (the TSE was never started):
// that is reported like a failed export. Returns whether a complete archive was written.
bool run(bool kassenSichVOn, TTSESwissBit* tse, const QString& folderSetting, const QDateTime& at,
         bool deleteAfter);

} // namespace TseArchiveExport
