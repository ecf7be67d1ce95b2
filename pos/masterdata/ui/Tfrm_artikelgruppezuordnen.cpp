/*
 * A modal dialog that lists article groups from the till database, lets the user create, rename
 * and delete them, and places the current group on a group place. All data work goes through a
 * GroupEditor. `run()` loads the assignment into hidden fields, opens the editor and calls
 * `exec()`. Each button sends its editor action through `guarded()`, which reports any exception
 * and then calls `showCurrent()` to copy the editor's state back into the table, the name field
 * and the preview button. `done()` closes the editor however the dialog ends, and any slot it
 * hands back becomes the result.
 */
#include "Tfrm_artikelgruppezuordnen.h"
#include "ApplicationErrors.h"
#include "GlassButton.h"
#include "Languages.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Gives an invalid default `QSqlDatabase` when no `Tdm_datenbank` instance exists, so the dialog
// can still be built without one.
QSqlDatabase tillDatabase() {
    return Tdm_datenbank::exists() ? Tdm_datenbank::instance().db() : QSqlDatabase();
}

// `autoDefault` is off so that pressing Enter in the name field does not click whichever button is
// the dialog's default.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setMinimumHeight(40);
    return b;
}

// These edits are never shown; they only carry the assignment's values under a fixed object name.
QLineEdit* hiddenEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->hide();
    return e;
}
} // namespace

Tfrm_artikelgruppezuordnen::Tfrm_artikelgruppezuordnen(QWidget* parent)
    : QDialog(parent), m_editor(tillDatabase()),
      m_settings(QStringLiteral("Tfrm_artikelgruppezuordnen"), {}) {
    setObjectName(QStringLiteral("Tfrm_artikelgruppezuordnen"));
    setWindowTitle(Texts::get(QStringLiteral("lbl_artikelgruppezuordnen")));
    setModal(true);

    gr_artikelgruppen = new QTableView(this);
    gr_artikelgruppen->setObjectName(QStringLiteral("gr_artikelgruppen"));
    // The view and the editor share one model, so a view row number is the same as the editor's
    // `currentRow()`; `showCurrent` and `moveTo` depend on this.
    gr_artikelgruppen->setModel(m_editor.list());
    gr_artikelgruppen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gr_artikelgruppen->setSelectionBehavior(QAbstractItemView::SelectRows);
    gr_artikelgruppen->setSelectionMode(QAbstractItemView::SingleSelection);
    gr_artikelgruppen->horizontalHeader()->setStretchLastSection(true);
    gr_artikelgruppen->verticalHeader()->hide();
    registerGridTitles(m_editor.list(), GridTitles::articleGroups);

    lbl_gruppe = new QLabel(QStringLiteral("Bezeichnung Schaltfläche"), this);
    lbl_gruppe->setObjectName(QStringLiteral("lbl_gruppe"));
    ed_namegruppe = new QLineEdit(this);
    ed_namegruppe->setObjectName(QStringLiteral("ed_namegruppe"));
    // Caps typed names at the editor's `NameWidth`, so the field cannot hold more than the editor
    // allows.
    ed_namegruppe->setMaxLength(GroupEditor::NameWidth);
    lbl_gruppe->setBuddy(ed_namegruppe);
    bg_1 = new GlassButton(QString(), this);
    bg_1->setObjectName(QStringLiteral("bg_1"));
    bg_1->setMinimumSize(180, 48);
    bg_1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ed_schalter = hiddenEdit(this, "ed_schalter");
    ed_artikelgruppe = hiddenEdit(this, "ed_artikelgruppe");

    QPushButton* btn_neu = button(this, "btn_neu", QStringLiteral("neue Gruppe"));
    QPushButton* btn_uebernehmen = button(this, "btn_uebernehmen", QStringLiteral("Übernehmen"));
    // Hidden, but still connected below to `btn_uebernehmenClick`.
    btn_uebernehmen->hide();
    QPushButton* btn_loeschen = button(this, "btn_loeschen", QStringLiteral("Gruppe löschen"));
    QPushButton* btn_abbrechen = button(this, "btn_abbrechen", QStringLiteral("Abbrechen"));
    btn_abbrechen->setAccessibleDescription(QStringLiteral("Änderung verwerfen"));
    QPushButton* btn_uebergeben = button(this, "btn_uebergeben", QStringLiteral("Gruppe auf Schaltfläche"));
    QPushButton* btn_cancel = button(this, "btn_cancel", QStringLiteral("Abbr"));
    btn_cancel->setAccessibleDescription(QStringLiteral("Fenster schließen"));

    auto* fields = new QGridLayout;
    fields->addWidget(lbl_gruppe, 0, 0);
    fields->addWidget(ed_namegruppe, 1, 0);
    fields->addWidget(bg_1, 2, 0);
    fields->addWidget(btn_neu, 3, 0);
    fields->addWidget(btn_uebernehmen, 4, 0);
    fields->addWidget(btn_abbrechen, 5, 0);
    fields->addWidget(btn_loeschen, 6, 0);
    // The stretch in row 7 pushes the last two buttons and the hidden edits to the bottom of the
    // column.
    fields->setRowStretch(7, 1);
    fields->addWidget(btn_uebergeben, 8, 0);
    fields->addWidget(btn_cancel, 9, 0);
    fields->addWidget(ed_schalter, 10, 0);
    fields->addWidget(ed_artikelgruppe, 11, 0);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(gr_artikelgruppen, 3);
    layout->addLayout(fields, 2);
    resize(620, 460);

    connect(btn_neu, &QPushButton::clicked, this, &Tfrm_artikelgruppezuordnen::btn_neuClick);
    connect(btn_uebernehmen, &QPushButton::clicked, this, &Tfrm_artikelgruppezuordnen::btn_uebernehmenClick);
    connect(btn_loeschen, &QPushButton::clicked, this, &Tfrm_artikelgruppezuordnen::btn_loeschenClick);
    connect(btn_abbrechen, &QPushButton::clicked, this, &Tfrm_artikelgruppezuordnen::btn_abbrechenClick);
    connect(btn_uebergeben, &QPushButton::clicked, this, &Tfrm_artikelgruppezuordnen::btn_uebergebenClick);
    // Rejecting still goes through `done()`, so the editor is closed and any slot it gives back
    // becomes the result.
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // ed_namegruppeChange: the preview shows the name as typed.
    connect(ed_namegruppe, &QLineEdit::textChanged, bg_1, &GlassButton::setCaption);
    // `textEdited` fires only on user input, not on `setText`, so the `setText` in `showCurrent`
    // does not write the name back into the editor.
    connect(ed_namegruppe, &QLineEdit::textEdited, this,
            [this](const QString& name) { m_editor.setName(name); });
    connect(&m_editor, &GroupEditor::currentChanged, this, &Tfrm_artikelgruppezuordnen::showCurrent);
    connect(gr_artikelgruppen->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // `showCurrent` sets `m_updating` while it calls `selectRow`; without this check,
                // that selection would call `moveTo` again from inside the refresh.
                if (m_updating || !current.isValid()) return;
                guarded([&] { m_editor.moveTo(current.row()); });
            });
    registerTranslatable(QStringLiteral("Artikelgruppezuordnen"), this);
}

// Runs one editor step and reports any `std::exception` instead of letting it reach the event
// loop. `showCurrent` runs in both cases, so the widgets match the editor even after a failed
// step.
template <class F> void Tfrm_artikelgruppezuordnen::guarded(F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
    showCurrent();
}

// Clears any result from an earlier run. If `open` throws, returns no slot without showing the
// dialog; otherwise returns whatever `place()` or `close()` stored while it was open.
std::optional<GroupSlot> Tfrm_artikelgruppezuordnen::run(const GroupAssignment& assignment) {
    m_result.reset();
    ed_schalter->setText(QString::number(assignment.place));
    ed_artikelgruppe->setText(assignment.previousGroup);
    try {
        m_editor.open(assignment);
    } catch (const std::exception& e) {
        HandleApplicationError(e);
        return std::nullopt;
    }
    exec();
    return m_result;
}

void Tfrm_artikelgruppezuordnen::showEvent(QShowEvent* event) {
    setWindowTitle(Texts::get(QStringLiteral("lbl_artikelgruppezuordnen")));
    // The saved geometry is restored only on the first show; later shows keep the window where it
    // last was.
    if (!m_placed) {
        const QByteArray geometry = m_settings.placement();
        if (!geometry.isEmpty()) restoreGeometry(geometry);
        m_placed = true;
    }
    showCurrent();
    ed_namegruppe->setFocus();
    QDialog::showEvent(event);
}

void Tfrm_artikelgruppezuordnen::hideEvent(QHideEvent* event) {
    // The geometry is saved on every hide, so the next instance can restore it on its first show.
    m_settings.setPlacement(saveGeometry());
    QDialog::hideEvent(event);
}

// Both `accept()` and `reject()` end here. A slot returned by `close()` overrides `m_result`; if
// `close` returns none, a slot set earlier by `place()` is kept. If `close` throws, the error is
// reported and the dialog still closes.
void Tfrm_artikelgruppezuordnen::done(int result) {
    // FormClose: whatever way the dialog ends.
    if (m_editor.isOpen()) {
        try {
            if (std::optional<GroupSlot> restored = m_editor.close()) m_result = restored;
        } catch (const std::exception& e) {
            HandleApplicationError(e);
        }
    }
    QDialog::done(result);
}

void Tfrm_artikelgruppezuordnen::showCurrent() {
    // The flag stays set for the whole refresh so that the selection changes it makes are ignored
    // by the row handler.
    m_updating = true;
    // A new row is not in the list yet: no row is marked while it is typed.
    const int row = m_editor.state() == GroupEditor::State::Inserting ? -1 : m_editor.currentRow();
    if (row >= 0)
        gr_artikelgruppen->selectRow(row);
    else
        gr_artikelgruppen->selectionModel()->clear();
    // Comparing first avoids calling `setText` while the user is typing, which would move the
    // cursor to the end.
    if (ed_namegruppe->text() != m_editor.name()) ed_namegruppe->setText(m_editor.name());
    bg_1->setCaption(m_editor.name());
    m_updating = false;
}

void Tfrm_artikelgruppezuordnen::btn_neuClick() {
    guarded([&] { m_editor.newGroup(); });
    // The focus goes to the name field so the new group's name can be typed at once.
    ed_namegruppe->setFocus();
}

void Tfrm_artikelgruppezuordnen::btn_uebernehmenClick() {
    guarded([&] { m_editor.save(); });
}

void Tfrm_artikelgruppezuordnen::btn_loeschenClick() {
    guarded([&] { m_editor.deleteCurrent(); });
}

void Tfrm_artikelgruppezuordnen::btn_abbrechenClick() {
    guarded([&] { m_editor.cancel(); });
}

void Tfrm_artikelgruppezuordnen::btn_uebergebenClick() {
    // `ends` stays false if `place()` throws or the editor says the dialog goes on, so the dialog
    // stays open.
    bool ends = false;
    guarded([&] {
        m_result = m_editor.place();
        ends = m_editor.dialogEnds();
    });
    if (ends) accept();
}
