#pragma once
// A till in German mode for the tests: a program folder with its database and a TSE library, a drives
// root of its own with drive E made into a TSE, a fixed clock, a scripted prompter and a recording host.
#include "ProgramFolder.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "kassensichv/KassenSichV.h"
#include "kassensichv/TTSESwissBit.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>

// Local time one hour (winter) or two hours (summer) ahead of UTC, without needing the zone database.
inline void useGermanLocalTime() {
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
}

// 1 September 2023, 14:05 local summer time = 12:05 UTC.
inline QDateTime fixedNow() {
    return QDateTime(QDate(2023, 9, 1), QTime(14, 5));
}
inline constexpr qint64 FixedNowUnix = 1693569900;
// The TSE clock runs on from the time it was set: a log time is that time or a few seconds later.
inline bool tseTimeNear(qint64 logTime, qint64 setTo) {
    return logTime >= setTo && logTime <= setTo + 5;
}

class RecordingHost : public TseStartHost {
public:
    void showWait(const QString& text) override {
        events << QStringLiteral("wait ") + text;
        waitOpen = true;
    }
    void closeWait() override {
        events << QStringLiteral("close");
        waitOpen = false;
    }
    void showState(const TseState& state) override { shown = state; }
    void saveSettings() override { ++saved; }

    QStringList events;
    bool waitOpen = false;
    TseState shown;
    int saved = 0;
};

class TseFixture {
public:
    explicit TseFixture(const QString& library = QStringLiteral(ZV_WORMAPI)) : clock(fixedNow()) {
        if (!library.isEmpty()) QFile::copy(library, folder.file(QLatin1String(TseLibraryFile)));
        qputenv("ZANQVELMORA_DRIVES", QFile::encodeName(drives.path()));
        dm.openMain();
    }
    ~TseFixture() {
        mode.reset(); // the TSE is closed before its folders go
        qunsetenv("ZANQVELMORA_DRIVES");
    }

    QString driveFolder(QChar letter) const {
        return drives.path() + QLatin1Char('/') + letter + QLatin1Char('/');
    }
    void makeTse(QChar letter = QLatin1Char('E')) {
        QDir().mkpath(driveFolder(letter));
        QFile comm(driveFolder(letter) + QStringLiteral("TSE_COMM.DAT"));
        comm.open(QIODevice::WriteOnly);
    }
    // One line of the software TSE's fault switches on drive E.
    void fault(const QString& line) {
        QFile f(driveFolder(QLatin1Char('E')) + QStringLiteral("TSE_FAULT.TXT"));
        f.open(QIODevice::Append);
        f.write(line.toUtf8() + '\n');
    }
    void clearFaults() { QFile::remove(driveFolder(QLatin1Char('E')) + QStringLiteral("TSE_FAULT.TXT")); }

    // The German mode started on drive E with the delivered PIN; true when "TSE OK".
    bool startMode() {
        makeTse();
        mode = std::make_unique<KassenSichV>(dm);
        return mode->startAtProgramStart(QStringLiteral("12345"), host);
    }

    QStringList audits() {
        QStringList out;
        QSqlQuery q = Sql::run(dm.db(), QStringLiteral("select Aufzeichnung from Protokoll order by rowid"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    TempProgramFolder folder;
    QTemporaryDir drives;
    Tdm_datenbank dm;
    ScopedClock clock;
    ScriptedPrompter prompter;
    RecordingHost host;
    std::unique_ptr<KassenSichV> mode;
};
