#pragma once
#include <QString>
#include <QStringList>

// The signing tool ATrustRegistrierkasseExe of the program folder, reached only through its
// command line: options in, exit code and an exchange file in Sicherungen out. Only one call runs
// at a time (the exchange files have fixed names).
class SigningTool {
public:
    // Generous: a tool that has not answered by then is taken to hang, stopped and reported as -1.
    static constexpr int kDefaultTimeoutMs = 60000;

    // What a run that names an exchange file gave back.
    struct Result {
        enum class File { Read, Missing, Empty };
        int exitCode = -1;
        File file = File::Missing; // only looked at when exitCode is 0
        QString text;              // the whole file
        QString path;              // full path of the exchange file
        QString fileName;          // its name in Sicherungen
        // The first line with leading and trailing blanks removed.
        QString firstLine() const;
    };

    SigningTool();

    QString program() const { return m_program; }
    void setProgram(const QString& program) { m_program = program; }
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // Full path of an exchange file in Sicherungen.
    static QString exchangeFile(const QString& fileName);

    // A run without exchange file (the two checks). Returns the exit code; -1 when the tool cannot
    // start or hangs past the time-out.
    int run(const QStringList& options) const;
    // A run that writes Sicherungen/fileName (" --outfile " is appended as the last option). An old
    // file of that name is removed first, so a result left over from an earlier call never passes
    // for this one's.
    Result runForFile(const QStringList& options, const QString& fileName) const;

    // The first line of a successful run; throws ETestException "<failure> Ergebnisdatei NAME fehlt."
    // or "... ist leer." when the run wrote nothing usable. The caller has checked the exit code.
    static QString requireFirstLine(const Result& result, const QString& failure);
    // The whole file, same checks.
    static QString requireText(const Result& result, const QString& failure);
    // Raises "<failure> Ergebnisdatei NAME ist ungültig."
    [[noreturn]] static void invalidFile(const Result& result, const QString& failure);

private:
    QString m_program;
    int m_timeoutMs = kDefaultTimeoutMs;
};
