/*
 * Runs the signing program from the program folder and exchanges data with it through files in
 * Sicherungen. runForFile adds --outfile, runs the tool and classes its result file as missing,
 * empty or read. requireText and requireFirstLine then turn those states into an ETestException
 * that carries the caller's failure text and the file name.
 */
#include "SigningTool.h"
#include "Errors.h"
#include "ProgramFolder.h"
#include "RunAndWait.h"
#include <QFile>

namespace {
[[noreturn]] void fileError(const SigningTool::Result& r, const QString& failure, const char* what) {
    throw ETestException(failure + QStringLiteral(" Ergebnisdatei ") + r.fileName + QLatin1Char(' ') +
                         QString::fromUtf8(what));
}
} // namespace

QString SigningTool::Result::firstLine() const {
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    // Without a newline the whole text is the first line; " abc\r\nx" gives "abc", since trimmed
    // drops the "\r".
    return (end < 0 ? text : text.left(end)).trimmed();
}

SigningTool::SigningTool() : m_program(ProgramFolder::file(QStringLiteral("ATrustRegistrierkasseExe"))) {}

QString SigningTool::exchangeFile(const QString& fileName) {
    return ProgramFolder::file(QStringLiteral("Sicherungen/") + fileName);
}

int SigningTool::run(const QStringList& options) const {
    return RunAndWait(m_program, options, QString(), m_timeoutMs);
}

SigningTool::Result SigningTool::runForFile(const QStringList& options, const QString& fileName) const {
    Result r;
    r.fileName = fileName;
    r.path = exchangeFile(fileName);
    // Removing the old file keeps a result left by an earlier run from being read as this one.
    QFile::remove(r.path);
    r.exitCode = run(QStringList(options) << QStringLiteral("--outfile") << r.path);
    // On a nonzero exit the file is not read: file keeps its default state and text stays empty.
    if (r.exitCode != 0) return r;
    QFile file(r.path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.file = Result::File::Missing;
        return r;
    }
    r.text = QString::fromUtf8(file.readAll());
    // Output of whitespace only counts as Empty.
    r.file = r.text.trimmed().isEmpty() ? Result::File::Empty : Result::File::Read;
    return r;
}

QString SigningTool::requireText(const Result& result, const QString& failure) {
    if (result.file == Result::File::Missing) fileError(result, failure, "fehlt.");
    if (result.file == Result::File::Empty) fileError(result, failure, "ist leer.");
    return result.text;
}

QString SigningTool::requireFirstLine(const Result& result, const QString& failure) {
    requireText(result, failure);
    const QString line = result.firstLine();
    // A file whose first line is blank, such as "\nabc", passes requireText but fails here.
    if (line.isEmpty()) fileError(result, failure, "ist leer.");
    return line;
}

void SigningTool::invalidFile(const Result& result, const QString& failure) {
    fileError(result, failure, "ist ungültig.");
}
