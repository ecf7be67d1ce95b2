#include "TillMain.h"
#include "DatabaseConnection.h"
#include "AppState.h"
#include "ApplicationErrors.h"
#include "FileModes.h"
#include "FiscalInstallation.h"
#include "KeypadFilter.h"
#include "Languages.h"
#include "PrinterReportOutput.h"
#include "ReceiptBooking.h"
#include "TicketPrinting.h"
#include "ProgramFolder.h"
#include "QtPrompter.h"
#include "SingleInstance.h"
#include "TabCaptions.h"
#include "Tdm_datenbank.h"
#include "TerminationSignals.h"
#include "Tfrm_artikelgruppezuordnen.h"
#include "Tfrm_artikeltransfer.h"
#include "Tfrm_artikelzuordnen.h"
#include "Tfrm_barverkauf_g.h"
#include "Tfrm_kassaartikel.h"
#include "Tfrm_tischeverwaltung.h"
#include "Tfrm_wartefenster.h"
#include "TillStop.h"
#include "WindowShells.h"
#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMessageBox>

namespace {
// Errors nobody caught reach the application's handler and the program carries on.
class TillApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            HandleApplicationError(e);
        }
        return false;
    }
};
} // namespace

int RunTill(int argc, char** argv, const TillHooks& hooks) {
    FileModes::restrictNewFilesToOwner(); // what the till writes holds sales, keys and counters
    TillApplication app(argc, argv);
    if (hooks.applicationCreated) hooks.applicationCreated(app);
    QApplication::setApplicationName(QStringLiteral("ZANQVELMORA"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZANQVELMORA"));
    ProgramFolder::initFromArguments(QApplication::arguments());
    // The till speaks German unless the system names a language; amounts then read "0,00".
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    SingleInstance instance(QStringLiteral("velmora"));
    if (!instance.acquire()) {
        QMessageBox::information(nullptr, QStringLiteral("ZANQVELMORA"),
                                 QStringLiteral("Programm läuft bereits !"));
        return 0;
    }
    QtPrompter prompter;
    Prompter::setInstance(&prompter);
    // A touch till has no keyboard: number fields open the numeric keypad when touched.
    KeypadFilter keypad;
    app.installEventFilter(&keypad);
    installTerminationHandler(&RequestStop);

    // The data module with the connections exists before the windows that use it; it opens
    // nothing until the start-up sequence asks.
    DatabaseTarget::Engine engine = DatabaseTarget::Engine::Sqlite;
    try {
        engine = ConfiguredDatabase().engine();
    } catch (const std::exception&) {
        // A server setting that cannot be read: the start-up sequence says so when it connects.
    }
    Tdm_datenbank dm(engine);
    std::unique_ptr<Tfrm_tischeverwaltung> mainWindow;
    std::unique_ptr<Tfrm_barverkauf_g> saleWindow;
    std::unique_ptr<Tfrm_zahlungsart> paymentDialog;
    try {
        mainWindow = std::make_unique<Tfrm_tischeverwaltung>(dm);
        saleWindow = std::make_unique<Tfrm_barverkauf_g>(mainWindow.get());
        mainWindow->setSaleWindow(saleWindow.get());
        registerTranslatable(QStringLiteral("Barverkauf"), saleWindow.get());
        Tfrm_wartefenster wait; // created and freed: each use makes a new one
        paymentDialog = std::make_unique<Tfrm_zahlungsart>(mainWindow.get());
    } catch (const std::exception&) {
        prompter.message(
            QStringLiteral("Das Programm benötigt einen Drucker damit es funktionieren kann!\rLegen Sie "
                           "bitte unter Windows einen Standarddrucker fest oder\rinstallieren Sie "
                           "einen Drucker falls keiner vorhanden ist!"),
            QString());
        Prompter::setInstance(nullptr);
        return 1;
    }
    Tfrm_datenbankinitialisieren initDialog(mainWindow.get());
    Tfrm_reportzielauswahl reportTarget(mainWindow.get());
    Tfrm_kassaartikel buttonEditor(mainWindow.get());
    Tfrm_artikelgruppezuordnen groupEditor(mainWindow.get());
    Tfrm_artikelzuordnen articleEditor(mainWindow.get());
    Tfrm_artikeltransfer transfer(mainWindow.get());
    saleWindow->setTransferWindow(&transfer);
    buttonEditor.setDialogs(&groupEditor, &articleEditor);
    buttonEditor.attachOpener(mainWindow->findChild<QAbstractButton*>(QStringLiteral("btn_kassenartikel")));
    saleWindow->setButtonLayoutEditor(&buttonEditor);

    // Printouts go to the system's printers; the sale books receipts and prints tickets.
    PrinterReportOutput printerOutput;
    ReportOutput::setInstance(&printerOutput);
    ReceiptBooking booking;
    saleWindow->setBooking(&booking);
    TicketPrinting tickets;
    VisitTickets::setInstance(&tickets);

    // Fiscal modes: the sale's fiscal step, the receipt's QR code and the cash book's TSE log, installed
    // until the end; their card checks or TSE start run once the start-up sequence has completed.
    FiscalInstallation fiscal(dm, mainWindow.get(), saleWindow.get());
    QObject::connect(mainWindow.get(), &Tfrm_tischeverwaltung::startupFinished, &fiscal, [&] {
        if (mainWindow->startupResult() == StartupResult::Completed) fiscal.runStartChecks();
    });

    // Tabs show their pages' captions in the chosen language (the cash book's sheets, the exports).
    for (QWidget* window : QApplication::topLevelWidgets())
        FollowPageCaptions(window);

    // A modal window must never hide behind the floor plan.
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) return;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->show();
            modal->raise();
            modal->activateWindow();
        }
    });
    if (hooks.beforeShow) hooks.beforeShow(app, *mainWindow);

    int rc = 0;
    // A stop asked for while the windows were created (over the printer warning, say) ends here.
    if (!AppState::instance().stopRequested) {
        mainWindow->show();
        rc = app.exec();
    }
    // The loop has ended: the main window was closed, or a stop left it (and every loop within).
    // Closing runs once, with the database still open for whatever closed before it.
    mainWindow->close();
    fiscal.modes().uninstall();
    VisitTickets::setInstance(nullptr);
    ReportOutput::setInstance(nullptr);
    Prompter::setInstance(nullptr);
    return rc;
}
