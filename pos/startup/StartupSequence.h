#pragma once
#include "FloorPlanRules.h"
#include <QDate>
#include <QList>

class Tdm_datenbank;

// What the start-up and closing sequences need from the windows. The main window implements it;
// tests use a recording fake.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    // Warns when the system has no printer or receipt printing is switched off (warning only).
    virtual void checkDefaultPrinter() = 0;
    // First start: the country dialog; returns the chosen language and country index.
    virtual int chooseCountry() = 0;
    // "Diverses" and "Ort 1" become the active pages; the speed-up date field gets speedUpDate.
    virtual void activateStartPages(const QDate& speedUpDate) = 0;
    virtual void buildFloorPlan() = 0;
    // Restores the sale window's settings and fills its choice lists and date range.
    virtual void prepareSaleWindow() = 0;
    virtual void loadButtonPictures() = 0;
    // Room pictures; the move-old-data date field gets moveDate.
    virtual void loadRoomPictures(const QDate& moveDate) = 0;
    // Certificate texts back to "A", the card-reader label to its waiting state.
    virtual void resetCardReaderState() = 0;
    // Wrong PIN: the main window closes, which ends the program.
    virtual void closeMainWindow() = 0;

    // Closing: the sale window is shown and closed once so its own closing steps run.
    virtual void closeSaleWindowOnce() = 0;
    using ObjectPosition = ObjectPlacement;
    virtual QList<ObjectPosition> objectPositions() = 0;
};

enum class StartupResult { Completed, WrongPin, VersionMismatch, WrongVatOrder };

// The start-up sequence run when the main window is first shown. A failing connection shows its
// message and rethrows, so the error reaches the application's handler.
class StartupSequence {
public:
    StartupSequence(Tdm_datenbank& dm, StartupHost& host) : m_dm(dm), m_host(host) {}
    StartupResult run();

    static QString vatOrderMessageRksv();
    static QString vatOrderMessageKassenSichV();

private:
    bool login();
    void firstStart();
    void connect();
    bool vatOrderFits();

    Tdm_datenbank& m_dm;
    StartupHost& m_host;
};

// The closing sequence run when the main window closes: positions, weekday backup, "KASSENENDE".
// Each statement waits at most ClosingBusyTimeoutMs for a lock held by another process; audit
// entries that cannot be written then are kept in pendingAuditFile() and written at the next start.
void RunClosingSequence(Tdm_datenbank& dm, StartupHost& host);
inline constexpr int ClosingBusyTimeoutMs = 3000;
QString pendingAuditFile();
// Writes left/top of the floor-plan objects; values outside 1..2999 keep the stored position.
void SaveObjectPositions(Tdm_datenbank& dm, const QList<StartupHost::ObjectPosition>& positions);
// The weekday folder of the given day below Sicherungen, with a trailing '/'.
QString weekdayBackupFolder(const QDate& day);
