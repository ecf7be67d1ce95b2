/*
 * Builds the TSE export page: a folder field, a checkbox to delete the TSE data after the export
 * with a red warning, and an Export button. The folder text is read from the sale window settings
 * under kFolder when the page is built, and written back on each user edit. The checkbox is never
 * stored. A click passes the mode flag, the installed TSE (or null), the folder, the current time
 * and the checkbox state to TseArchiveExport::run.
 */
#include "TseExportPanel.h"
#include "ApplicationErrors.h"
#include "Clock.h"
#include "FiscalModes.h"
#include "MainWindowSettings.h"
#include "PageControls.h"
#include "kassensichv/TseArchiveExport.h"
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Settings key of the export folder, shared by loadSettings() and the edit handler.
const QString kFolder = QStringLiteral("ed_tar.Text");
}

TseExportPanel::TseExportPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ts_tse_export"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ed_tar = new QLineEdit(this);
    ed_tar->setObjectName(QStringLiteral("ed_tar"));
    form->addRow(PageControls::labelFor(ed_tar, QStringLiteral("Ordner für die Exportdatei")), ed_tar);
    layout->addLayout(form);
    cb_tse_leeren = PageControls::checkBox(this, "cb_tse_leeren",
                                           QStringLiteral("löschen der TSE Daten nach dem Export"));
    layout->addWidget(cb_tse_leeren);
    auto* warning = new QLabel(QStringLiteral("Achtung!Wenn das Hakerl gesetzt wird dann\n"
                                              "muß unbedingt die Exportdatei für das\n"
                                              "Finanzamt 10 Jahre aufbewahrt werden!"),
                               this);
    warning->setObjectName(QStringLiteral("lbl_tse_leeren"));
    warning->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(warning);
    btn_tse_export =
        static_cast<QPushButton*>(PageControls::button(this, "btn_tse_export", QStringLiteral("Export")));
    layout->addWidget(btn_tse_export, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // textEdited fires only on user edits, so the setText in loadSettings() does not write the
    // value straight back.
    connect(ed_tar, &QLineEdit::textEdited, this,
            [](const QString& text) { saleWindowSettings().setValue(kFolder, text); });
    connect(btn_tse_export, &QPushButton::clicked, this, &TseExportPanel::btn_tse_exportClick);
    loadSettings();
}

void TseExportPanel::loadSettings() {
    ed_tar->setText(saleWindowSettings().text(kFolder));
}

void TseExportPanel::btn_tse_exportClick() {
    // One export at a time: the button stays disabled while the archive is written.
    btn_tse_export->setEnabled(false);
    try {
        FiscalModes* fiscal = FiscalModes::installed();
        // Null when no fiscal modes are installed or they have no German part; run() receives that
        // null as it is.
        TTSESwissBit* tse = fiscal && fiscal->kassenSichV() ? fiscal->kassenSichV()->tse() : nullptr;
        TseArchiveExport::run(FiscalModes::kassenSichVOn(), tse, ed_tar->text(), Clock::instance().now(),
                              cb_tse_leeren->isChecked());
    } catch (const std::exception& e) {
        // An error is reported and does not leave this handler, so the line below still runs.
        HandleApplicationError(e);
    }
    // Reached after a normal return and after a caught std::exception alike, so the button comes
    // back in both cases.
    btn_tse_export->setEnabled(true);
}
