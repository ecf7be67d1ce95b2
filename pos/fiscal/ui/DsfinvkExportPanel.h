#pragma once
#include <QWidget>
#include <functional>

class QDateEdit;
class QLineEdit;
class QProgressBar;
class QPushButton;

// "Export DSFinV-K" of the TSE-KassenSichV page: the export folder and the period (stored), "Export"
// and the progress of each file.
class DsfinvkExportPanel : public QWidget {
    Q_OBJECT
public:
    explicit DsfinvkExportPanel(QWidget* parent = nullptr);
    void loadSettings();
    // The register of the per-register files: the closings list's register filter (without it, the
    // booking register).
    void setRegisterFilterSource(std::function<int()> source) { m_registerFilter = std::move(source); }
    // "Export".
    void btn_dsfinv_exportClick();

private:
    QLineEdit* ed_dsfinv = nullptr;
    QDateEdit* ed_dsfinv_von = nullptr;
    QDateEdit* ed_dsfinv_bis = nullptr;
    QPushButton* btn_dsfinv_export = nullptr;
    QProgressBar* pb_dsfinv_export = nullptr;
    std::function<int()> m_registerFilter;
    bool m_loading = false;
};
