/*
 * Writes the TSE's TAR archive into a newly named file of the export folder and, when asked,
 * deletes the exported data from the TSE afterwards. fileNameFor picks a name no earlier export
 * uses, exportArchive streams the library's chunks through a QSaveFile so that the target appears
 * only on commit, and run adds the mode and folder checks and the user and audit messages around
 * it. The deletion happens only after a committed file, so a failed write never costs data on the
 * TSE.
 */
#include "TseArchiveExport.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "Prompter.h"
#include "TTSESwissBit.h"
#include "TseReport.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace TseArchiveExport {

QString fileNameFor(const QString& folder, const QDateTime& at) {
    const QString stem = QStringLiteral("Export_") + at.toString(QStringLiteral("ddMMyyyyhhmm"));
    const QDir dir(folder);
    QString name = stem + QStringLiteral(".tar");
    // With the plain name and the "_2" name both present, n runs 2 and then 3, and the name
    // returned ends in "_3.tar".
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".tar");
    return dir.filePath(name);
}

Outcome exportArchive(TTSESwissBit& tse, const QString& folder, const QDateTime& at, bool deleteAfter) {
    Outcome outcome;
    const QString target = fileNameFor(folder, at);
    // QSaveFile writes into a temporary file; the target name exists only once commit succeeds.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.writeError = file.errorString();
        return outcome;
    }
    outcome.exportCode =
        tse.ExportTar([&file](const char* data, qsizetype size) { return file.write(data, size) == size; });
    // The write error is recorded separately from the export code, so a failed write counts even
    // when the library returned 0.
    if (file.error() != QFileDevice::NoError) outcome.writeError = file.errorString();
    if (outcome.exportCode != 0 || !outcome.writeError.isEmpty()) {
        // Discards the temporary file, so no partial archive is left under the target name.
        file.cancelWriting();
        return outcome;
    }
    // A failed commit leaves no target, and the TSE data are not deleted.
    if (!file.commit()) {
        outcome.writeError = file.errorString();
        return outcome;
    }
    outcome.file = target;
    if (deleteAfter) {
        // Only reached with a committed archive; deleteCode keeps the library's result for the
        // report in run.
        outcome.deleteCode = tse.DeleteStoredData();
        outcome.deleted = outcome.deleteCode == 0;
    }
    return outcome;
}

bool run(bool kassenSichVOn, TTSESwissBit* tse, const QString& folderSetting, const QDateTime& at,
         bool deleteAfter) {
    Prompter& prompter = Prompter::instance();
    if (!kassenSichVOn) {
        prompter.message(QStringLiteral("TSE muß zuerst aktiviert werden!"));
        return false;
    }
    // The folder setting is trimmed before StripQuotes, so padding around the quotes does not
    // defeat the folder check.
    const QString folder = StripQuotes(folderSetting.trimmed());
    // An empty or missing folder throws instead of reporting, unlike the other failures, which
    // return false.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw ETestException(QStringLiteral("Ordner für Exportablage existiert nicht!"));
    if (!tse) {
        TseReport(QStringLiteral("TSE-Export fehlgeschlagen! Die TSE ist nicht gestartet."));
        return false;
    }
    const Outcome outcome = exportArchive(*tse, folder, at, deleteAfter);
    // An empty file means the export, a write or the commit failed; the message names writeError
    // when set, otherwise the export code and its ErrorName.
    if (outcome.file.isEmpty()) {
        // Nothing was written and nothing deleted from the TSE.
        TseReport(outcome.writeError.isEmpty()
                      ? QStringLiteral("TSE-Export fehlgeschlagen! Fehler:") +
                            QString::number(outcome.exportCode) + QStringLiteral(" (") +
                            ErrorName(outcome.exportCode) + QLatin1Char(')')
                      : QStringLiteral(
                            "TSE-Export fehlgeschlagen! Die Exportdatei konnte nicht geschrieben werden: ") +
                            outcome.writeError);
        return false;
    }
    TseAudit(QStringLiteral("TSE-Export ") + QFileInfo(outcome.file).fileName());
    prompter.message(QStringLiteral("Die Datei ") + QFileInfo(outcome.file).fileName() +
                     QStringLiteral(" finden Sie im Ordner: ") + folder);
    // A failed deletion is reported but run still returns true, because a complete archive exists.
    if (deleteAfter) {
        if (outcome.deleted)
            TseAudit(QStringLiteral("TSE-Daten nach dem Export gelöscht"));
        else
            TseReport(QStringLiteral("Löschung der TSE-Daten fehlgeschalgen! Fehler:") +
                      QString::number(outcome.deleteCode));
    }
    return true;
}

} // namespace TseArchiveExport
