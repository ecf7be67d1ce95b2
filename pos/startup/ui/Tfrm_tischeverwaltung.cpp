/*
 * Builds the main window: three scrollable room panels, a settings page and an intro page in one
 * tab widget, a hidden fiscal notice and a footer of touch-sized buttons. A FloorPlan object draws
 * the tables on the room panels and hands a tapped table to openTable, which runs the sale window
 * modally. As StartupHost the window serves the start-up sequence, which starts once through a
 * zero timer after the first show. closeEvent saves the placement and runs the closing sequence
 * once, and Shift+F2 to Shift+F4 toggle hidden groups of the settings page.
 */
#include "Tfrm_tischeverwaltung.h"
#include "AppState.h"
#include "ApplicationErrors.h"
#include "FloorPlan.h"
#include "IntroPage.h"
#include "Languages.h"
#include "MainWindowSettings.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "ReportOutput.h"
#include "SettingsPages.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include "Tfrm_barverkauf_g.h"
#include "Tfrm_land.h"
#include "Tfrm_tischerzeugen.h"
#include "TillStop.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QPushButton* footerButton(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumSize(120, 48); // big enough for a finger
    return b;
}
} // namespace

Tfrm_tischeverwaltung::Tfrm_tischeverwaltung(Tdm_datenbank& dm, QWidget* parent)
    : QMainWindow(parent), m_dm(dm) {
    setObjectName(QStringLiteral("Tfrm_tischeverwaltung"));
    setWindowTitle(QStringLiteral("Tischverwaltung"));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("pc_main"));
    // The room pages are tabs 0 to 2; roomCaptions, loadRoomPictures and btn_neuertischClick rely
    // on these indices, so the settings and intro tabs must stay after them.
    for (int i = 0; i < 3; ++i) {
        auto* scroll = new QScrollArea(m_pages);
        scroll->setObjectName(QStringLiteral("ts_%1").arg(i + 1));
        auto* panel = new QWidget;
        panel->setObjectName(QStringLiteral("p%1").arg(i + 1));
        panel->setAutoFillBackground(true);
        scroll->setWidget(panel);
        scroll->setWidgetResizable(true);
        m_roomPanels[i] = panel;
        m_pages->addTab(scroll, QStringLiteral("Ort %1").arg(i + 1));
    }
    m_settings = new SettingsPages(m_pages);
    m_settings->setObjectName(QStringLiteral("ts_einstellungen"));
    m_pages->addTab(m_settings, QStringLiteral("Einstellungen"));
    auto* intro = new IntroPage(m_pages);
    intro->setObjectName(QStringLiteral("ts_einfuehrung"));
    m_pages->addTab(intro, QStringLiteral("Einführung"));
    // Language files set a page's caption as its window title; the tab shows it.
    for (int i = 0; i < m_pages->count(); ++i) {
        QWidget* page = m_pages->widget(i);
        // The index is looked up at each change rather than captured, so the caption still reaches
        // its page if the tab order changes.
        connect(page, &QWidget::windowTitleChanged, this,
                [this, page](const QString& title) { m_pages->setTabText(m_pages->indexOf(page), title); });
    }
    layout->addWidget(m_pages, 1);

    m_fiscalNotice = new QLabel(central);
    m_fiscalNotice->setObjectName(QStringLiteral("lbl_rksvhinweis"));
    m_fiscalNotice->hide();
    layout->addWidget(m_fiscalNotice);

    auto* footer = new QWidget(central);
    footer->setObjectName(QStringLiteral("pnl_unten"));
    buildFooter(footer);
    layout->addWidget(footer);
    setCentralWidget(central);

    // The floor plan draws onto the three room panels using the main window settings. Table taps
    // come back through openTable, and errors it reports go to the shared application error
    // handler.
    m_floorPlan = new FloorPlan(this, m_roomPanels, mainWindowSettings(), this);
    m_floorPlan->setTableOpener([this](int n, const QString& title) { openTable(n, title); });
    m_floorPlan->setErrorHandler([](const std::exception& e) { HandleApplicationError(e); });
    // The footer switch and the floor plan keep each other in step. setChecked with an unchanged
    // value emits no toggled signal, so the two connections do not feed each other endlessly.
    connect(m_fixSwitch, &QCheckBox::toggled, this, [this](bool on) { m_floorPlan->setPositionsFixed(on); });
    connect(m_floorPlan, &FloorPlan::positionsFixedChanged, m_fixSwitch, &QCheckBox::setChecked);
    m_floorPlan->setPositionsFixed(true);
    registerTranslatable(QStringLiteral("Tischeverwaltung"), this);
    // The creation dialog exists from the start like every window, with its texts.
    registerTranslatable(QStringLiteral("Tischerzeugen"), m_floorPlan->creationDialog());
    // Tells the floor plan which tab is showing, including the settings and intro tabs at indices
    // 3 and 4.
    connect(m_pages, &QTabWidget::currentChanged, m_floorPlan, &FloorPlan::showPage);

    // Creation: printer check, then the stored placement (maximised by default).
    checkDefaultPrinter();
    const QByteArray placement = mainWindowSettings().placement();
    // An empty or unreadable stored placement falls back to 600 by 600 at 100,50 and is then
    // maximised; the normal geometry still applies when the window is un-maximised.
    if (placement.isEmpty() || !restoreGeometry(placement)) {
        setGeometry(100, 50, 600, 600);
        setWindowState(Qt::WindowMaximized);
    }
}

Tfrm_tischeverwaltung::~Tfrm_tischeverwaltung() = default;

void Tfrm_tischeverwaltung::setSaleWindow(Tfrm_barverkauf_g* saleWindow) {
    m_saleWindow = saleWindow;
    if (saleWindow) saleWindow->setFloorPlanLink(this);
}

void Tfrm_tischeverwaltung::refreshTableObject(int table) {
    m_floorPlan->RefreshTableObject(table);
}

QStringList Tfrm_tischeverwaltung::roomCaptions() const {
    return {m_pages->tabText(0), m_pages->tabText(1), m_pages->tabText(2)};
}

QSize Tfrm_tischeverwaltung::floorPlanClientSize() const {
    // Covers the whole central area, including the footer and the notice, not just one room panel.
    return centralWidget()->size();
}

QString Tfrm_tischeverwaltung::closeCaption() const {
    return m_btnSchliessen->text();
}

void Tfrm_tischeverwaltung::buildFooter(QWidget* footer) {
    auto* row = new QHBoxLayout(footer);
    m_fixSwitch = new QCheckBox(QStringLiteral("Tischposition fixieren"), footer);
    m_fixSwitch->setObjectName(QStringLiteral("sw_tischfixieren"));
    m_fixSwitch->setChecked(true);
    m_btnNeuerTisch = footerButton(QStringLiteral("btn_neuertisch"), QStringLiteral("neuer Tisch"), footer);
    m_btnHilfe = footerButton(QStringLiteral("btn_hilfe"), QStringLiteral("Hilfe"), footer);
    m_btnShutdown = footerButton(QStringLiteral("btn_shutdown"), QStringLiteral("Shutdown"), footer);
    m_btnSchliessen = footerButton(QStringLiteral("btn_schliessen"), QStringLiteral("Schliessen"), footer);
    row->addWidget(m_fixSwitch);
    row->addWidget(m_btnNeuerTisch);
    row->addStretch();
    row->addWidget(m_btnHilfe);
    row->addWidget(m_btnShutdown);
    row->addWidget(m_btnSchliessen);
    connect(m_btnSchliessen, &QPushButton::clicked, this, &Tfrm_tischeverwaltung::btn_schliessenClick);
    connect(m_btnShutdown, &QPushButton::clicked, this, &Tfrm_tischeverwaltung::btn_shutdownClick);
    connect(m_btnHilfe, &QPushButton::clicked, this, &Tfrm_tischeverwaltung::btn_hilfeClick);
    connect(m_btnNeuerTisch, &QPushButton::clicked, this, &Tfrm_tischeverwaltung::btn_neuertischClick);
}

void Tfrm_tischeverwaltung::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Later shows, for example after restoring from minimised, must not schedule the sequence
    // again.
    if (m_startupScheduled) return;
    m_startupScheduled = true;
    // Let the window paint first; the sequence may ask questions over it.
    QTimer::singleShot(0, this, &Tfrm_tischeverwaltung::runStartup);
}

void Tfrm_tischeverwaltung::runStartup() {
    // Setting this here as well means a direct call before the first show keeps showEvent from
    // scheduling a second run. m_startupRan then turns any further call into a no-op.
    m_startupScheduled = true;
    if (m_startupRan) return;
    m_startupRan = true;
    try {
        // The sequence calls back into the StartupHost methods below. If it throws, the result
        // keeps its initial value, Completed.
        m_startupResult = StartupSequence(m_dm, *this).run();
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
    // Emitted after an error too, so anything waiting on it can go on.
    Q_EMIT startupFinished();
}

void Tfrm_tischeverwaltung::closeEvent(QCloseEvent* event) {
    // The close is deferred only when all three hold: the closing sequence has not run yet, a
    // modal window is open, and no stop is already under way. Once a stop is under way, the close
    // goes ahead.
    if (!m_closed && QApplication::activeModalWidget() && !AppState::instance().stopRequested) {
        // Closed while a window of the till is still open over it (an accessibility client can press
        // "Schliessen" of a blocked window): the open windows end first, with their own closing steps
        // on the open database, then the closing sequence runs once, as for any stop.
        event->ignore();
        RequestStop();
        return;
    }
    if (!m_closed) {
        // Set before the sequence runs, so a close triggered from inside it is simply accepted.
        m_closed = true;
        // Saved before the closing sequence, so the placement reaches the store even when the
        // sequence throws; the sync below writes it out.
        mainWindowSettings().setPlacement(saveGeometry());
        try {
            RunClosingSequence(m_dm, *this);
        } catch (const std::exception& e) {
            HandleApplicationError(e);
        }
        mainWindowSettings().store().sync();
    }
    // A repeated close is accepted at once without running anything again.
    event->accept();
}

void Tfrm_tischeverwaltung::keyPressEvent(QKeyEvent* event) {
    // Only Shift on its own counts; combinations such as Ctrl+Shift+F2 fall through to the default
    // handling.
    if (event->modifiers() == Qt::ShiftModifier) {
        switch (event->key()) {
        case Qt::Key_F2:
            m_settings->toggleF2();
            return;
        case Qt::Key_F3:
            m_settings->toggleF3();
            return;
        case Qt::Key_F4:
            m_settings->toggleF4();
            return;
        default:
            break;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void Tfrm_tischeverwaltung::checkDefaultPrinter() {
    try {
        // Once per start: at creation or at the start-up, whichever finds no printer first.
        if (AppState::instance().printerWarned) return;
        // No printer at all, or receipt printing switched off on purpose.
        const QString warning = StartPrinterWarning(PrinterFromSettings(mainWindowSettings(), 1),
                                                    QPrinterInfo::availablePrinterNames());
        // An empty warning leaves the flag unset, so a later call (for example at start-up) checks
        // again.
        if (warning.isEmpty()) return;
        AppState::instance().printerWarned = true;
        Prompter::instance().message(warning);
    } catch (const std::exception&) {
    }
}

int Tfrm_tischeverwaltung::chooseCountry() {
    return Tfrm_land::choose(this);
}

void Tfrm_tischeverwaltung::activateStartPages(const QDate& speedUpDate) {
    m_settings->setSpeedUpDate(speedUpDate);
    m_settings->showFirstPage();
    m_pages->setCurrentIndex(0);
}

void Tfrm_tischeverwaltung::buildFloorPlan() {
    m_floorPlan->BuildFloorPlan();
}

void Tfrm_tischeverwaltung::prepareSaleWindow() {
    // The sale-window steps are skipped while no sale window has been set through setSaleWindow.
    if (m_saleWindow) m_saleWindow->prepare();
}

void Tfrm_tischeverwaltung::loadButtonPictures() {
    if (m_saleWindow) m_saleWindow->loadButtonPictures();
    const std::pair<QPushButton*, const char*> group[] = {{m_btnHilfe, "hilfe36.png"},
                                                          {m_btnShutdown, "shutdown.png"},
                                                          {m_btnNeuerTisch, "plus24.png"},
                                                          {m_btnSchliessen, "loeschen24.png"}};
    for (const auto& [button, file] : group) {
        const QIcon icon(ProgramFolder::file(QStringLiteral("BilderArchiv/") + QLatin1String(file)));
        // The first icon that is null or has no sizes ends the loop, so that button and the ones
        // after it keep their text only.
        if (icon.isNull() || icon.availableSizes().isEmpty()) break;
        button->setIcon(icon);
        button->setIconSize(QSize(24, 24));
    }
}

void Tfrm_tischeverwaltung::loadRoomPictures(const QDate& moveDate) {
    m_floorPlan->LoadRoomPictures();
    m_settings->setMoveDate(moveDate);
    m_settings->setRoomPictureCaptions({m_pages->tabText(0), m_pages->tabText(1), m_pages->tabText(2)});
}

void Tfrm_tischeverwaltung::resetCardReaderState() {
    if (m_saleWindow) m_saleWindow->resetCardReaderState();
}

void Tfrm_tischeverwaltung::closeMainWindow() {
    // Deferred by a zero timer, so the calling sequence returns before closeEvent starts the
    // closing sequence.
    QTimer::singleShot(0, this, &QWidget::close);
}

void Tfrm_tischeverwaltung::closeSaleWindowOnce() {
    if (!m_saleWindow) return;
    m_saleWindow->show();
    m_saleWindow->close();
}

QList<StartupHost::ObjectPosition> Tfrm_tischeverwaltung::objectPositions() {
    return m_floorPlan->placements();
}

void Tfrm_tischeverwaltung::openTable(int tableNumber, const QString& title) {
    if (!m_saleWindow) return;
    m_saleWindow->setTable(tableNumber, title);
    // Blocks in a modal loop until the sale window closes; only then does the floor plan's call
    // return.
    m_saleWindow->exec();
}

void Tfrm_tischeverwaltung::btn_schliessenClick() {
    close();
}

void Tfrm_tischeverwaltung::btn_shutdownClick() {
    // It sits beside "Schliessen": one tap too far must not power the computer off.
    if (!Prompter::instance().confirm(
            QStringLiteral("Kasse beenden und Computer herunterfahren?\rClose the till "
                           "and shut the computer down?")))
        return;
    // Set before close() so the closing path can read it; the window then closes the normal way.
    AppState::instance().shutdownRequested = true;
    close();
}

void Tfrm_tischeverwaltung::btn_hilfeClick() {
    // Language indices 0 to 2 use the HTML folder and all others, including -1, use HTMLE. For
    // example, index 4 opens HTMLE/index.html.
    const int index = AppState::instance().LanguageIndex;
    const QString folder = (index >= 0 && index <= 2) ? QStringLiteral("HTML") : QStringLiteral("HTMLE");
    const QString page = ProgramFolder::file(folder + QStringLiteral("/index.html"));
    // The page is opened only when a viewer is known. Otherwise, or when opening fails, a message
    // shows the page path.
    if (HtmlViewerKnown() && QDesktopServices::openUrl(QUrl::fromLocalFile(page))) return;
    Prompter::instance().message(
        QStringLiteral("Die Hilfe kann nicht angezeigt werden: kein Programm öffnet "
                       "HTML-Dateien (zum Beispiel ein Webbrowser).\rHelp cannot be shown: "
                       "no program opens HTML files (a web browser, say).\r\r") +
        page);
}

bool HtmlViewerKnown() {
    // A set BROWSER variable counts as a viewer without asking the desktop.
    if (!qEnvironmentVariableIsEmpty("BROWSER")) return true;
    // The desktop's choice for HTML; an empty answer means none is installed. Without the tool to
    // ask, the system's own opener decides.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    // If xdg-mime cannot start within 3 seconds, the answer is yes and the system opener gets its
    // chance.
    if (!query.waitForStarted(3000)) return true;
    // A query still running after 3 more seconds is killed and also counts as yes.
    if (!query.waitForFinished(3000)) {
        query.kill();
        return true;
    }
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

void Tfrm_tischeverwaltung::btn_neuertischClick() {
    // The current tab's index is passed on as the room; it is 3 or 4 when the settings or intro
    // tab is showing.
    m_floorPlan->newTable(m_pages->currentIndex());
}
