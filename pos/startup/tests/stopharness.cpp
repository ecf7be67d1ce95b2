// The till's program as it runs for its users, with a few things to do and to watch, for the tests
// that stop it with real signals:
//   --open-modal      after the start-up, a modal window of its own (standing for the sale window or
//                     any other); closing it reads the floor plan and writes "Testfenster geschlossen"
//   --open-table N    after the start-up, a tap on table N (the sale window opens)
//   --message         after the start-up, a message box
//   --close-main      once a modal window shows, the main window is closed under it (as an
//                     accessibility client pressing "Schliessen" of the blocked window does)
//   --accept-printer-warning   answers the missing-printer warning, so the start-up goes on
// Every modal window that shows is reported on standard error as "SHOWN <class> <name>" (a message
// box by its text), the end of the start-up as "STARTED".
#include "FloorPlan.h"
#include "Prompter.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Tfrm_tischeverwaltung.h"
#include "TillMain.h"
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {
struct Options {
    bool openModal = false;
    int openTable = 0;
    bool message = false;
    bool acceptPrinterWarning = false;
    bool closeMain = false;
};

void report(const QByteArray& line) {
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

class Watcher : public QObject {
public:
    Watcher(const Options& o, QObject* parent) : QObject(parent), m_options(o) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isModal()) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            // A message box is named by its text.
            const QString name = box ? box->text().simplified() : dialog->objectName();
            report("SHOWN " + QByteArray(dialog->metaObject()->className()) + ' ' + name.toUtf8());
            if (m_options.closeMain && !box)
                QTimer::singleShot(200, [] {
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (auto* main = qobject_cast<Tfrm_tischeverwaltung*>(top)) main->close();
                });
            if (box && m_options.acceptPrinterWarning &&
                box->text().startsWith(QLatin1String("Bitte einen Standard")))
                QTimer::singleShot(0, box, &QDialog::accept);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Options m_options;
};

void afterStartup(const Options& o, Tfrm_tischeverwaltung& w) {
    report("STARTED");
    if (o.openModal) {
        QDialog own(&w);
        own.setObjectName(QStringLiteral("Testfenster"));
        own.setModal(true);
        own.exec();
        // Its own closing steps need the database.
        Sql::scalar(Tdm_datenbank::instance().db(), QStringLiteral("select count(*) from GastroObjekte"));
        Tdm_datenbank::instance().audit(QStringLiteral("Testfenster geschlossen"));
    }
    if (o.openTable > 0) {
        w.floorPlan()->setCurrentTableNumber(QString::number(o.openTable));
        w.floorPlan()->openCurrentTable();
    }
    if (o.message) Prompter::instance().message(QStringLiteral("Testmeldung"));
}
} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--open-modal")) o.openModal = true;
        if (!std::strcmp(argv[i], "--open-table") && i + 1 < argc) o.openTable = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--message")) o.message = true;
        if (!std::strcmp(argv[i], "--accept-printer-warning")) o.acceptPrinterWarning = true;
        if (!std::strcmp(argv[i], "--close-main")) o.closeMain = true;
    }
    TillHooks hooks;
    hooks.applicationCreated = [o](QApplication& app) { app.installEventFilter(new Watcher(o, &app)); };
    hooks.beforeShow = [o](QApplication&, Tfrm_tischeverwaltung& w) {
        QObject::connect(&w, &Tfrm_tischeverwaltung::startupFinished, &w,
                         [o, &w] { QTimer::singleShot(0, &w, [o, &w] { afterStartup(o, w); }); });
    };
    return RunTill(argc, argv, hooks);
}
