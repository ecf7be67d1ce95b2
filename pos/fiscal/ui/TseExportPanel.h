#pragma once
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "Export TSE" of the TSE-KassenSichV page: the archive folder (stored), the option to delete the
// exported data from the TSE (unticked at every start) with its warning, and "Export".
class TseExportPanel : public QWidget {
    Q_OBJECT
public:
    explicit TseExportPanel(QWidget* parent = nullptr);
    void loadSettings();
    // "Export".
    void btn_tse_exportClick();

private:
    QLineEdit* ed_tar = nullptr;
    QCheckBox* cb_tse_leeren = nullptr;
    QPushButton* btn_tse_export = nullptr;
};
