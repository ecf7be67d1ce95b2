/*
 * Wires the maintenance page's buttons, found by object name under pages, to database maintenance
 * runs and an SQL console. Each button that exists is enabled and connected, and missing buttons
 * are skipped. The maintenance actions go through run, which builds a DatabaseMaintenance with
 * on-page progress and with the fiscal flag and backup folder read from the sale window settings
 * at click time. run passes any exception to HandleApplicationError. The console buttons share one
 * SqlConsoleRows model shown in the gr_sql grid.
 */
#include "MaintenanceButtons.h"
#include "ApplicationErrors.h"
#include "ExportWizard.h"
#include "MainWindowSettings.h"
#include "Maintenance.h"
#include "Prompter.h"
#include "RksvDepExport.h"
#include "SqlConsole.h"
#include "Tdm_datenbank.h"
#include "Tdm_rksv.h"
#include "Tfrm_datenbankinitialisieren.h"
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

namespace {
// The page's progress label and bar, repainted between the steps of a run.
class PageProgress : public MaintenanceHost {
public:
    // Both widgets are looked up once, and each update is skipped if its widget was never found or
    // has been deleted.
    explicit PageProgress(QWidget* pages)
        : m_label(pages->findChild<QLabel*>(QStringLiteral("lbl_fortschritt"))),
          m_bar(pages->findChild<QProgressBar*>(QStringLiteral("pb_fortschritt"))) {}
    void showProgressText(const QString& text) override {
        if (m_label) m_label->setText(text);
        repaint();
    }
    void showProgress(int position, int maximum) override {
        if (m_bar) {
            m_bar->setMaximum(maximum);
            m_bar->setValue(position);
        }
        repaint();
    }

private:
    // Pending events are handled while user input is excluded, so the label and bar repaint during
    // a long step without a click reaching another button.
    static void repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
    QPointer<QLabel> m_label;
    QPointer<QProgressBar> m_bar;
};

// Either switch being checked counts as fiscal mode on, and the settings are read again on every
// call.
bool fiscalModeOn() {
    const WindowSettings& sale = saleWindowSettings();
    return sale.checked(QStringLiteral("sw_rksv2017.StateOn")) ||
           sale.checked(QStringLiteral("sw_kassensichv.StateOn"));
}

QDate dateOf(QWidget* pages, const char* name) {
    auto* d = pages->findChild<QDateEdit*>(QLatin1String(name));
    // A missing date control gives a null QDate, and that value is passed on unchanged.
    return d ? d->date() : QDate();
}

// Runs f with a maintenance object set up as the till is; errors reach the application's handler.
template <class F> void run(QWidget* pages, F f) {
    try {
        PageProgress progress(pages);
        DatabaseMaintenance m(Tdm_datenbank::instance(), &progress);
        // These settings are read on each run, so changes made since start-up apply.
        m.setFiscalModeOn(fiscalModeOn());
        m.setBackupFolder(saleWindowSettings().text(QStringLiteral("ed_datenbanksichern.Text")));
        f(m);
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
}

void connectButton(QWidget* pages, const char* name, std::function<void()> action) {
    auto* b = pages->findChild<QPushButton*>(QLatin1String(name));
    if (!b) return;
    b->setEnabled(true);
    // Using pages as the context object drops the connection when the pages are destroyed.
    QObject::connect(b, &QPushButton::clicked, pages, std::move(action));
}
// The SQL console: the memo's text runs as a query (its rows in the grid) or as a statement; while a
// fiscal mode is on it only reads.
void connectConsole(QWidget* pages) {
    auto* memo = pages->findChild<QPlainTextEdit*>(QStringLiteral("me_sql"));
    auto* grid = pages->findChild<QTableView*>(QStringLiteral("gr_sql"));
    if (!memo || !grid) return;
    // The model is a child of the grid and is deleted with it.
    auto* rows = new SqlConsoleRows(grid);
    grid->setModel(rows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers); // the rows of a query are shown, not edited
    // Each click builds a new SqlConsole and reads the memo's current text.
    const auto console = [memo, rows](bool isSelect) {
        try {
            SqlConsole c(Tdm_datenbank::instance());
            c.setFiscalModeOn(fiscalModeOn());
            if (isSelect)
                c.select(memo->toPlainText(), *rows);
            else
                c.execute(memo->toPlainText());
        } catch (const std::exception& e) {
            HandleApplicationError(e);
        }
    };
    connectButton(pages, "btn_select", [console] { console(true); });
    connectButton(pages, "btn_update", [console] { console(false); });
    connectButton(pages, "btn_export", [grid, rows] {
        // Export runs only when the shared model holds rows from an earlier select or DEP export.
        if (rows->rowCount() > 0) ExportWizard::exportView(*grid, QStringLiteral("SQL"), grid->window());
    });
    // "DEP Export": the sale rows, newest first, in the memo and the grid, then dumped to
    // Sicherungen/DEP_131.csv, which opens in the program registered for it. No rows: nothing.
    connectButton(pages, "btn_depexport", [memo, rows] {
        // The memo's text is replaced with the DEP query, so the memo shows what ran.
        memo->setPlainText(Tdm_rksv::qry_dep_export);
        try {
            SqlConsole c(Tdm_datenbank::instance());
            c.setFiscalModeOn(fiscalModeOn());
            // A failed select or an empty result stops the export before any file is written.
            if (!c.select(memo->toPlainText(), *rows) || rows->rowCount() == 0) return;
            const QString path = RksvDep::dumpSaleRows(Tdm_datenbank::instance().db());
            // An empty path from the dump means nothing is opened.
            if (!path.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        } catch (const std::exception& e) {
            HandleApplicationError(e);
        }
    });
}
} // namespace

void ConnectMaintenanceButtons(QWidget* pages) {
    connectConsole(pages);
    connectButton(pages, "btn_verschieben", [pages] {
        // The reference capture refers to the outer lambda's copy of pages, and run calls f before
        // it returns.
        run(pages, [&](DatabaseMaintenance& m) { m.moveOldData(dateOf(pages, "dt_verschieben")); });
    });
    connectButton(pages, "btn_zurueckholen",
                  [pages] { run(pages, [](DatabaseMaintenance& m) { m.fetchBack(); }); });
    connectButton(pages, "btn_beschleunigen", [pages] {
        auto* tx = pages->findChild<QCheckBox*>(QStringLiteral("cb_intransaktion"));
        run(pages, [&](DatabaseMaintenance& m) {
            // A missing or unchecked checkbox passes false.
            m.speedUp(dateOf(pages, "dt_beschleunigen"), tx && tx->isChecked());
        });
    });
    connectButton(pages, "btn_reparieren",
                  [pages] { run(pages, [](DatabaseMaintenance& m) { m.repair(); }); });
    connectButton(pages, "btn_loeschen", [pages] {
        auto* d = pages->findChild<QDateEdit*>(QStringLiteral("dt_loeschen"));
        // The date goes in as the control's displayed text, and a missing control gives an empty
        // string.
        run(pages, [&](DatabaseMaintenance& m) { m.deleteOldReceipts(d ? d->text() : QString()); });
    });
    connectButton(pages, "btn_leeren", [pages] {
        run(pages, [&](DatabaseMaintenance& m) {
            // The initialisation dialog opens, modally, only when emptyDatabase returns true.
            if (!m.emptyDatabase()) return;
            Tfrm_datenbankinitialisieren dialog(Tdm_datenbank::instance(), fiscalModeOn(), pages->window());
            dialog.exec();
        });
    });
}
