/*
 * Builds the DSFinV-K export tab: a folder field, a from and a to date, an "Export" button and a
 * progress bar. The folder and both dates are written to the sale window settings as they change,
 * and loadSettings reads them back. m_loading keeps the dates that loadSettings sets from being
 * written back. A click turns the fields and the register source into DsfinvkExportSettings and
 * runs DsfinvkExport::Run, with BarProgress moving the bar. The button is disabled until Run
 * returns or throws.
 */
#include "DsfinvkExportPanel.h"
#include "ApplicationErrors.h"
#include "Clock.h"
#include "FiscalModes.h"
#include "MainWindowSettings.h"
#include "PageControls.h"
#include "TExportSqlAnAscii.h"
#include "Tdm_datenbank.h"
#include "dsfinvk/DsfinvkExport.h"
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {
// Settings keys for the folder and the period. Dates are stored as text in kDateFormat, and
// loadSettings parses them with the same format.
const QString kFolder = QStringLiteral("ed_dsfinv.Text");
const QString kFrom = QStringLiteral("ed_dsfinv_von.Text");
const QString kTo = QStringLiteral("ed_dsfinv_bis.Text");
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

QDateEdit* dateEdit(QWidget* parent, const char* name) {
    auto* e = new QDateEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(kDateFormat);
    return e;
}

// The progress bar as the export's progress display: one step per record of each file.
class BarProgress : public ExportProgress {
public:
    explicit BarProgress(QProgressBar* bar) : m_bar(bar) {}
    void setStatus(const QString&) override {}
    void setTotal(qint64 records) override {
        // The clamp keeps the maximum within 1 to INT_MAX. With zero records the maximum becomes 1
        // rather than 0, so the bar is not left with both ends at 0, which Qt shows as a busy
        // indicator. Counts beyond the int range are capped.
        m_bar->setMaximum(static_cast<int>(std::clamp<qint64>(records, 1, std::numeric_limits<int>::max())));
        m_bar->setValue(0);
    }
    void setCurrent(qint64 record) override {
        // The record is capped at the bar's maximum, so the int cast cannot overflow even when the
        // total itself was capped.
        m_bar->setValue(static_cast<int>(qMin<qint64>(record, m_bar->maximum())));
    }

private:
    QProgressBar* m_bar;
};
} // namespace

DsfinvkExportPanel::DsfinvkExportPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ts_dsfinv"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ed_dsfinv = new QLineEdit(this);
    ed_dsfinv->setObjectName(QStringLiteral("ed_dsfinv"));
    form->addRow(PageControls::labelFor(ed_dsfinv, QStringLiteral("Ordner für die Exportdateien")),
                 ed_dsfinv);
    ed_dsfinv_von = dateEdit(this, "ed_dsfinv_von");
    form->addRow(PageControls::labelFor(ed_dsfinv_von, QStringLiteral("von Datum")), ed_dsfinv_von);
    ed_dsfinv_bis = dateEdit(this, "ed_dsfinv_bis");
    form->addRow(PageControls::labelFor(ed_dsfinv_bis, QStringLiteral("bis Datum")), ed_dsfinv_bis);
    layout->addLayout(form);
    btn_dsfinv_export =
        static_cast<QPushButton*>(PageControls::button(this, "btn_dsfinv_export", QStringLiteral("Export")));
    layout->addWidget(btn_dsfinv_export, 0, Qt::AlignLeft);
    pb_dsfinv_export = new QProgressBar(this);
    pb_dsfinv_export->setObjectName(QStringLiteral("pb_dsfinv_export"));
    pb_dsfinv_export->setValue(0);
    layout->addWidget(pb_dsfinv_export);
    layout->addStretch(1);

    // textEdited fires only for the user's typing, not for setText, so loadSettings can fill the
    // folder without writing it back and needs no m_loading check here.
    connect(ed_dsfinv, &QLineEdit::textEdited, this,
            [](const QString& text) { saleWindowSettings().setValue(kFolder, text); });
    // dateChanged also fires for setDate, so the m_loading check stops loadSettings from storing
    // the default period it fills in.
    connect(ed_dsfinv_von, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!m_loading) saleWindowSettings().setValue(kFrom, d.toString(kDateFormat));
    });
    connect(ed_dsfinv_bis, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!m_loading) saleWindowSettings().setValue(kTo, d.toString(kDateFormat));
    });
    connect(btn_dsfinv_export, &QPushButton::clicked, this, &DsfinvkExportPanel::btn_dsfinv_exportClick);
    loadSettings();
}

void DsfinvkExportPanel::loadSettings() {
    m_loading = true;
    const WindowSettings& s = saleWindowSettings();
    ed_dsfinv->setText(s.text(kFolder));
    // No period stored yet: the current year up to today.
    const QDate today = Clock::instance().today();
    // An empty or unparseable stored text gives an invalid QDate, and the default below is used
    // instead.
    const QDate from = QDate::fromString(s.text(kFrom).trimmed(), kDateFormat);
    const QDate to = QDate::fromString(s.text(kTo).trimmed(), kDateFormat);
    ed_dsfinv_von->setDate(from.isValid() ? from : QDate(today.year(), 1, 1));
    ed_dsfinv_bis->setDate(to.isValid() ? to : today);
    m_loading = false;
}

void DsfinvkExportPanel::btn_dsfinv_exportClick() {
    // The register comes from the filter source when one is set, and from SaleWindowTillNumber()
    // otherwise.
    const DsfinvkExportSettings settings =
        FiscalModes::dsfinvkExportSettings(ed_dsfinv->text(), ed_dsfinv_von->date(), ed_dsfinv_bis->date(),
                                           m_registerFilter ? m_registerFilter() : SaleWindowTillNumber());
    // One export at a time: the button stays disabled while the files are written.
    btn_dsfinv_export->setEnabled(false);
    // The progress object lives on the stack only for the duration of the Run call below.
    BarProgress progress(pb_dsfinv_export);
    try {
        DsfinvkExport::Run(Tdm_datenbank::instance().db(), settings, &progress);
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
    // Reached both after a successful run and after a caught std::exception.
    btn_dsfinv_export->setEnabled(true);
}
