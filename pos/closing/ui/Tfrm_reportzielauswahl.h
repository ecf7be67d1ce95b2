#pragma once
#include "ReportDestination.h"
#include <QDialog>

class QPushButton;

// The report destination dialog: "Ausdrucken" (printer), "Vorschau" (screen) and "Abbrechen"
// (nothing is printed). Every print action of the closing pages asks it first.
class Tfrm_reportzielauswahl : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_reportzielauswahl(QWidget* parent = nullptr);
    ~Tfrm_reportzielauswahl() override;

    // The choice; None until a button was pressed (also when the dialog was closed otherwise).
    ReportDestination destination() const { return m_destination; }
    // Shows the dialog modally and returns the choice.
    static ReportDestination choose(QWidget* parent = nullptr);

private:
    void chosen(ReportDestination destination);

    ReportDestination m_destination = ReportDestination::None;
    QPushButton* btn_ausdrucken = nullptr;
    QPushButton* btn_vorschau = nullptr;
    QPushButton* btn_abbrechen = nullptr;
};
