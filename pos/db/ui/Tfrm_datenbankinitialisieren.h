#pragma once
#include <QDialog>

class QCheckBox;
class Tdm_datenbank;

// Emptying the database for a fresh start: six step buttons, each with a check box ticked once its
// step has run, "Alle Daten löschen" and "Schliessen". The steps themselves are DatabaseInitialisation's.
class Tfrm_datenbankinitialisieren : public QDialog {
    Q_OBJECT
public:
    // fiscalModeOn: RKSV or KassenSichV on, receipts are kept.
    Tfrm_datenbankinitialisieren(Tdm_datenbank& dm, bool fiscalModeOn, QWidget* parent = nullptr);

private:
    void runStep(int step);
    void runAll();

    Tdm_datenbank& m_dm;
    bool m_fiscal;
    QList<QCheckBox*> m_done;
};
