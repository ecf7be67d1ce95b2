/*
 * A modal dialog for searching, creating, editing and deleting articles through an ArticleEditor,
 * and for placing the current article on a button place. `run()` fills the hidden assignment
 * fields, the price labels, the VAT names and the group list, then opens the editor and calls
 * `exec()`. Widgets write each change into the editor through signals that fire only on user
 * action (`textEdited`, `activated`, `clicked`). `showCurrent()` copies the editor's current row
 * back into every widget under `m_updating`, both on `currentChanged` and after every guarded
 * action. The letter buttons, colour picker and picture chooser all pass their input to the
 * editor, and `done()` closes the editor and takes any slot it returns as the result.
 */
#include "Tfrm_artikelzuordnen.h"
#include "ApplicationErrors.h"
#include "ArticleRules.h"
#include "GlassButton.h"
#include "Languages.h"
#include "MainWindowSettings.h"
#include "Prompter.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The settings key for the colour picker's custom colours; the constructor registers it with an
// empty list as its default.
const QString kCustomColours = QStringLiteral("ColorDialog1.CustomColors");

QSqlDatabase tillDatabase() {
    return Tdm_datenbank::exists() ? Tdm_datenbank::instance().db() : QSqlDatabase();
}

// Sets the object name and returns the same typed pointer, so a widget can be created and named in
// one expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = named(new QPushButton(text, parent), name);
    b->setAutoDefault(false);
    b->setMinimumHeight(36);
    return b;
}

QLineEdit* hiddenEdit(QWidget* parent, const char* name) {
    auto* e = named(new QLineEdit(parent), name);
    e->hide();
    return e;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QWidget* buddy) {
    auto* l = named(new QLabel(text, parent), name);
    if (buddy) l->setBuddy(buddy);
    return l;
}
} // namespace

Tfrm_artikelzuordnen::Tfrm_artikelzuordnen(QWidget* parent)
    : QDialog(parent), m_editor(tillDatabase()),
      m_settings(QStringLiteral("Tfrm_artikelzuordnen"), {{kCustomColours, QStringList()}}) {
    setObjectName(QStringLiteral("Tfrm_artikelzuordnen"));
    setWindowTitle(Texts::get(QStringLiteral("lbl_artikelzuordnen")));
    setModal(true);

    // The list with its search buttons.
    gr_artikeldaten = named(new QTableView(this), "gr_artikeldaten");
    gr_artikeldaten->setModel(m_editor.list());
    gr_artikeldaten->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gr_artikeldaten->setSelectionBehavior(QAbstractItemView::SelectRows);
    gr_artikeldaten->setSelectionMode(QAbstractItemView::SingleSelection);
    gr_artikeldaten->verticalHeader()->hide();
    gr_artikeldaten->horizontalHeader()->setStretchLastSection(true);
    // Model columns 3 and 4 stay in the model but are not shown in the table.
    gr_artikeldaten->setColumnHidden(3, true);
    gr_artikeldaten->setColumnHidden(4, true);
    registerGridTitles(m_editor.list(), GridTitles::articleEditor);
    auto* letters = new QGridLayout;
    letters->setSpacing(2);
    // Tags 1 to 26 become letter buttons named F1 to F26, and tag 27 becomes "Alle", named Falle.
    // They are laid out nine to a row: tag 1 goes to (0,0), tag 10 to (1,0) and tag 27 to (2,8).
    // Each click passes its tag to `F1Click`.
    for (int tag = 1; tag <= 27; ++tag) {
        const QString name = tag <= 26 ? QStringLiteral("F%1").arg(tag) : QStringLiteral("Falle");
        // The letter is counted from 'A': tag 3 gives 'C'.
        auto* b = new QPushButton(tag <= 26 ? QString(QChar(u'A' + tag - 1)) : QStringLiteral("Alle"), this);
        b->setObjectName(name);
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        b->setMinimumSize(34, 34);
        connect(b, &QPushButton::clicked, this, [this, tag] { F1Click(tag); });
        letters->addWidget(b, (tag - 1) / 9, (tag - 1) % 9);
    }
    // Hidden; `showCurrent` mirrors the editor's `searchText()` into it.
    ed_artikelsuche = hiddenEdit(this, "ed_artikelsuche");
    auto* left = new QVBoxLayout;
    left->addWidget(gr_artikeldaten, 1);
    left->addLayout(letters);

    // The fields of the current article.
    ed_buttontext1 = named(new QLineEdit(this), "ed_buttontext1");
    ed_buttontext2 = named(new QLineEdit(this), "ed_buttontext2");
    for (QLineEdit* e : {ed_buttontext1, ed_buttontext2})
        e->setMaxLength(ArticleRules::ButtonTextWidth);
    // Index 0 to 2 holds prices 1 to 3, so DBEdit4 is price 1. Code that uses a 1-based price
    // number n reads `m_prices[n - 1]`.
    m_prices = {named(new QLineEdit(this), "DBEdit4"), named(new QLineEdit(this), "DBEdit1"),
                named(new QLineEdit(this), "DBEdit2")};
    for (QLineEdit* e : m_prices)
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLineEdit* e : m_prices) e->setProperty("keypad", "decimal"); // on-screen keypad when touched
    ed_mwst = named(new QComboBox(this), "ed_mwst");
    // These four captions are placeholders that `fillVatEntries` overwrites on each run; item
    // index i stands for MWST value i + 1.
    ed_mwst->addItems({QStringLiteral("MWST A"), QStringLiteral("MWST B"), QStringLiteral("MWST C"),
                       QStringLiteral("MWST D")});
    ed_gruppe = named(new QComboBox(this), "ed_gruppe");
    DBCheckBox1 = named(new QCheckBox(QStringLiteral("Rabattfähig"), this), "DBCheckBox1");
    // Hidden, yet it is still bound below and refreshed by `showCurrent`.
    DBCheckBox1->hide();
    ed_istkuechenartikel =
        named(new QCheckBox(QStringLiteral("ist Küchenartikel"), this), "ed_istkuechenartikel");
    ed_istschankartikel =
        named(new QCheckBox(QStringLiteral("ist Schankartikel"), this), "ed_istschankartikel");
    ed_bild = named(new QLineEdit(this), "ed_bild");
    QPushButton* btn_bild = button(this, "btn_bild", QStringLiteral("Bild wählen…"));
    btn_farbe = named(new GlassButton(QString(), this), "btn_farbe");
    btn_farbe->setMinimumSize(140, 64);
    btn_farbe->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    btn_farbe->setAccessibleDescription(QStringLiteral("Farbe wählen"));

    auto* form = new QGridLayout;
    int row = 0;
    form->addWidget(label(this, "lbl_text1", QStringLiteral("Text 1 "), ed_buttontext1), row, 0);
    form->addWidget(ed_buttontext1, row++, 1, 1, 2);
    form->addWidget(label(this, "lbl_text2", QStringLiteral("Text 2"), ed_buttontext2), row, 0);
    form->addWidget(ed_buttontext2, row++, 1, 1, 2);
    lbl_preis = label(this, "lbl_preis", QStringLiteral("Preis "), m_prices[0]);
    lbl_preis2 = label(this, "lbl_preis2", QStringLiteral("Preis 2"), m_prices[1]);
    lbl_preis3 = label(this, "lbl_preis3", QStringLiteral("Preis 3"), m_prices[2]);
    // Each label is paired with its price edit so that both land in the same form row.
    for (auto [l, e] :
         {std::pair{lbl_preis, m_prices[0]}, {lbl_preis2, m_prices[1]}, {lbl_preis3, m_prices[2]}}) {
        form->addWidget(l, row, 0);
        form->addWidget(e, row++, 1);
    }
    form->addWidget(label(this, "lbl_mwst", QStringLiteral("MWST"), ed_mwst), row, 0);
    form->addWidget(ed_mwst, row++, 1);
    lbl_gruppe = label(this, "lbl_gruppe", QStringLiteral("Gruppe"), ed_gruppe);
    form->addWidget(lbl_gruppe, row, 0);
    form->addWidget(ed_gruppe, row++, 1, 1, 2);
    form->addWidget(DBCheckBox1, row++, 1, 1, 2);
    form->addWidget(ed_istkuechenartikel, row++, 1, 1, 2);
    form->addWidget(ed_istschankartikel, row++, 1, 1, 2);
    form->addWidget(label(this, "lbl_bild", QStringLiteral("Bild"), ed_bild), row, 0);
    form->addWidget(ed_bild, row, 1);
    form->addWidget(btn_bild, row++, 2);
    form->addWidget(btn_farbe, row, 1);
    form->addWidget(label(this, "lbl_farbe", QStringLiteral("<< für Farbauswahl hier klicken"), btn_farbe),
                    row++, 2);

    QPushButton* btn_neu = button(this, "btn_neu", QStringLiteral("neuer Artikel"));
    QPushButton* btn_uebernehmen = button(this, "btn_uebernehmen", QStringLiteral("Übernehmen"));
    btn_uebernehmen->hide();
    QPushButton* btn_loeschen = button(this, "btn_loeschen", QStringLiteral("Artikel löschen"));
    // Two ways out that do different things, captioned by what they do.
    QPushButton* btn_abbrechen = button(this, "btn_abbrechen", QStringLiteral("Änderung verwerfen"));
    btn_abbrechen->setAccessibleDescription(QStringLiteral("Die Änderung am Artikel verwerfen"));
    QPushButton* btn_uebergeben =
        button(this, "btn_uebergeben", QStringLiteral("Speichern und Artikel auf Schaltfläche"));
    QPushButton* btn_cancel = button(this, "btn_cancel", QStringLiteral("Fenster schließen"));
    btn_cancel->setAccessibleDescription(
        QStringLiteral("Fenster schließen; der bisherige Artikel bleibt auf seinem Platz"));
    auto* actions = new QGridLayout;
    actions->addWidget(btn_neu, 0, 0);
    actions->addWidget(btn_abbrechen, 0, 1);
    actions->addWidget(btn_loeschen, 0, 2);
    actions->addWidget(btn_uebernehmen, 0, 3);
    actions->addWidget(btn_uebergeben, 1, 0, 1, 2);
    actions->addWidget(btn_cancel, 1, 2);

    // Hidden fields that hold the assignment's place, group, favourites flag and previous article.
    ed_schalter = hiddenEdit(this, "ed_schalter");
    ed_artikelgruppe = hiddenEdit(this, "ed_artikelgruppe");
    cb_favorit = named(new QCheckBox(this), "cb_favorit");
    cb_favorit->hide();
    ed_artikel = hiddenEdit(this, "ed_artikel");

    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addStretch();
    right->addLayout(actions);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 5);
    layout->addLayout(right, 4);
    resize(980, 620);

    connect(btn_neu, &QPushButton::clicked, this, &Tfrm_artikelzuordnen::btn_neuClick);
    connect(btn_uebernehmen, &QPushButton::clicked, this, &Tfrm_artikelzuordnen::btn_uebernehmenClick);
    connect(btn_loeschen, &QPushButton::clicked, this, &Tfrm_artikelzuordnen::btn_loeschenClick);
    connect(btn_abbrechen, &QPushButton::clicked, this, &Tfrm_artikelzuordnen::btn_abbrechenClick);
    connect(btn_uebergeben, &QPushButton::clicked, this, &Tfrm_artikelzuordnen::btn_uebergebenClick);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_farbe, &QPushButton::clicked, this, &Tfrm_artikelzuordnen::btn_farbeClick);
    connect(btn_bild, &QPushButton::clicked, this, &Tfrm_artikelzuordnen::ed_bildButtonClick);

    // Fields write into the current row as they are typed (ed_buttontext1Change and kin).
    auto bindText = [this](QLineEdit* e, const char* column) {
        connect(e, &QLineEdit::textEdited, this, [this, column](const QString& t) {
            m_editor.setText(QLatin1String(column), t);
            btn_farbe->setCaption(m_editor.previewCaption());
        });
    };
    bindText(ed_buttontext1, "Buttontext1");
    bindText(ed_buttontext2, "Buttontext2");
    bindText(ed_bild, "Bildpfad");
    // Prices go through `setPriceText` with a 1-based number rather than `setText`: n = 1 writes
    // from `m_prices[0]`.
    for (int n = 1; n <= 3; ++n)
        connect(m_prices[n - 1], &QLineEdit::textEdited, this,
                [this, n](const QString& t) { m_editor.setPriceText(n, t); });
    // `editingFinished` fires on Enter or when price 1 loses focus, which triggers `DBEdit4Exit`.
    connect(m_prices[0], &QLineEdit::editingFinished, this, &Tfrm_artikelzuordnen::DBEdit4Exit);
    // `activated` fires only on a user choice, not on `setCurrentIndex` in `showCurrent`. Index 0
    // is stored as MWST 1.
    connect(ed_mwst, &QComboBox::activated, this,
            [this](int i) { m_editor.setValue(QStringLiteral("MWST"), i + 1); });
    // The stored value is the group number, which `fillGroupEntries` put in each item's data, not
    // the displayed name.
    connect(ed_gruppe, &QComboBox::activated, this,
            [this](int i) { m_editor.setValue(QStringLiteral("Artikelgruppe"), ed_gruppe->itemData(i)); });
    // `clicked` fires only on user toggles, not on `setChecked`; the column receives 1 or 0.
    auto bindFlag = [this](QCheckBox* box, const char* column) {
        connect(box, &QCheckBox::clicked, this,
                [this, column](bool on) { m_editor.setValue(QLatin1String(column), on ? 1 : 0); });
    };
    bindFlag(DBCheckBox1, "Rabattfaehig");
    bindFlag(ed_istkuechenartikel, "IstKuechenArtikel");
    bindFlag(ed_istschankartikel, "IstSchankArtikel");
    connect(&m_editor, &ArticleEditor::currentChanged, this, &Tfrm_artikelzuordnen::showCurrent);
    connect(gr_artikeldaten->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Without this check, `showCurrent`'s own `selectRow` would call `moveTo` again
                // from inside the refresh.
                if (m_updating || !current.isValid()) return;
                guarded([&] { m_editor.moveTo(current.row()); });
            });
    registerTranslatable(QStringLiteral("Artikelzuordnen"), this);
}

// Reports any `std::exception` from the step and then always refreshes the widgets, so they match
// the editor after both success and failure.
template <class F> void Tfrm_artikelzuordnen::guarded(F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
    showCurrent();
}

// ---- Showing and closing -----------------------------------------------------------------------

std::optional<ArticleSlot> Tfrm_artikelzuordnen::run(const ArticleAssignment& assignment) {
    // Clears any result from an earlier run before the new assignment is loaded.
    m_result.reset();
    ed_schalter->setText(QString::number(assignment.place));
    ed_artikelgruppe->setText(assignment.group);
    cb_favorit->setChecked(assignment.favourites);
    ed_artikel->setText(assignment.previousArticle);
    try {
        // The extra price labels come from the first one: "Preis " trims to "Preis", which gives
        // "Preis 2" and "Preis 3".
        lbl_preis2->setText(lbl_preis->text().trimmed() + QStringLiteral(" 2"));
        lbl_preis3->setText(lbl_preis->text().trimmed() + QStringLiteral(" 3"));
        // Both combos are filled before `open`, because `showCurrent` looks up the editor's values
        // in them. If any step throws, the dialog is not shown and no slot is returned.
        fillVatEntries();
        fillGroupEntries();
        m_editor.open(assignment);
    } catch (const std::exception& e) {
        HandleApplicationError(e);
        return std::nullopt;
    }
    exec();
    return m_result;
}

// Settings slots a to d go to items 0 to 3, read from keys such as "ed_mwst_a.Text"; this relies
// on the four items added in the constructor.
void Tfrm_artikelzuordnen::fillVatEntries() {
    const WindowSettings& s = mainWindowSettings();
    int i = 0;
    for (const char* slot : {"a", "b", "c", "d"})
        ed_mwst->setItemText(i++, s.text(QStringLiteral("ed_mwst_%1.Text").arg(QLatin1String(slot))));
}

// Clearing first keeps repeated runs from adding duplicates. Each item's data is the group number
// that `findData` later matches.
void Tfrm_artikelzuordnen::fillGroupEntries() {
    ed_gruppe->clear();
    for (const auto& [number, name] : m_editor.groups())
        ed_gruppe->addItem(name, number);
}

void Tfrm_artikelzuordnen::showEvent(QShowEvent* event) {
    setWindowTitle(Texts::get(QStringLiteral("lbl_artikelzuordnen")));
    if (!m_placed) {
        const QByteArray geometry = m_settings.placement();
        if (!geometry.isEmpty()) restoreGeometry(geometry);
        m_placed = true;
    }
    showCurrent();
    ed_buttontext1->setFocus();
    QDialog::showEvent(event);
}

void Tfrm_artikelzuordnen::hideEvent(QHideEvent* event) {
    m_settings.setPlacement(saveGeometry());
    QDialog::hideEvent(event);
}

// Both `accept()` and `reject()` end here. A slot returned by `close()` overrides `m_result`, and
// an exception from `close` is reported without stopping the close.
void Tfrm_artikelzuordnen::done(int result) {
    // FormClose: whatever way the dialog ends.
    if (m_editor.isOpen()) {
        try {
            if (std::optional<ArticleSlot> restored = m_editor.close()) m_result = restored;
        } catch (const std::exception& e) {
            HandleApplicationError(e);
        }
    }
    QDialog::done(result);
}

void Tfrm_artikelzuordnen::showCurrent() {
    // The flag stays set for the whole refresh so that the selection changes it makes are ignored
    // by the row handler.
    m_updating = true;
    // A new row is not in the list yet: no row is marked while it is typed.
    const int row = m_editor.state() == ArticleEditor::State::Inserting ? -1 : m_editor.currentRow();
    if (row >= 0)
        gr_artikeldaten->selectRow(row);
    else
        gr_artikeldaten->selectionModel()->clear();
    // `setText` is called only when the text differs, so a field the user is typing in keeps its
    // cursor.
    auto show = [](QLineEdit* e, const QString& text) {
        if (e->text() != text) e->setText(text);
    };
    show(ed_buttontext1, m_editor.text(QStringLiteral("Buttontext1")));
    show(ed_buttontext2, m_editor.text(QStringLiteral("Buttontext2")));
    for (int n = 1; n <= 3; ++n)
        show(m_prices[n - 1], m_editor.priceText(n));
    show(ed_bild, m_editor.text(QStringLiteral("Bildpfad")));
    show(ed_artikelsuche, m_editor.searchText());
    // A value outside 1 to 4 shows no selection: MWST 3 gives index 2, and 0 gives index -1.
    const int vat = m_editor.value(QStringLiteral("MWST")).toInt();
    ed_mwst->setCurrentIndex(vat >= 1 && vat <= 4 ? vat - 1 : -1);
    // `findData` returns -1 for a group number that is not listed, which leaves the combo with no
    // selection.
    ed_gruppe->setCurrentIndex(ed_gruppe->findData(m_editor.value(QStringLiteral("Artikelgruppe")).toInt()));
    // The group label and combo are shown or hidden together, as the editor decides.
    lbl_gruppe->setVisible(m_editor.groupFieldShown());
    ed_gruppe->setVisible(m_editor.groupFieldShown());
    DBCheckBox1->setChecked(m_editor.value(QStringLiteral("Rabattfaehig")).toInt() == 1);
    ed_istkuechenartikel->setChecked(m_editor.value(QStringLiteral("IstKuechenArtikel")).toInt() == 1);
    ed_istschankartikel->setChecked(m_editor.value(QStringLiteral("IstSchankArtikel")).toInt() == 1);
    btn_farbe->setFace(m_editor.colour());
    btn_farbe->setCaption(m_editor.previewCaption());
    m_updating = false;
}

// ---- Buttons -----------------------------------------------------------------------------------

void Tfrm_artikelzuordnen::btn_neuClick() {
    guarded([&] { m_editor.newArticle(); });
    ed_buttontext1->setFocus();
}

void Tfrm_artikelzuordnen::btn_uebernehmenClick() {
    guarded([&] { m_editor.save(); });
    // Moves the focus to the "neuer Artikel" button, found by its object name, so the next article
    // can be started at once.
    if (auto* neu = findChild<QPushButton*>(QStringLiteral("btn_neu"))) neu->setFocus();
}

void Tfrm_artikelzuordnen::btn_loeschenClick() {
    guarded([&] { m_editor.deleteCurrent(); });
}

void Tfrm_artikelzuordnen::btn_abbrechenClick() {
    guarded([&] { m_editor.cancel(); });
}

void Tfrm_artikelzuordnen::btn_uebergebenClick() {
    bool placed = false;
    guarded([&] {
        m_result = m_editor.place();
        // The dialog closes only when `place()` returned a slot; an empty result or an exception
        // keeps it open.
        placed = m_result.has_value();
    });
    if (placed) accept();
}

// Receives tag 1 to 27 from the letter buttons and passes it unchanged to the editor's `search`.
void Tfrm_artikelzuordnen::F1Click(int tag) {
    guarded([&] { m_editor.search(tag); });
}

// Runs when the price 1 field is left; the `showCurrent` that follows shows whatever state
// `price1Left` leaves behind.
void Tfrm_artikelzuordnen::DBEdit4Exit() {
    guarded([&] { m_editor.price1Left(); });
}

// Copies the stored list into `QColorDialog`'s process-wide custom colours. Entries beyond
// `customCount()` are ignored, and slots with no stored entry keep their current colour.
void Tfrm_artikelzuordnen::loadCustomColours() {
    const QStringList colours = m_settings.lines(kCustomColours);
    for (int i = 0; i < colours.size() && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, QColor::fromString(colours[i]));
}

// Stores every custom slot as a colour name, so colours added in the picker are there at the next
// load.
void Tfrm_artikelzuordnen::storeCustomColours() {
    QStringList colours;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        colours << QColorDialog::customColor(i).name();
    m_settings.setValue(kCustomColours, colours);
}

void Tfrm_artikelzuordnen::btn_farbeClick() {
    // There is nothing to colour when the editor is closed, or when no row is current and no new
    // article is being typed.
    if (!m_editor.isOpen() ||
        (m_editor.currentRow() < 0 && m_editor.state() != ArticleEditor::State::Inserting))
        return;
    loadCustomColours();
    // The picker opens on the current colour. It returns an invalid colour when cancelled, so
    // nothing is set in that case, though the custom colours are still stored.
    const QColor chosen = QColorDialog::getColor(m_editor.colour(), this, QStringLiteral("Farbe"));
    storeCustomColours();
    if (chosen.isValid()) guarded([&] { m_editor.setColour(chosen); });
}

void Tfrm_artikelzuordnen::ed_bildButtonClick() {
    if (!m_editor.isOpen()) return;
    const QString file = Prompter::instance().chooseFile(
        QStringLiteral("Bilddatei auswählen"), PictureArchive::folder(),
        QStringLiteral("Bilddateien (*.jpg *.jpeg *.gif *.bmp *.png);;Alle Dateien (*)"));
    // An empty path means the chooser was cancelled, so the picture is left unchanged.
    if (file.isEmpty()) return;
    guarded([&] { m_editor.choosePicture(file); });
}
