/*
 * Builds a non-modal dialog with a room label, a number field and a kind list, and creates
 * floor-plan objects from them. openForRoom sets the room and either shows the dialog or refocuses
 * it. Each showing reloads the kinds from Tdm_tischeverwaltung and, the first time only, restores
 * the saved geometry; each hiding saves the geometry and drops the kinds. The add button checks
 * the input, creates the object through Tdm_tischeverwaltung, then adds it to the FloorPlan and
 * unfixes positions; errors end in FloorPlan::handleError.
 */
#include "Tfrm_tischerzeugen.h"
#include "FloorPlan.h"
#include "Prompter.h"
#include "Texts.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Tfrm_tischerzeugen::Tfrm_tischerzeugen(FloorPlan& plan, QWidget* mainWindow)
    : QDialog(mainWindow), m_plan(plan), m_settings(QStringLiteral("Tfrm_tischerzeugen"), {}) {
    setObjectName(QStringLiteral("Tfrm_tischerzeugen"));
    setModal(false);

    auto* grid = new QGridLayout;
    // Where the new object goes: the room page shown when "Tisch hinzufügen" is pressed.
    auto* lblRoom = new QLabel(QStringLiteral("Ort"), this);
    lblRoom->setObjectName(QStringLiteral("lbl_ort"));
    lbl_ortnummer = new QLabel(this);
    lbl_ortnummer->setObjectName(QStringLiteral("lbl_ortnummer"));
    QFont bold = lbl_ortnummer->font();
    bold.setBold(true);
    lbl_ortnummer->setFont(bold);
    auto* lblNumber = new QLabel(QStringLiteral("Tischnummer"), this);
    lblNumber->setObjectName(QStringLiteral("lbl_tischnummer"));
    ed_tischnummer = new QLineEdit(this);
    ed_tischnummer->setObjectName(QStringLiteral("ed_tischnummer"));
    // At most five characters; whether the number is in range is judged by checkNewTable.
    ed_tischnummer->setMaxLength(5);
    ed_tischnummer->setProperty("keypad", "digits"); // the on-screen keypad opens when it is touched
    lblNumber->setBuddy(ed_tischnummer);
    auto* lblKind = new QLabel(QStringLiteral("Tischtyp"), this);
    lblKind->setObjectName(QStringLiteral("lbl_tischtyp"));
    cb_tischtyp = new QComboBox(this);
    cb_tischtyp->setObjectName(QStringLiteral("cb_tischtyp"));
    cb_tischtyp->setMaxVisibleItems(8);
    cb_tischtyp->setMinimumWidth(180);
    lblKind->setBuddy(cb_tischtyp);
    grid->addWidget(lblRoom, 0, 0);
    grid->addWidget(lbl_ortnummer, 0, 1);
    grid->addWidget(lblNumber, 1, 0);
    grid->addWidget(ed_tischnummer, 1, 1);
    grid->addWidget(lblKind, 2, 0);
    grid->addWidget(cb_tischtyp, 2, 1);

    btn_hinzufuegen = new QPushButton(QStringLiteral("Tisch hinzufügen"), this);
    btn_hinzufuegen->setObjectName(QStringLiteral("btn_hinzufuegen"));
    // No button is auto-default, so Return typed into the number field presses neither button.
    btn_hinzufuegen->setAutoDefault(false);
    btn_schliessen = new QPushButton(QStringLiteral("&Schliessen"), this);
    btn_schliessen->setObjectName(QStringLiteral("btn_schliessen"));
    btn_schliessen->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_hinzufuegen);
    buttons->addStretch();
    buttons->addWidget(btn_schliessen);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Exceptions from the click handler stop here and go to FloorPlan::handleError, including the
    // one it rethrows after showing its own message.
    connect(btn_hinzufuegen, &QPushButton::clicked, this, [this] {
        try {
            btn_hinzufuegenClick();
        } catch (const std::exception& e) {
            FloorPlan::handleError(e);
        }
    });
    connect(btn_schliessen, &QPushButton::clicked, this, &QDialog::close);
}

void Tfrm_tischerzeugen::setRoom(int room) {
    m_room = room;
    lbl_ortnummer->setText(QString::number(room));
}

void Tfrm_tischerzeugen::openForRoom(int room) {
    setRoom(room);
    ed_tischnummer->clear();
    // show() on a visible dialog triggers no showEvent, so focus is set here and the kind list
    // stays as it was loaded.
    if (isVisible()) {
        ed_tischnummer->setFocus();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void Tfrm_tischerzeugen::showEvent(QShowEvent* e) {
    // The caption follows the language loaded since the last opening.
    setWindowTitle(Texts::get(QStringLiteral("lbl_tischerzeugen")));
    // Geometry is restored only on the first showing; after that the widget keeps its own geometry
    // between hiding and showing.
    if (!m_placed) {
        const QByteArray geometry = m_settings.placement();
        if (!geometry.isEmpty()) restoreGeometry(geometry);
        m_placed = true;
    }
    openKinds();
    ed_tischnummer->setFocus();
    QDialog::showEvent(e);
}

void Tfrm_tischerzeugen::hideEvent(QHideEvent* e) {
    m_settings.setPlacement(saveGeometry());
    cb_tischtyp->clear(); // the kinds are read afresh at the next opening
    m_kinds.clear();
    QDialog::hideEvent(e);
}

void Tfrm_tischerzeugen::openKinds() {
    cb_tischtyp->clear();
    m_kinds.clear();
    try {
        // m_kinds is assigned only on success, so a failed read is reported and leaves both the
        // list and the combo empty.
        m_kinds = Tdm_tischeverwaltung().kinds();
    } catch (const std::exception& e) {
        FloorPlan::handleError(e);
    }
    for (const ObjectKind& k : m_kinds)
        cb_tischtyp->addItem(k.Bezeichnung, k.ID_TypNr);
    // Nothing is preselected, so the user must pick a kind before adding.
    cb_tischtyp->setCurrentIndex(-1);
}

void Tfrm_tischerzeugen::btn_hinzufuegenClick() {
    const QString numberText = ed_tischnummer->text();
    // checkNewTable judges the number text and the kind's shown name; each refusal returns with
    // focus on the field at fault.
    switch (Tdm_tischeverwaltung::checkNewTable(numberText, cb_tischtyp->currentText())) {
    case Tdm_tischeverwaltung::CreateCheck::NotANumber:
    case Tdm_tischeverwaltung::CreateCheck::OutOfRange:
        ed_tischnummer->setFocus();
        return;
    case Tdm_tischeverwaltung::CreateCheck::NoKind:
        cb_tischtyp->setFocus();
        return;
    case Tdm_tischeverwaltung::CreateCheck::Ok:
        break;
    }
    // The optional is dereferenced without a check; this relies on Ok from checkNewTable for the
    // same text.
    const int number = *Tdm_tischeverwaltung::parseNumber(numberText);
    const int index = cb_tischtyp->currentIndex();
    // An index of -1 means no kind is chosen.
    if (index < 0 || index >= m_kinds.size()) {
        Prompter::instance().message(QStringLiteral("please select tabletyp!"));
        cb_tischtyp->setFocus();
        return;
    }
    const ObjectKind kind = m_kinds.at(index);
    try {
        Tdm_tischeverwaltung().createObject(number, m_room, kind);
    } catch (const std::exception&) {
        Prompter::instance().message(QStringLiteral("impossible to create table or object!"));
        ed_tischnummer->setFocus();
        // The rethrow reaches the handler in the constructor's lambda, and the plan is left
        // unchanged.
        throw;
    }
    // The object is shown only after createObject returned. Unfixing positions lets it be dragged
    // into place.
    m_plan.addNewObject(number, m_room, kind);
    m_plan.setPositionsFixed(false);
}
