#pragma once
#include "DataExport.h"
#include <QDialog>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;

// The export of a list, one dialog for every list with an "Export" button: format (text/CSV, HTML,
// XLSX, XML, PDF, clipboard), file and options. "Export erfolgreich!" is said only when the file was
// written (or the clipboard filled); a cancelled export says nothing; a failed one says why, keeps
// the dialog open and leaves no partial file.
class ExportWizard : public QDialog {
    Q_OBJECT
public:
    using SourceFactory = std::function<std::unique_ptr<ExportSource>()>;

    // sources makes a fresh source for each try (a failed try may be repeated with another file).
    ExportWizard(SourceFactory sources, const QString& title, QWidget* parent = nullptr);

    // Opens the export over a grid's visible columns in their shown order. True when exported.
    static bool exportView(QTableView& view, const QString& title, QWidget* parent = nullptr);
    // Opens the export over a source. True when exported.
    static bool exportSource(SourceFactory sources, const QString& title, QWidget* parent = nullptr);

    ExportOptions options() const;
    // Exports with the chosen options ("Exportieren"); closes the dialog when done.
    void exportNow();

private:
    void formatChanged();
    void chooseFile();

    SourceFactory m_sources;
    QString m_title;
    QButtonGroup* m_formats = nullptr;
    QLineEdit* m_file = nullptr;
    QCheckBox* m_titleLine = nullptr;
    QLineEdit* m_separator = nullptr;
    QComboBox* m_encoding = nullptr;
};
