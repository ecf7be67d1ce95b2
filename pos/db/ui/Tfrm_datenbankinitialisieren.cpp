/*
 * A dialog that offers the emptying steps of DatabaseInitialisation. There is one button per step,
 * a read-only check box beside each, a button that runs all steps, and a close button. Each click
 * builds a new DatabaseInitialisation on the shared database module, passes it the fiscal flag
 * given at construction, and runs the chosen step or all of them. A check box is ticked only when
 * its run reports success, and it is never unticked again. Exceptions from a run are passed to
 * HandleApplicationError instead of leaving the slot.
 */
#include "Tfrm_datenbankinitialisieren.h"
#include "ApplicationErrors.h"
#include "Initialisation.h"
#include "Languages.h"
#include "Tdm_datenbank.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {
// Both arrays are indexed by step minus one. The constructor loop reads StepCount entries from
// each, so each array must hold at least that many names.
const char* const kButtons[] = {"btn_barverkaeufe", "btn_statistiken", "btn_kunden",
                                "btn_artikel",      "btn_lieferanten", "btn_nummernkreise"};
const char* const kChecks[] = {"cb_barverkaeufe", "cb_statistiken", "cb_kunden",
                               "cb_artikel",      "cb_lieferanten", "cb_nummernkreise"};

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
} // namespace

Tfrm_datenbankinitialisieren::Tfrm_datenbankinitialisieren(Tdm_datenbank& dm, bool fiscalModeOn,
                                                           QWidget* parent)
    : QDialog(parent), m_dm(dm), m_fiscal(fiscalModeOn) {
    setObjectName(QStringLiteral("Tfrm_datenbankinitialisieren"));
    setWindowTitle(QStringLiteral("Datenbank initialisieren"));
    auto* grid = new QGridLayout(this);
    // The steps are numbered from 1: i = 0 builds the button for step 1 and sits in grid row 0.
    // This is why the labels start at row 6.
    for (int i = 0; i < DatabaseInitialisation::StepCount; ++i) {
        const QString text =
            DatabaseInitialisation::caption(static_cast<DatabaseInitialisation::Step>(i + 1));
        QPushButton* b = button(this, kButtons[i], text);
        auto* done = new QCheckBox(this);
        done->setObjectName(QLatin1String(kChecks[i]));
        // Disabled so the user cannot tick it. Only runStep and runAll set it.
        done->setEnabled(false);
        done->setAccessibleName(text);
        m_done << done;
        grid->addWidget(b, i, 0);
        grid->addWidget(done, i, 1);
        // i is captured by value, so each button keeps its own step number after the loop ends.
        connect(b, &QPushButton::clicked, this, [this, i] { runStep(i + 1); });
    }
    // Rows 6 and 7 span both columns, beneath the six step rows.
    grid->addWidget(
        label(this, "lbl_achtung1", QStringLiteral("Achtung: Wenn sie die Initialisierung starten werden")),
        6, 0, 1, 2);
    grid->addWidget(
        label(this, "lbl_achtung2", QStringLiteral("alle oben angeführten Daten von 1-2 gelöscht!")), 7, 0, 1,
        2);
    QPushButton* all = button(this, "btn_allesloeschen", QStringLiteral("Alle Daten löschen"));
    grid->addWidget(all, 8, 0);
    grid->addWidget(
        label(this, "lbl_erfassen",
              QStringLiteral("Nachdem sie die Daten hier gelöscht haben können sie ihre Daten erfassen.")),
        9, 0, 1, 2);
    QPushButton* close = button(this, "btn_schliessen", QStringLiteral("Schliessen"));
    grid->addWidget(close, 10, 1);
    connect(all, &QPushButton::clicked, this, &Tfrm_datenbankinitialisieren::runAll);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    registerTranslatable(QStringLiteral("Datenbankinitialisieren"), this);
}

// step comes from a button as i + 1, so step - 1 is a valid index into m_done. A run that returns
// false leaves the box as it was.
void Tfrm_datenbankinitialisieren::runStep(int step) {
    try {
        DatabaseInitialisation init(m_dm);
        init.setFiscalModeOn(m_fiscal);
        if (init.runStep(static_cast<DatabaseInitialisation::Step>(step))) m_done[step - 1]->setChecked(true);
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
}

// All boxes are ticked only if runAll returns true as a whole. Single successes inside a failed
// run tick nothing.
void Tfrm_datenbankinitialisieren::runAll() {
    try {
        DatabaseInitialisation init(m_dm);
        init.setFiscalModeOn(m_fiscal);
        if (init.runAll())
            for (QCheckBox* c : m_done)
                c->setChecked(true);
    } catch (const std::exception& e) {
        // The boxes keep whatever state they had before the failed run.
        HandleApplicationError(e);
    }
}
