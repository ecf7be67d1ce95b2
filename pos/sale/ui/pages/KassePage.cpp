/*
 * Builds the Kasse page from two sides. The positions side holds the table label, the total, the
 * training and tip banners, the positions grid, the position and marking buttons, the discount
 * field and the VAT per slot. The button side holds the group buttons, the article buttons, the
 * quantity and price-level selectors, and the action and booking buttons. Clicks act on the
 * SaleScreen, its button grid or its positions, or become signals for the sale window. The
 * screen's change signals drive showGrid, showSelectors, showDiscount and showTotals, which copy
 * the screen's state back into the controls.
 */
#include "KassePage.h"
#include "ApplicationErrors.h"
#include "ButtonPictures.h"
#include "GlassButton.h"
#include "Money.h"
#include "PositionsGrid.h"
#include "ProgramFolder.h"
#include "SaleScreen.h"
#include "Texts.h"
#include "TrainingMode.h"
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace {
// Group faces are silver and turn red for the active button; the favourites button is yellow
// unless active.
const QColor kFavouritesYellow(255, 255, 0);
const QColor kGroupSilver(0xC0, 0xC0, 0xC0);
const QColor kActiveRed(255, 0, 0);

// Created hidden and never added to a layout; they only keep values as text under their object
// names.
QLineEdit* hiddenEdit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->hide();
    return e;
}

// A read-only, unfocusable, right-aligned field for amounts.
QLineEdit* display(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}
} // namespace

// The picture loader is a child of the page. The positions side takes 38 and the button side 62
// shares of the width.
KassePage::KassePage(SaleScreen& screen, QWidget* parent)
    : SalePage(QStringLiteral("ts_barverkauf"), QStringLiteral("Kasse"), parent), m_screen(screen),
      m_pictures(new ButtonPictures(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    row->addWidget(buildPositionsSide(), 38);
    row->addWidget(buildButtonSide(), 62);

    connect(&m_screen, &SaleScreen::gridChanged, this, &KassePage::showGrid);
    connect(&m_screen, &SaleScreen::selectorsChanged, this, &KassePage::showSelectors);
    connect(&m_screen, &SaleScreen::discountChanged, this, &KassePage::showDiscount);
    connect(&m_screen, &SaleScreen::totalsChanged, this, &KassePage::showTotals);
    // When the loader reports a file ready, each article slot whose picture is that file is
    // redrawn.
    connect(m_pictures, &ButtonPictures::ready, this, [this](const QString& file, const QImage&) {
        for (int i = 0; i < ButtonGrid::ArticleSlots; ++i)
            if (m_screen.grid().article(i).picture == file) showArticlePicture(i);
    });
    // The first state comes from the screen before any change signal arrives.
    showSelectors();
    showGrid();
}

KassePage::~KassePage() = default;

GlassButton* KassePage::button(const char* name, const QString& caption, QWidget* parent) {
    auto* b = new GlassButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QWidget* KassePage::buildPositionsSide() {
    auto* side = new QWidget(this);
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);

    auto* head = new QHBoxLayout;
    lbl_tischbez = new QLabel(side);
    lbl_tischbez->setObjectName(QStringLiteral("lbl_tischbez"));
    QFont big = lbl_tischbez->font();
    big.setPointSize(14);
    big.setBold(true);
    lbl_tischbez->setFont(big);
    ed_tischnummer = hiddenEdit("ed_tischnummer", side);
    ed_gruppeposition = hiddenEdit("ed_gruppeposition", side);
    ed_artikelposition = hiddenEdit("ed_artikelposition", side);
    ed_vonartikelgruppe = hiddenEdit("ed_vonartikelgruppe", side);
    ed_bisartikelgruppe = hiddenEdit("ed_bisartikelgruppe", side);
    auto* total = new QLabel(QStringLiteral("Zahlbetrag"), side);
    total->setObjectName(QStringLiteral("lbl_gesamtbetrag"));
    ed_gesamtbetrag = display("ed_gesamtbetrag", side);
    ed_gesamtbetrag->setFont(big);
    ed_gesamtbetrag->setAccessibleName(QStringLiteral("Zahlbetrag"));
    ed_gesamtbetrag->setStyleSheet(QStringLiteral("QLineEdit { background: black; color: rgb(0,255,0); }"));
    // While training is on, nobody may take the window for a real sale.
    lbl_training = new QLabel(side);
    lbl_training->setObjectName(QStringLiteral("lbl_training"));
    lbl_training->setAlignment(Qt::AlignCenter);
    lbl_training->setFont(big);
    lbl_training->setStyleSheet(
        QStringLiteral("QLabel { background: rgb(200,0,0); color: white; padding: 4px; }"));
    lbl_training->hide();
    col->addWidget(lbl_training);
    head->addWidget(lbl_tischbez, 1);
    head->addWidget(total);
    head->addWidget(ed_gesamtbetrag, 1);
    col->addLayout(head);
    // The service charge the booking adds, shown before any booking button is touched.
    lbl_trinkgeld = new QLabel(side);
    lbl_trinkgeld->setObjectName(QStringLiteral("lbl_trinkgeld"));
    lbl_trinkgeld->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont tipFont = lbl_trinkgeld->font();
    tipFont.setBold(true);
    lbl_trinkgeld->setFont(tipFont);
    lbl_trinkgeld->hide();
    col->addWidget(lbl_trinkgeld);

    // The grid shows the screen's positions; a double click toggles the marking of the current
    // row.
    m_grid = new PositionsGrid(m_screen.positions(), side);
    connect(m_grid, &PositionsGrid::rowDoubleClicked, this, &KassePage::gr_barverkaufDblClick);
    col->addWidget(m_grid, 1);

    auto* buttons = new QGridLayout;
    buttons->setSpacing(4);
    struct PositionButton {
        const char* name;
        const char* caption;
        void (KassePage::*handler)();
        int row, column;
    };
    // Each entry gives object name, caption, handler and cell in the two-row button grid.
    const PositionButton positionButtons[] = {
        {"btn_positionen_up", "▲", &KassePage::btn_positionen_upClick, 0, 0},
        {"btn_positionen_down", "▼", &KassePage::btn_positionen_downClick, 0, 1},
        {"btn_mengeplus", "+", &KassePage::btn_mengeplusClick, 0, 2},
        {"btn_mengeminus", "-", &KassePage::btn_mengeminusClick, 0, 3},
        {"btn_loeschen", "Löschen", &KassePage::btn_loeschenClick, 0, 4},
        {"btn_abrplus", "Abr. +", &KassePage::btn_abrplusClick, 1, 0},
        {"btn_abrminus", "Abr. -", &KassePage::btn_abrminusClick, 1, 1},
        {"btn_allesabrechnen", "Alles anhaken", &KassePage::btn_allesabrechnenClick, 1, 2},
        {"btn_uebernehmen", "Nichts anhak.", &KassePage::btn_uebernehmenClick, 1, 3},
    };
    // The handler pointers pick out the up and down buttons for their accessible descriptions.
    for (const PositionButton& s : positionButtons) {
        GlassButton* b = button(s.name, QString::fromUtf8(s.caption), side);
        if (s.handler == &KassePage::btn_positionen_upClick)
            b->setAccessibleDescription(QStringLiteral("Position zurück"));
        if (s.handler == &KassePage::btn_positionen_downClick)
            b->setAccessibleDescription(QStringLiteral("Position vor"));
        connect(b, &QPushButton::clicked, this, s.handler);
        // Only the button at row 1, column 3 ("Nichts anhak.") spans two columns, so it fills the
        // end of the second row.
        buttons->addWidget(b, s.row, s.column, 1, s.column == 3 && s.row == 1 ? 2 : 1);
    }
    col->addLayout(buttons);

    auto* discount = new QHBoxLayout;
    auto* lbl = new QLabel(QStringLiteral("Rabatt %"), side);
    lbl->setObjectName(QStringLiteral("lbl_rabatt"));
    ed_rabatt = new QLineEdit(QStringLiteral("0"), side);
    ed_rabatt->setObjectName(QStringLiteral("ed_rabatt"));
    ed_rabatt->setAccessibleName(QStringLiteral("Rabatt %"));
    // Tall enough to hit with a finger, like the buttons.
    ed_rabatt->setMinimumHeight(GlassButton::FingerSize);
    ed_rabatt->setMaxLength(6);
    ed_rabatt->setProperty("keypad", "decimal"); // the on-screen keypad opens when it is touched
    ed_rabatt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl->setBuddy(ed_rabatt);
    // textEdited fires only on user edits, not on setText, so showDiscount and the reset in
    // ed_rabattChange do not call back here.
    connect(ed_rabatt, &QLineEdit::textEdited, this, &KassePage::ed_rabattChange);
    discount->addWidget(lbl);
    discount->addWidget(ed_rabatt, 1);
    discount->addStretch(2);
    col->addLayout(discount);
    // The VAT of the amount to collect by slot, on a row of its own so amounts of any size fit.
    auto* vatRow = new QHBoxLayout;
    const char* vatNames[] = {"ed_mwsta", "ed_mwstb", "ed_mwstc", "ed_mwstd"};
    // Four slots, A to D. The label and the accessible name use the letter 'A' + i, so i = 2 gives
    // "C" and "MwSt C".
    for (int i = 0; i < 4; ++i) {
        auto* vatLabel = new QLabel(QStringLiteral("%1").arg(QChar('A' + i)), side);
        m_vat[i] = display(vatNames[i], side);
        m_vat[i]->setAccessibleName(QStringLiteral("MwSt %1").arg(QChar('A' + i)));
        vatLabel->setBuddy(m_vat[i]);
        vatRow->addWidget(vatLabel);
        vatRow->addWidget(m_vat[i], 1);
    }
    col->addLayout(vatRow);
    return side;
}

QWidget* KassePage::buildButtonSide() {
    auto* side = new QWidget(this);
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);

    auto* groups = new QHBoxLayout;
    groups->setSpacing(4);
    GlassButton* up = button("btn_artikelgruppe_up", QStringLiteral("◀"), side);
    connect(up, &QPushButton::clicked, this, &KassePage::btn_artikelgruppe_upClick);
    groups->addWidget(up, 1);
    QFont groupFont = font();
    groupFont.setPointSize(11);
    groupFont.setBold(true);
    // Six group buttons, bg_1 to bg_6, take stretch 2 each against 1 for the arrows. The Ignored
    // horizontal policy keeps long captions from widening them.
    for (int i = 0; i < 6; ++i) {
        // The Latin-1 buffer only has to live for the call, since setObjectName inside button
        // copies it.
        m_groups[i] = button(QStringLiteral("bg_%1").arg(i + 1).toLatin1().constData(), QString(), side);
        m_groups[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        m_groups[i]->setFont(groupFont);
        connect(m_groups[i], &QPushButton::clicked, this, [this, i] { bg_Click(i); });
        groups->addWidget(m_groups[i], 2);
    }
    m_favourites = button("bg_alle", Texts::get(QStringLiteral("sko_2")), side);
    m_favourites->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    m_favourites->setFont(groupFont);
    connect(m_favourites, &QPushButton::clicked, this, &KassePage::bg_alleClick);
    groups->addWidget(m_favourites, 2);
    GlassButton* down = button("btn_artikelgruppe_down", QStringLiteral("▶"), side);
    connect(down, &QPushButton::clicked, this, &KassePage::btn_artikelgruppe_downClick);
    groups->addWidget(down, 1);
    col->addLayout(groups, 12);

    l_bar_artikel = new QLabel(side);
    l_bar_artikel->setObjectName(QStringLiteral("l_bar_artikel"));
    QFont titleFont = l_bar_artikel->font();
    titleFont.setBold(true);
    l_bar_artikel->setFont(titleFont);
    col->addWidget(l_bar_artikel);

    auto* articles = new QHBoxLayout;
    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    QFont articleFont = font();
    articleFont.setPointSize(10);
    articleFont.setBold(true);
    // Article buttons fill a 7-column grid row by row; index 9, for example, lands at row 1,
    // column 2.
    for (int i = 0; i < ButtonGrid::ArticleSlots; ++i) {
        m_articles[i] = button(QStringLiteral("b_%1").arg(i + 1).toLatin1().constData(), QString(), side);
        // Every article button takes the same share, whatever its caption.
        m_articles[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        m_articles[i]->setFont(articleFont);
        connect(m_articles[i], &QPushButton::clicked, this, [this, i] { b_Click(i); });
        grid->addWidget(m_articles[i], i / 7, i % 7);
    }
    // Equal stretch on seven columns and four rows keeps every cell the same size.
    for (int c = 0; c < 7; ++c)
        grid->setColumnStretch(c, 1);
    for (int r = 0; r < 4; ++r)
        grid->setRowStretch(r, 1);
    articles->addLayout(grid, 1);
    auto* paging = new QVBoxLayout;
    GlassButton* aUp = button("btn_artikel_up", QStringLiteral("▲"), side);
    GlassButton* aDown = button("btn_artikel_down", QStringLiteral("▼"), side);
    aUp->setAccessibleDescription(QStringLiteral("Artikelseite zurück"));
    aDown->setAccessibleDescription(QStringLiteral("Artikelseite vor"));
    up->setAccessibleDescription(QStringLiteral("Gruppenseite zurück"));
    down->setAccessibleDescription(QStringLiteral("Gruppenseite vor"));
    connect(aUp, &QPushButton::clicked, this, &KassePage::btn_artikel_upClick);
    connect(aDown, &QPushButton::clicked, this, &KassePage::btn_artikel_downClick);
    paging->addWidget(aUp);
    paging->addWidget(aDown);
    articles->addLayout(paging);
    col->addLayout(articles, 60);

    auto* selectors = new QHBoxLayout;
    selectors->setSpacing(4);
    // The button group makes the five quantity keys exclusive. Each id is the QuantityKey value:
    // "MMinus" (-1) is 0 and "M3" (10) is 3.
    auto* quantity = new QButtonGroup(this);
    const char* quantityNames[] = {"MMinus", "M1", "M2", "M3", "M4"};
    const char* quantityCaptions[] = {"-1", " 1", " 5", "10", "20"};
    for (int i = 0; i < 5; ++i) {
        m_quantity[i] = button(quantityNames[i], QString::fromLatin1(quantityCaptions[i]), side);
        m_quantity[i]->setCheckable(true);
        quantity->addButton(m_quantity[i], i);
        selectors->addWidget(m_quantity[i], 2);
    }
    connect(quantity, &QButtonGroup::idClicked, this,
            [this](int id) { m_screen.setQuantityKey(QuantityKey(id)); });
    selectors->addSpacing(12);
    // The price levels take the ids 1 to 3, the level number itself. showSelectors subtracts 1 to
    // find the button.
    auto* levels = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_level[i] = button(QStringLiteral("P%1").arg(i + 1).toLatin1().constData(),
                            QStringLiteral("P%1").arg(i + 1), side);
        m_level[i]->setCheckable(true);
        levels->addButton(m_level[i], i + 1);
        selectors->addWidget(m_level[i], 2);
    }
    connect(levels, &QButtonGroup::idClicked, this, [this](int id) { m_screen.setPriceLevel(id); });
    col->addLayout(selectors, 10);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    GlassButton* transfer = button("btn_transfer", QStringLiteral("Transfer"), side);
    GlassButton* note = button("btn_kuecheninfo", Texts::get(QStringLiteral("sko_23")), side);
    GlassButton* editor = button("btn_artikel", QStringLiteral("Artikel anlegen"), side);
    GlassButton* help = button("btn_hilfe", QStringLiteral("Hilfe"), side);
    GlassButton* close = button("btn_schliessen", QStringLiteral("Ende Bonieren"), side);
    // These buttons emit the page's signals directly; the sale window connects them to its
    // handlers.
    connect(transfer, &QPushButton::clicked, this, &KassePage::transferRequested);
    connect(note, &QPushButton::clicked, this, &KassePage::kitchenNoteRequested);
    connect(editor, &QPushButton::clicked, this, &KassePage::articleEditorRequested);
    connect(help, &QPushButton::clicked, this, &KassePage::helpRequested);
    connect(close, &QPushButton::clicked, this, &KassePage::closeRequested);
    btn_training = button("btn_training", QStringLiteral("Training"), side);
    connect(btn_training, &QPushButton::clicked, this, &KassePage::btn_trainingClick);
    for (GlassButton* b : {transfer, note, editor, help, btn_training, close})
        actions->addWidget(b);
    col->addLayout(actions, 10);

    // All booking buttons share one handler; what each books is in kBookingButtons.
    auto* bookingRow = new QHBoxLayout;
    bookingRow->setSpacing(4);
    // The lambda captures a reference into kBookingButtons, so that entry must outlive the page.
    // Pro-forma entries get a yellow face and the others green. Entries not shown are still built
    // and are enabled or disabled with the rest.
    for (const BookingButton& booking : kBookingButtons) {
        GlassButton* b = button(booking.objectName, QString::fromUtf8(booking.caption), side);
        b->setFace(booking.proForma ? QColor(255, 240, 170) : QColor(150, 220, 150));
        b->setVisible(booking.shown);
        connect(b, &QPushButton::clicked, this, [this, &booking] { Q_EMIT bookingRequested(booking); });
        bookingRow->addWidget(b);
        m_booking << b;
    }
    // "0 Belege" and "FA" belong to the Austrian mode; their work joins with it.
    btn_nullbelege = button("btn_nullbelege", QStringLiteral("0 Belege"), side);
    btn_finanzamt = button("btn_finanzamt", QStringLiteral("FA"), side);
    bookingRow->addWidget(btn_nullbelege);
    bookingRow->addWidget(btn_finanzamt);
    // "0 Belege" joins m_booking, so it is disabled with the booking buttons; "FA" is not part of
    // it.
    m_booking << btn_nullbelege;
    connect(btn_nullbelege, &QPushButton::clicked, this, &KassePage::zeroReceiptsRequested);
    connect(btn_finanzamt, &QPushButton::clicked, this, &KassePage::taxOfficeExportRequested);
    col->addLayout(bookingRow, 10);
    return side;
}

void KassePage::setCurrencyFormat(const QString& currency) {
    // The totals are redrawn at once in the new currency.
    m_currency = currency;
    showTotals();
}

// Refreshes the table label, the hidden table number and the training display from the visit.
void KassePage::showTable() {
    lbl_tischbez->setText(m_screen.visit().tableLabel);
    ed_tischnummer->setText(m_screen.visit().tableNumberText);
    showTraining();
}

void KassePage::showTraining() {
    const bool on = TrainingMode::on();
    // The banner text is set whether or not it shows. Its accessible name is empty while it is
    // hidden.
    lbl_training->setText(Texts::get(QStringLiteral("lg_bon4")));
    lbl_training->setAccessibleName(on ? lbl_training->text() : QString());
    lbl_training->setVisible(on);
    btn_training->setFace(on ? kActiveRed : kGroupSilver);
}

void KassePage::btn_trainingClick() {
    // The display follows the mode afterwards, whether or not the toggle succeeded.
    Guarded([this] { TrainingMode::toggle(); });
    showTraining();
}

void KassePage::showTotals() {
    const SaleTotals& t = m_screen.totals();
    ed_gesamtbetrag->setText(LocaleTotalText(t.toCollect, m_currency));
    // Only a due tip shows its line. Example: a tip position named " Service " at 10 percent shows
    // "Service 10 %: " followed by the amount in the page's currency format.
    const bool tip = t.tip.state == TipCharge::State::Due;
    if (tip)
        lbl_trinkgeld->setText(QStringLiteral("%1 %2 %: %3")
                                   .arg(t.tip.position.ArtikelName.trimmed(),
                                        QLocale().toString(t.tip.percent),
                                        LocaleTotalText(t.tip.amount, m_currency)));
    lbl_trinkgeld->setAccessibleName(tip ? lbl_trinkgeld->text() : QString());
    lbl_trinkgeld->setVisible(tip);
    // The VAT of the amount to collect, as the receipt will split it.
    for (int i = 0; i < 4; ++i)
        m_vat[i]->setText(LocaleTotalText(t.slots.vat[i], m_currency));
}

void KassePage::showDiscount(const QString& text) {
    // Writes only when the text differs, so a field that already matches is left as the user typed
    // it.
    if (ed_rabatt->text() != text) ed_rabatt->setText(text);
}

void KassePage::showSelectors() {
    // quantityKey indexes the five quantity buttons, and price levels 1 to 3 map to the buttons 0
    // to 2.
    m_quantity[int(m_screen.quantityKey())]->setChecked(true);
    m_level[m_screen.priceLevel() - 1]->setChecked(true);
}

void KassePage::showArticlePicture(int index) {
    const ArticleSlot& slot = m_screen.grid().article(index);
    // A null image clears the button's picture. The loader's ready signal redraws the slot once
    // its file is available.
    const QImage image = m_pictures->request(slot.picture, ButtonPictures::ButtonBound);
    m_articles[index]->setPicture(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void KassePage::showGrid() {
    const ButtonGrid& grid = m_screen.grid();
    // activeButton is a group index or FavouritesButton; only that button turns red.
    for (int i = 0; i < ButtonGrid::GroupSlots; ++i) {
        m_groups[i]->setCaption(grid.groups()[i].caption);
        m_groups[i]->setToolTip(grid.groups()[i].hint);
        m_groups[i]->setFace(grid.activeButton() == i ? kActiveRed : kGroupSilver);
    }
    m_favourites->setFace(grid.activeButton() == ButtonGrid::FavouritesButton ? kActiveRed
                                                                              : kFavouritesYellow);
    for (int i = 0; i < ButtonGrid::ArticleSlots; ++i) {
        const ArticleSlot& slot = grid.article(i);
        m_articles[i]->setCaption(slot.caption);
        m_articles[i]->setToolTip(slot.hint);
        m_articles[i]->setFace(slot.colour);
        showArticlePicture(i);
    }
    l_bar_artikel->setText(grid.title());
    // The grid's paging values go into the hidden edits as decimal text.
    ed_gruppeposition->setText(QString::number(grid.groupStart()));
    ed_artikelposition->setText(QString::number(grid.articleStart()));
    ed_vonartikelgruppe->setText(QString::number(grid.lowestGroup()));
    ed_bisartikelgruppe->setText(QString::number(grid.highestGroup()));
}

void KassePage::showRksvButtons(bool shown) {
    btn_nullbelege->setVisible(shown);
    btn_finanzamt->setVisible(shown);
}

void KassePage::setBookingButtonsEnabled(bool enabled) {
    // Covers every booking button and "0 Belege".
    for (GlassButton* b : m_booking)
        b->setEnabled(enabled);
}

void KassePage::focusPositions() {
    // Gives the positions grid the keyboard focus.
    m_grid->setFocus();
}

void KassePage::loadButtonPictures() {
    // Order matters here: loading stops at the first file that does not load, and the buttons
    // after it keep no picture.
    const std::pair<const char*, const char*> pictures[] = {{"btn_transfer", "pfeilrechtsorange24.png"},
                                                            {"btn_loeschen", "loeschen24.png"},
                                                            {"btn_hilfe", "hilfe36.png"},
                                                            {"btn_mengeminus", "minus24.png"},
                                                            {"btn_uebernehmen", "minus24.png"},
                                                            {"btn_mengeplus", "plus24.png"},
                                                            {"btn_allesabrechnen", "plus24.png"},
                                                            {"btn_kuecheninfo", "kuecheninfo36.png"},
                                                            {"btn_artikel", "weizen.png"},
                                                            {"btn_nurspeichern", "speichern.png"},
                                                            {"btn_kreditkarte", "creditcard.png"},
                                                            {"btn_bankomat", "bankomat.png"},
                                                            {"btn_speichern_bon", "money.png"},
                                                            {"btn_kellnerzettel", "hilfszettel.png"},
                                                            {"btn_schliessen", "loeschen24.png"}};
    for (const auto& [name, file] : pictures) {
        const QPixmap picture(ProgramFolder::file(QStringLiteral("BilderArchiv/") + QLatin1String(file)));
        if (picture.isNull()) return;
        // Names not found on the page are skipped. One file may serve several buttons.
        if (auto* b = findChild<GlassButton*>(QLatin1String(name))) b->setPicture(picture);
    }
}

void KassePage::bg_Click(int index) {
    // Group and paging changes run inside Guarded. If the change throws, the redraw is skipped.
    Guarded([&] {
        m_screen.grid().groupClick(index);
        showGrid();
    });
}

void KassePage::bg_alleClick() {
    Guarded([&] {
        m_screen.grid().favouritesClick();
        showGrid();
    });
}

void KassePage::btn_artikelgruppe_upClick() {
    Guarded([&] {
        m_screen.grid().groupPageUp();
        showGrid();
    });
}

void KassePage::btn_artikelgruppe_downClick() {
    Guarded([&] {
        m_screen.grid().groupPageDown();
        showGrid();
    });
}

void KassePage::btn_artikel_upClick() {
    Guarded([&] {
        m_screen.grid().articlePageUp();
        showGrid();
    });
}

void KassePage::btn_artikel_downClick() {
    Guarded([&] {
        m_screen.grid().articlePageDown();
        showGrid();
    });
}

void KassePage::b_Click(int index) {
    // The page is not redrawn here; the screen's change signals drive the redraw.
    Guarded([&] { m_screen.articleClick(index); });
}

void KassePage::btn_mengeplusClick() {
    // Quantity, marking, moving and deleting act on the screen's positions directly. Unlike
    // marking all or nothing, they run without Guarded.
    m_screen.positions().increase(m_screen.visit());
}

void KassePage::btn_mengeminusClick() {
    m_screen.positions().decrease(m_screen.visit());
}

void KassePage::btn_abrplusClick() {
    m_screen.positions().markCurrent();
}

void KassePage::btn_abrminusClick() {
    m_screen.positions().unmarkCurrent();
}

void KassePage::btn_allesabrechnenClick() {
    Guarded([&] { m_screen.positions().markAll(); });
}

void KassePage::btn_uebernehmenClick() {
    Guarded([&] { m_screen.positions().markNothing(); });
}

void KassePage::gr_barverkaufDblClick() {
    m_screen.positions().toggleCurrent();
}

void KassePage::btn_positionen_upClick() {
    m_screen.positions().prior();
    // After the move, the grid is told to show the current row.
    m_grid->showCurrent();
}

void KassePage::btn_positionen_downClick() {
    m_screen.positions().next();
    m_grid->showCurrent();
}

void KassePage::btn_loeschenClick() {
    m_screen.positions().deleteCurrent(m_screen.visit());
}

void KassePage::ed_rabattChange(const QString& text) {
    // A refused entry puts the screen's current discount text back. Because setText does not raise
    // textEdited, this does not loop.
    if (m_screen.discountEdited(text) == SaleScreen::DiscountInput::Refused) {
        // The previous discount stays in force and in the field.
        ed_rabatt->setText(m_screen.discountText());
    }
}
