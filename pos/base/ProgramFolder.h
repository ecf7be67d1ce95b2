#pragma once
#include <QString>
#include <QStringList>

// The program folder holds the databases, Sicherungen, Reports, the language files and the
// outside programs. It is the folder of the running executable unless `--home DIR` or
// ZANQVELMORA_HOME names another, so tests and several tills can run side by side.
class ProgramFolder {
public:
    // Absolute path with a trailing '/'.
    static QString path();
    // A path below the program folder; '\' separators are read as '/'.
    static QString file(const QString& relative);
    static void set(const QString& dir);
    // Reads --home DIR / --home=DIR, then ZANQVELMORA_HOME, else the executable's folder.
    static void initFromArguments(const QStringList& arguments);

    // Drive letters map to folders below a drives root: letter E is <root>/E/.
    // The root is ZANQVELMORA_DRIVES, else <program folder>/Laufwerke/.
    static QString drivesRoot();
    static void setDrivesRoot(const QString& root);
    static QString driveFolder(QChar letter);
};

// Maps a path written with '\' to '/'.
QString toLocalSeparators(QString path);
