/*
 * Builds the modal editor of the sale screen's button layout: a scrollable grid of article place
 * buttons, a column holding the favourites button and the group place buttons, and one context
 * menu each for groups and articles. Every button carries its kind and place number as dynamic
 * properties, so a single event filter turns a press, a right-click or a finished long press into
 * the matching selection on the ButtonLayout and opens the right menu. Each click and menu step
 * runs through guarded, which hands an error to the application's handler, reloads the layout from
 * the database and then repaints every button from the ButtonLayout through showLayout. The
 * assignment entries pass an assignment to the dialog set by setDialogs and reload the layout when
 * it returns.
 */
#include "Tfrm_kassaartikel.h"
#include "ApplicationErrors.h"
#include "ButtonPictures.h"
#include "GlassButton.h"
#include "Languages.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include "Tfrm_artikelgruppezuordnen.h"
#include "Tfrm_artikelzuordnen.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGestureEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTapAndHoldGesture>
#include <QVBoxLayout>

namespace {
// Button faces: the favourites button and the group button whose places the grid shows (the
// layout's activePlace) turn red; the others stay yellow or silver. Article buttons take their
// colour from the slot instead.
const QColor kFavouritesYellow(255, 255, 0);
const QColor kGroupSilver(0xC0, 0xC0, 0xC0);
const QColor kActiveRed(255, 0, 0);
// Settings key of the picture check box; the constructor registers it with the default true.
const QString kPictures = QStringLiteral("cb_artikelbilder.Checked");

// Without a database module the layout gets a default-constructed QSqlDatabase, which Qt treats as
// invalid, so the dialog can still be constructed.
QSqlDatabase tillDatabase() {
    return Tdm_datenbank::exists() ? Tdm_datenbank::instance().db() : QSqlDatabase();
}

// What a button of the editor is: its kind and place, kept on the button.
enum class Kind { Favourites, Group, Article };
// Property names under which placeButton stores the kind and place; eventFilter reads them back
// and passes any button without kKind straight to QDialog.
const char* const kKind = "zvKind";
const char* const kTag = "tag";

// Touch events and the tap-and-hold gesture are enabled here, so a long press reaches eventFilter
// as a Gesture event. The favourites button (tag 0) gets no accessible description.
GlassButton* placeButton(const QString& name, Kind kind, int tag, QWidget* parent) {
    auto* b = new GlassButton(QString(), parent);
    b->setObjectName(name);
    b->setProperty(kKind, int(kind));
    b->setProperty(kTag, tag);
    b->setAttribute(Qt::WA_AcceptTouchEvents);
    b->grabGesture(Qt::TapAndHoldGesture);
    b->setMinimumSize(96, 52);
    // The name is the caption; the description says which place the button is, empty or not.
    if (kind == Kind::Group) b->setAccessibleDescription(QStringLiteral("Gruppenplatz %1").arg(tag));
    if (kind == Kind::Article) b->setAccessibleDescription(QStringLiteral("Artikelplatz %1").arg(tag));
    return b;
}

QAction* menuEntry(QMenu* menu, const char* name, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}
} // namespace

// The constructor only builds widgets and wires signals; the layout is loaded from the database in
// showEvent, and the closing showLayout paints whatever the freshly constructed layout holds.
Tfrm_kassaartikel::Tfrm_kassaartikel(QWidget* parent)
    : QDialog(parent), m_layout(tillDatabase()),
      m_settings(QStringLiteral("Tfrm_kassaartikel"), {{kPictures, true}}),
      m_pictures(new ButtonPictures(this)) {
    setObjectName(QStringLiteral("Tfrm_kassaartikel"));
    setWindowTitle(Texts::get(QStringLiteral("lbl_kassaartikel")));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto* root = new QVBoxLayout(this);
    bar_artikel = new QLabel(this);
    bar_artikel->setObjectName(QStringLiteral("bar_artikel"));
    QFont titleFont = bar_artikel->font();
    titleFont.setPointSize(titleFont.pointSize() + 4);
    titleFont.setBold(true);
    bar_artikel->setFont(titleFont);
    root->addWidget(bar_artikel);

    auto* body = new QHBoxLayout;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sb_artikel"));
    scroll->setWidgetResizable(true);
    auto* area = new QWidget(scroll);
    auto* grid = new QGridLayout(area);
    grid->setSpacing(4);
    // Places fill the grid four per row: place p goes to row (p - 1) / 4, column (p - 1) % 4, so
    // place 1 is at row 0, column 0 and place 6 at row 1, column 1. m_articles is indexed by p -
    // 1.
    for (int p = 1; p <= ButtonLayout::ArticlePlaces; ++p) {
        GlassButton* b = placeButton(QStringLiteral("b_%1").arg(p), Kind::Article, p, area);
        grid->addWidget(b, (p - 1) / 4, (p - 1) % 4);
        // Article buttons have no clicked connection: the filter selects the place on a press and
        // opens the article menu on a right-click or long press.
        b->installEventFilter(this);
        m_articles[p - 1] = b;
    }
    scroll->setWidget(area);
    body->addWidget(scroll, 4);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    bg_alle = placeButton(QStringLiteral("bg_alle"), Kind::Favourites, 0, this);
    bg_alle->setCaption(QStringLiteral("Favoriten"));
    bg_alle->installEventFilter(this);
    // The filter handles a press on this button and a click shows the favourites; a mouse press is
    // not consumed by the filter, so both run for one click.
    connect(bg_alle, &QPushButton::clicked, this, &Tfrm_kassaartikel::bg_alleClick);
    column->addWidget(bg_alle);
    for (int p = 1; p <= ButtonLayout::GroupPlaces; ++p) {
        GlassButton* b = placeButton(QStringLiteral("bg_%1").arg(p), Kind::Group, p, this);
        b->setMinimumSize(150, 28);
        b->installEventFilter(this);
        // The place is captured by value, so each group button reports its own number to
        // bg_1Click.
        connect(b, &QPushButton::clicked, this, [this, p] { bg_1Click(p); });
        column->addWidget(b);
        m_groups[p - 1] = b;
    }
    body->addLayout(column, 1);
    root->addLayout(body, 1);

    auto* footer = new QHBoxLayout;
    cb_artikelbilder =
        new QCheckBox(QStringLiteral("Artikelbilder aus Artikelstamm auf Schaltflächen anzeigen"), this);
    cb_artikelbilder->setObjectName(QStringLiteral("cb_artikelbilder"));
    // The check box is never shown, but showEvent still sets it from the stored setting and every
    // toggle is written back to the settings.
    cb_artikelbilder->hide();
    connect(cb_artikelbilder, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setValue(kPictures, on); });
    ed_vonartikelgruppe = new QLineEdit(this);
    ed_vonartikelgruppe->setObjectName(QStringLiteral("ed_vonartikelgruppe"));
    // The two hidden fields receive the lowest and highest group number in showLayout.
    ed_vonartikelgruppe->hide();
    ed_bisartikelgruppe = new QLineEdit(this);
    ed_bisartikelgruppe->setObjectName(QStringLiteral("ed_bisartikelgruppe"));
    ed_bisartikelgruppe->hide();
    btn_cancel = new QPushButton(QStringLiteral("&Ende"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    // With autoDefault off, the button does not become the default button when it gets focus, so
    // Enter does not trigger it that way.
    btn_cancel->setAutoDefault(false);
    btn_cancel->setMinimumSize(120, 44);
    connect(btn_cancel, &QPushButton::clicked, this, &Tfrm_kassaartikel::btn_cancelClick);
    // The places are edited through their menu only, so the window says how to open it.
    lbl_hinweis = new QLabel(
        QStringLiteral("Rechtsklick oder langes Drücken auf einen Platz öffnet das Menü zum Bearbeiten."),
        this);
    lbl_hinweis->setObjectName(QStringLiteral("lbl_hinweis"));
    lbl_hinweis->setWordWrap(true);
    footer->addWidget(cb_artikelbilder);
    footer->addWidget(lbl_hinweis, 1);
    footer->addWidget(btn_cancel);
    root->addLayout(footer);

    pm_artikelgruppen = new QMenu(this);
    pm_artikelgruppen->setObjectName(QStringLiteral("pm_artikelgruppen"));
    connect(menuEntry(pm_artikelgruppen, "mnu_gruppezuordnen", QStringLiteral("Gruppe zuordnen")),
            &QAction::triggered, this, &Tfrm_kassaartikel::mnu_gruppezuordnenClick);
    connect(menuEntry(pm_artikelgruppen, "mnu_gruppeentfernen", QStringLiteral("Gruppe entfernen")),
            &QAction::triggered, this, &Tfrm_kassaartikel::mnu_gruppeentfernenClick);
    connect(menuEntry(pm_artikelgruppen, "mnu_schaltflaecheneugr", QStringLiteral("Schaltfläche einfügen")),
            &QAction::triggered, this, &Tfrm_kassaartikel::mnu_schaltflaecheneugrClick);
    connect(menuEntry(pm_artikelgruppen, "mnu_schaltflaecheweggr", QStringLiteral("Schaltfläche entfernen")),
            &QAction::triggered, this, &Tfrm_kassaartikel::mnu_schaltflaecheweggrClick);
    pm_artikel = new QMenu(this);
    pm_artikel->setObjectName(QStringLiteral("pm_artikel"));
    connect(menuEntry(pm_artikel, "mnu_artikelzuordnen", QStringLiteral("Artikel zuordnen")),
            &QAction::triggered, this, &Tfrm_kassaartikel::mnu_artikelzuordnenClick);
    connect(menuEntry(pm_artikel, "mnu_artikelentfernen", QStringLiteral("Artikel entfernen")),
            &QAction::triggered, this, &Tfrm_kassaartikel::mnu_artikelentfernenClick);
    connect(menuEntry(pm_artikel, "mnu_schaltflaecheneuar", QStringLiteral("Schaltfläche einfügen")),
            &QAction::triggered, this, &Tfrm_kassaartikel::mnu_schaltflaecheneuarClick);
    connect(menuEntry(pm_artikel, "mnu_schaltflaechewegar", QStringLiteral("Schaltfläche entfernen")),
            &QAction::triggered, this, &Tfrm_kassaartikel::mnu_schaltflaechewegarClick);

    // Several places may share one picture file, so every article place whose slot names the file
    // that became ready is repainted.
    connect(m_pictures, &ButtonPictures::ready, this, [this](const QString& file, const QImage&) {
        for (int p = 1; p <= ButtonLayout::ArticlePlaces; ++p)
            if (m_layout.article(p).picture == file) showArticlePicture(p);
    });
    resize(1000, 760);
    registerTranslatable(QStringLiteral("Kassaartikel"), this);
    showLayout();
}

Tfrm_kassaartikel::~Tfrm_kassaartikel() = default;

// Either pointer may stay null; the assignment entries then skip the dialog and only reload the
// layout.
void Tfrm_kassaartikel::setDialogs(Tfrm_artikelgruppezuordnen* groups, Tfrm_artikelzuordnen* articles) {
    m_groupDialog = groups;
    m_articleDialog = articles;
}

// A null button is ignored; otherwise the button is enabled and each click runs the editor modally
// through exec.
void Tfrm_kassaartikel::attachOpener(QAbstractButton* button) {
    if (!button) return;
    button->setEnabled(true);
    connect(button, &QAbstractButton::clicked, this, [this] { exec(); });
}

// On a std::exception the handler is called, then fillGroups and showAgain reload from the
// database; if the reload throws as well, that error is dropped. showLayout runs after success and
// failure alike, so no handler has to repaint on its own. Exceptions not derived from
// std::exception leave without the repaint.
template <class F> void Tfrm_kassaartikel::guarded(F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        HandleApplicationError(e);
        try {
            m_layout.fillGroups();
            m_layout.showAgain();
        } catch (const std::exception&) {
            // the database is gone; the buttons keep what they show
        }
    }
    showLayout();
}

// ---- Showing -----------------------------------------------------------------------------------

void Tfrm_kassaartikel::showEvent(QShowEvent* event) {
    // The title text is read again on every show, not only in the constructor.
    setWindowTitle(Texts::get(QStringLiteral("lbl_kassaartikel")));
    // The stored geometry is restored on the first show only; later shows keep the window where it
    // was, while hideEvent saves the geometry on every hide.
    if (!m_placed) {
        const QByteArray geometry = m_settings.placement();
        if (!geometry.isEmpty()) restoreGeometry(geometry);
        m_placed = true;
    }
    // The picture flag reaches the layout before m_layout.show() loads, so the load already knows
    // whether pictures are wanted.
    cb_artikelbilder->setChecked(m_settings.checked(kPictures));
    m_layout.setShowPictures(cb_artikelbilder->isChecked());
    guarded([&] { m_layout.show(); });
    QDialog::showEvent(event);
}

void Tfrm_kassaartikel::hideEvent(QHideEvent* event) {
    m_settings.setPlacement(saveGeometry());
    QDialog::hideEvent(event);
}

// A null image clears the button's picture; when ButtonPictures later signals the file as ready,
// the connected handler calls this again for the place.
void Tfrm_kassaartikel::showArticlePicture(int place) {
    const ArticleSlot& slot = m_layout.article(place);
    const QImage image = m_pictures->request(slot.picture, ButtonPictures::ButtonBound);
    m_articles[place - 1]->setPicture(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

// A place is red when activePlace equals its number, or FavouritesPlace for the favourites button;
// the title bar and the two hidden range fields are refreshed on every repaint.
void Tfrm_kassaartikel::showLayout() {
    bg_alle->setFace(m_layout.activePlace() == ButtonLayout::FavouritesPlace ? kActiveRed
                                                                             : kFavouritesYellow);
    for (int p = 1; p <= ButtonLayout::GroupPlaces; ++p) {
        GlassButton* b = m_groups[p - 1];
        b->setCaption(m_layout.group(p).caption);
        b->setToolTip(m_layout.group(p).hint);
        b->setFace(m_layout.activePlace() == p ? kActiveRed : kGroupSilver);
    }
    for (int p = 1; p <= ButtonLayout::ArticlePlaces; ++p) {
        const ArticleSlot& slot = m_layout.article(p);
        GlassButton* b = m_articles[p - 1];
        b->setCaption(slot.caption);
        b->setToolTip(slot.hint);
        b->setFace(slot.colour);
        showArticlePicture(p);
    }
    bar_artikel->setText(m_layout.title());
    ed_vonartikelgruppe->setText(QString::number(m_layout.lowestGroup()));
    ed_bisartikelgruppe->setText(QString::number(m_layout.highestGroup()));
}

// ---- Buttons -----------------------------------------------------------------------------------

void Tfrm_kassaartikel::bg_1Click(int place) {
    guarded([&] { m_layout.showGroupPlace(place); });
}

void Tfrm_kassaartikel::bg_alleClick() {
    guarded([&] { m_layout.showFavourites(); });
}

// The pressed group is reset to NoPlace first and then set to the new place, in that order.
void Tfrm_kassaartikel::bg_1MouseDown(int place) {
    m_layout.pressGroup(ButtonLayout::NoPlace);
    m_layout.pressGroup(place);
}

void Tfrm_kassaartikel::bg_alleMouseDown() {
    m_layout.pressFavourites();
}

void Tfrm_kassaartikel::b_1MouseDown(int place) {
    m_layout.pressArticle(place);
}

// A null position falls back to the centre of the button in global coordinates; exec runs the menu
// modally at that point.
void Tfrm_kassaartikel::openMenu(QMenu* menu, QWidget* button, const QPoint& globalPos) {
    menu->exec(globalPos.isNull() ? button->mapToGlobal(button->rect().center()) : globalPos);
}

// Only GlassButtons carrying kKind are handled. A mouse press selects the place and is passed on,
// so the button still emits clicked; a context menu or a finished long press selects and opens the
// menu.
bool Tfrm_kassaartikel::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<GlassButton*>(watched);
    if (!button || !button->property(kKind).isValid()) return QDialog::eventFilter(watched, event);
    const auto kind = Kind(button->property(kKind).toInt());
    const int tag = button->property(kTag).toInt();
    auto select = [&] {
        if (kind == Kind::Favourites)
            bg_alleMouseDown();
        else if (kind == Kind::Group)
            bg_1MouseDown(tag);
        else
            b_1MouseDown(tag);
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        select();
        break;
    case QEvent::ContextMenu:
        // The favourites button carries no menu.
        if (kind != Kind::Favourites) {
            select();
            openMenu(kind == Kind::Group ? pm_artikelgruppen : pm_artikel, button,
                     static_cast<QContextMenuEvent*>(event)->globalPos());
        }
        // Every context-menu event of a place button is consumed, the favourites button's
        // included, even though it opens no menu.
        return true;
    case QEvent::Gesture: {
        auto* gestures = static_cast<QGestureEvent*>(event);
        // gesture() returns null when the event holds no tap-and-hold; the event then goes on to
        // QDialog.
        if (auto* hold = static_cast<QTapAndHoldGesture*>(gestures->gesture(Qt::TapAndHoldGesture))) {
            if (hold->state() == Qt::GestureFinished && kind != Kind::Favourites) {
                select();
                gestures->accept(hold);
                // The touch leaves the button drawn as pressed; it is released before the menu
                // takes over.
                button->setDown(false);
                openMenu(kind == Kind::Group ? pm_artikelgruppen : pm_artikel, button,
                         hold->position().toPoint());
            }
            // Tap-and-hold events in any state are consumed; only the finished state opens the
            // menu.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Group menu ----------------------------------------------------------------------------------

void Tfrm_kassaartikel::mnu_gruppezuordnenClick() {
    guarded([&] {
        // An empty result means there is nothing to assign; the lambda returns and guarded still
        // repaints.
        const std::optional<GroupAssignment> assignment = m_layout.assignGroup();
        if (!assignment) return;
        // The editor shows the layout as assignGroup left it while the dialog is open.
        showLayout();
        if (m_groupDialog) m_groupDialog->run(*assignment);
        // The dialog placed a group, or put the previous one back: the place shows what the
        // database now holds.
        m_layout.fillGroups();
        m_layout.showGroupPlace(assignment->place);
    });
}

void Tfrm_kassaartikel::mnu_gruppeentfernenClick() {
    guarded([&] { m_layout.removeGroup(); });
}

void Tfrm_kassaartikel::mnu_schaltflaecheneugrClick() {
    guarded([&] { m_layout.insertGroupButton(); });
}

void Tfrm_kassaartikel::mnu_schaltflaecheweggrClick() {
    guarded([&] { m_layout.removeGroupButton(); });
}

// ---- Article menu --------------------------------------------------------------------------------

void Tfrm_kassaartikel::mnu_artikelzuordnenClick() {
    guarded([&] {
        const std::optional<ArticleAssignment> assignment = m_layout.assignArticle();
        // As with groups, an empty result ends the step before the dialog is shown.
        if (!assignment) return;
        showLayout();
        if (m_articleDialog) m_articleDialog->run(*assignment);
        // The view shows what the database now holds (an article moved here leaves its old place).
        m_layout.showAgain();
    });
}

void Tfrm_kassaartikel::mnu_artikelentfernenClick() {
    guarded([&] { m_layout.removeArticle(); });
}

void Tfrm_kassaartikel::mnu_schaltflaecheneuarClick() {
    guarded([&] { m_layout.insertArticleButton(); });
}

void Tfrm_kassaartikel::mnu_schaltflaechewegarClick() {
    guarded([&] { m_layout.removeArticleButton(); });
}

void Tfrm_kassaartikel::btn_cancelClick() {
    // Ende closes with accept, so exec returns Accepted; hideEvent then saves the geometry.
    accept();
}
