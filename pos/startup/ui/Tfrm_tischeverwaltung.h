#pragma once
#include "FloorPlanLink.h"
#include "StartupSequence.h"
#include <QMainWindow>
#include <array>
#include <memory>

class FloorPlan;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class SettingsPages;
class Tdm_datenbank;
class Tfrm_barverkauf_g;

// Whether the system knows a program that opens HTML files (for the help pages).
bool HtmlViewerKnown();

// The main window "Tischverwaltung": the floor plan of the rooms, the settings pages and the footer.
// It runs the start-up sequence when first shown and the closing sequence when it closes.
class Tfrm_tischeverwaltung : public QMainWindow, public StartupHost, public FloorPlanLink {
    Q_OBJECT
public:
    Tfrm_tischeverwaltung(Tdm_datenbank& dm, QWidget* parent = nullptr);
    ~Tfrm_tischeverwaltung() override;

    void setSaleWindow(Tfrm_barverkauf_g* saleWindow);
    FloorPlan* floorPlan() const { return m_floorPlan; }
    QTabWidget* pageControl() const { return m_pages; }
    SettingsPages* settingsPages() const { return m_settings; }
    StartupResult startupResult() const { return m_startupResult; }
    bool startupRan() const { return m_startupRan; }

    // Runs the start-up sequence now (normally done once, right after the window is first shown).
    void runStartup();

    // StartupHost
    void checkDefaultPrinter() override;
    int chooseCountry() override;
    void activateStartPages(const QDate& speedUpDate) override;
    void buildFloorPlan() override;
    void prepareSaleWindow() override;
    void loadButtonPictures() override;
    void loadRoomPictures(const QDate& moveDate) override;
    void resetCardReaderState() override;
    void closeMainWindow() override;
    void closeSaleWindowOnce() override;
    QList<ObjectPosition> objectPositions() override;

    // FloorPlanLink: what the sale window takes from the floor plan.
    void refreshTableObject(int table) override;
    QStringList roomCaptions() const override;
    QSize floorPlanClientSize() const override;
    QString closeCaption() const override;
    // Closes the window unless that happened already: the closing sequence runs once.
    bool isClosed() const { return m_closed; }

    void btn_schliessenClick();
    void btn_shutdownClick();
    void btn_hilfeClick();
    void btn_neuertischClick();

Q_SIGNALS:
    // The start-up sequence has run (whatever its result).
    void startupFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildFooter(QWidget* footer);
    void openTable(int tableNumber, const QString& title);

    Tdm_datenbank& m_dm;
    Tfrm_barverkauf_g* m_saleWindow = nullptr;
    QTabWidget* m_pages = nullptr;
    std::array<QWidget*, 3> m_roomPanels{};
    SettingsPages* m_settings = nullptr;
    FloorPlan* m_floorPlan = nullptr;
    QCheckBox* m_fixSwitch = nullptr;
    QPushButton* m_btnSchliessen = nullptr;
    QPushButton* m_btnShutdown = nullptr;
    QPushButton* m_btnHilfe = nullptr;
    QPushButton* m_btnNeuerTisch = nullptr;
    QLabel* m_fiscalNotice = nullptr;
    bool m_startupScheduled = false;
    bool m_startupRan = false;
    bool m_closed = false;
    StartupResult m_startupResult = StartupResult::Completed;
};
