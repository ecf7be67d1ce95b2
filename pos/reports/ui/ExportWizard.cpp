/*
 * Builds the export dialog and runs an export from it. The constructor lays out one radio button
 * per entry of the format table, using the format's enum value as the button id, and adds the
 * file, title-line, separator and encoding fields; options() reads those widgets back into
 * ExportOptions. Changing the format enables only the fields that format uses and gives a typed
 * file name the new suffix. exportNow() settles the file name (file dialog, home folder, overwrite
 * question), asks the factory for a new source and hands it to ExportData, and closes the dialog
 * only on success. The static helpers build a dialog, run it modally and report whether it was
 * accepted.
 */
#include "ExportWizard.h"
#include "Errors.h"
#include "Prompter.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// One radio button of the format choice: its format, its object name, and its label, which also
// serves as its accessible name.
struct FormatChoice {
    ExportFormat format;
    const char* name;
    const char* text;
};
const FormatChoice Formats[] = {
    {ExportFormat::Text, "rb_text", "Text (CSV)"},
    {ExportFormat::Html, "rb_html", "HTML"},
    {ExportFormat::Xlsx, "rb_xlsx", "Excel (XLSX)"},
    {ExportFormat::Xml, "rb_xml", "XML"},
    {ExportFormat::Pdf, "rb_pdf", "PDF"},
    {ExportFormat::Clipboard, "rb_zwischenablage", "Zwischenablage"},
};

// Sets a widget's object name and accessible name and returns the widget, so creating and naming
// it fit in one expression.
template <class W> W* named(W* w, const char* name, const QString& accessible) {
    w->setObjectName(QLatin1String(name));
    w->setAccessibleName(accessible);
    return w;
}
} // namespace

ExportWizard::ExportWizard(SourceFactory sources, const QString& title, QWidget* parent)
    : QDialog(parent), m_sources(std::move(sources)), m_title(title) {
    setObjectName(QStringLiteral("ExportWizard"));
    setWindowTitle(QStringLiteral("Export: ") + title);
    setMinimumWidth(460);

    auto* formatBox = new QGroupBox(QStringLiteral("Format"), this);
    auto* formatLayout = new QVBoxLayout(formatBox);
    m_formats = new QButtonGroup(this);
    for (const FormatChoice& f : Formats) {
        auto* button =
            named(new QRadioButton(QString::fromUtf8(f.text), formatBox), f.name, QString::fromUtf8(f.text));
        // The button id is the format's enum value, so checkedId() casts straight back to an
        // ExportFormat in options() and in the slots.
        m_formats->addButton(button, int(f.format));
        formatLayout->addWidget(button);
    }
    // A button is checked from the start, and an exclusive group keeps one checked, so checkedId()
    // never returns the -1 of no selection.
    m_formats->button(int(ExportFormat::Text))->setChecked(true);

    m_file = named(new QLineEdit(this), "ed_datei", QStringLiteral("Datei"));
    auto* browse =
        named(new QPushButton(QStringLiteral("..."), this), "btn_datei", QStringLiteral("Datei wählen"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);

    m_titleLine = named(new QCheckBox(QStringLiteral("Spaltentitel als erste Zeile"), this), "cb_titelzeile",
                        QStringLiteral("Spaltentitel als erste Zeile"));
    m_separator =
        named(new QLineEdit(QStringLiteral(";"), this), "ed_trennzeichen", QStringLiteral("Trennzeichen"));
    // Separators are limited to three characters.
    m_separator->setMaxLength(3);
    m_encoding = named(new QComboBox(this), "cb_zeichensatz", QStringLiteral("Zeichensatz"));
    m_encoding->addItem(QStringLiteral("UTF-8"), int(ExportEncoding::Utf8));
    m_encoding->addItem(QStringLiteral("Windows (ANSI)"), int(ExportEncoding::Windows1252));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Datei"), fileRow);
    form->addRow(QString(), m_titleLine);
    form->addRow(QStringLiteral("Trennzeichen"), m_separator);
    form->addRow(QStringLiteral("Zeichensatz"), m_encoding);

    auto* buttons = new QDialogButtonBox(this);
    auto* run = named(buttons->addButton(QStringLiteral("Exportieren"), QDialogButtonBox::AcceptRole),
                      "btn_exportieren", QStringLiteral("Exportieren"));
    auto* cancel = named(buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole),
                         "btn_abbrechen", QStringLiteral("Abbrechen"));
    run->setDefault(true);
    connect(run, &QPushButton::clicked, this, &ExportWizard::exportNow);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &ExportWizard::chooseFile);
    // idClicked fires only for clicks, not for the setChecked above, which is why the constructor
    // calls formatChanged itself at the end.
    connect(m_formats, &QButtonGroup::idClicked, this, &ExportWizard::formatChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(formatBox);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Applies the enabled states for the initial Text format; the file field is still empty, so no
    // name is changed.
    formatChanged();
}

ExportOptions ExportWizard::options() const {
    ExportOptions o;
    o.format = ExportFormat(m_formats->checkedId());
    o.fileName = m_file->text().trimmed();
    o.titleLine = m_titleLine->isChecked();
    o.title = m_title;
    // An empty separator field keeps the separator ExportOptions already holds instead of setting
    // an empty one.
    if (!m_separator->text().isEmpty()) o.separator = m_separator->text();
    o.encoding = ExportEncoding(m_encoding->currentData().toInt());
    return o;
}

// Enables only the fields the checked format uses: the file for every format except the clipboard,
// and separator and encoding for Text alone.
void ExportWizard::formatChanged() {
    const ExportFormat format = ExportFormat(m_formats->checkedId());
    const bool toFile = format != ExportFormat::Clipboard;
    m_file->setEnabled(toFile);
    m_separator->setEnabled(format == ExportFormat::Text);
    m_encoding->setEnabled(format == ExportFormat::Text);
    // A file name typed for another format gets this format's extension.
    const QString file = m_file->text().trimmed();
    if (toFile && !file.isEmpty()) {
        // completeBaseName drops only the last suffix and info.dir() keeps the folder, so
        // "umsatz.alt.csv" becomes "umsatz.alt" plus the new suffix; a name without a suffix just
        // gains one.
        const QFileInfo info(file);
        m_file->setText(
            info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + ExportSuffix(format)));
    }
}

void ExportWizard::chooseFile() {
    const ExportFormat format = ExportFormat(m_formats->checkedId());
    if (format == ExportFormat::Clipboard) return;
    // With nothing typed, the file dialog proposes the export title as the file name in the home
    // folder, with the format's suffix; otherwise it starts from the typed name.
    const QString start = m_file->text().trimmed().isEmpty()
                              ? QDir::home().filePath(m_title + QLatin1Char('.') + ExportSuffix(format))
                              : m_file->text().trimmed();
    const QString chosen = QFileDialog::getSaveFileName(this, windowTitle(), start, ExportFilter(format));
    // A cancelled file dialog returns an empty string and leaves the field unchanged.
    if (!chosen.isEmpty()) m_file->setText(chosen);
}

void ExportWizard::exportNow() {
    ExportOptions o = options();
    // The clipboard needs no file, so it skips the name, folder and overwrite steps.
    if (o.format != ExportFormat::Clipboard) {
        if (o.fileName.isEmpty()) {
            chooseFile();
            // Read again because chooseFile wrote to the field, not to o.
            o = options();
            if (o.fileName.isEmpty()) return; // no file chosen: nothing happens
        }
        // Relative names are taken against the home folder, not the working directory: "liste.csv"
        // becomes that file in the home folder.
        if (QFileInfo(o.fileName).isRelative()) o.fileName = QDir::home().filePath(o.fileName);
        // An existing regular file is replaced only after confirmation; declining returns and
        // leaves the dialog open.
        if (QFileInfo(o.fileName).isFile() &&
            !Prompter::instance().confirm(
                QStringLiteral("Die Datei %1 besteht bereits. Ersetzen?").arg(o.fileName)))
            return;
    }
    try {
        // The factory is called on every try, so a repeat after a failure works on a new source.
        std::unique_ptr<ExportSource> source = m_sources();
        ExportData(*source, o);
    } catch (const PosError& e) {
        Prompter::instance().message(QStringLiteral("Export fehlgeschlagen!\r") + e.message());
        return;
    }
    Prompter::instance().message(QStringLiteral("Export erfolgreich!"));
    // Accepting ends exec() with Accepted, which the static helpers turn into true.
    accept();
}

bool ExportWizard::exportSource(SourceFactory sources, const QString& title, QWidget* parent) {
    ExportWizard wizard(std::move(sources), title, parent);
    return wizard.exec() == QDialog::Accepted;
}

bool ExportWizard::exportView(QTableView& view, const QString& title, QWidget* parent) {
    // Without a model there is nothing to export, so no dialog is shown.
    if (!view.model()) return false;
    QList<int> columns;
    const QHeaderView* header = view.horizontalHeader();
    // Walks the header in visual order and maps each position to its logical column, leaving out
    // hidden ones. For example, with logical column 2 dragged to the front and column 0 hidden,
    // columns becomes {2, 1, 3, …}.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!view.isColumnHidden(logical)) columns << logical;
    }
    QAbstractItemModel& model = *view.model();
    // The factory holds the model by reference; exportSource runs the dialog modally, so the model
    // is used only while this call lasts.
    return exportSource([&model, columns] { return std::make_unique<ModelExportSource>(model, columns); },
                        title, parent ? parent : view.window());
}
