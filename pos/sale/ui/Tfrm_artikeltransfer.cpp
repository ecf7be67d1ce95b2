/*
 * Lets the user pick a target table on a three-room floor-plan map and moves the current sale's
 * positions there. prepareFor copies the source table's label and number and the room and button
 * captions from the floor-plan link; each non-spontaneous show rebuilds one TransferTarget button
 * per floor object from the table data. Button positions and sizes are scaled from the floor
 * plan's client size to each room area and redone whenever an area is resized. A tap on a button
 * runs the transfer with live progress, refreshes the target table on success and closes the
 * dialog; every close destroys the buttons.
 */
#include "Tfrm_artikeltransfer.h"
#include "FloorPlanLink.h"
#include "FloorPlanRules.h"
#include "Logging.h"
#include "PositionTransfer.h"
#include "Prompter.h"
#include "SaleScreen.h"
#include "Tdm_tischeverwaltung.h"
#include "Texts.h"
#include "TouchSizes.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// The translated name of an object kind 1–7 ("Tisch" … "Personal"); other kinds have none.
QString kindName(int idTypNr) {
    if (idTypNr < 1 || idTypNr > 7) return {};
    // Kinds 1 to 7 map to the text keys "sko_16" to "sko_22".
    return Texts::get(QStringLiteral("sko_%1").arg(15 + idTypNr));
}
} // namespace

TransferTarget::TransferTarget(int tableNumber, const QString& kind, QWidget* parent)
    : QPushButton(QString::number(tableNumber), parent), m_table(tableNumber), m_kind(kind) {
    setObjectName(QStringLiteral("ziel_%1").arg(tableNumber));
    setToolTip(kind);
    setAccessibleName(QString::number(tableNumber));
    setAccessibleDescription(kind);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    resize(MinSide, MinSide);
}

void TransferTarget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const QColor face = palette().color(QPalette::Button);
    // A pressed button is drawn slightly darker; it is repainted on press and release, so the face
    // follows the touch.
    p.fillRect(r, isDown() ? face.darker(115) : face);
    // Raised outer bevel, lowered inner bevel, each 2 pixels wide.
    const QColor light = face.lighter(160), dark = face.darker(170);
    for (int i = 0; i < 2; ++i) {
        const QRect outer = r.adjusted(i, i, -1 - i, -1 - i);
        // The outer bevel swaps its light and dark edges while pressed, so the button looks sunk;
        // the inner bevel always stays lowered.
        p.setPen(isDown() ? dark : light);
        p.drawLine(outer.topLeft(), outer.topRight());
        p.drawLine(outer.topLeft(), outer.bottomLeft());
        p.setPen(isDown() ? light : dark);
        p.drawLine(outer.bottomLeft(), outer.bottomRight());
        p.drawLine(outer.topRight(), outer.bottomRight());
        const QRect inner = r.adjusted(2 + i, 2 + i, -3 - i, -3 - i);
        p.setPen(dark);
        p.drawLine(inner.topLeft(), inner.topRight());
        p.drawLine(inner.topLeft(), inner.bottomLeft());
        p.setPen(light);
        p.drawLine(inner.bottomLeft(), inner.bottomRight());
        p.drawLine(inner.topRight(), inner.bottomRight());
    }
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(r, Qt::AlignCenter, text());
}

void TransferTarget::enterEvent(QEnterEvent* event) {
    // The hover signal goes out before the base class handles the event, so the hidden
    // table-number field updates as soon as the pointer enters.
    Q_EMIT hovered(this);
    QPushButton::enterEvent(event);
}

Tfrm_artikeltransfer::Tfrm_artikeltransfer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfrm_artikeltransfer"));
    setWindowTitle(Texts::get(QStringLiteral("lbl_artikeltransfer")));
    setModal(true);
    auto* col = new QVBoxLayout(this);
    m_rooms = new QTabWidget(this);
    m_rooms->setObjectName(QStringLiteral("pc_raeume"));
    const QColor colours[] = {QColor(0, 128, 128), QColor(0, 102, 204), QColor(98, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(m_rooms);
        page->setObjectName(QStringLiteral("ts_%1").arg(i + 1));
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        auto* area = new QWidget(page);
        area->setObjectName(QStringLiteral("p%1").arg(i + 1));
        area->setAutoFillBackground(true);
        QPalette pal = area->palette();
        pal.setColor(QPalette::Window, colours[i]);
        area->setPalette(pal);
        area->setMinimumSize(400, 260);
        // The filter lets eventFilter re-place a room's buttons each time its area is resized.
        area->installEventFilter(this);
        pageLayout->addWidget(area);
        m_areas[i] = area;
        m_rooms->addTab(page, QStringLiteral("Raum %1").arg(i + 1));
    }
    col->addWidget(m_rooms, 1);

    auto* footer = new QHBoxLayout;
    lbl_tisch = new QLabel(QStringLiteral("von Tisch/Barhocker"), this);
    lbl_tisch->setObjectName(QStringLiteral("lbl_tisch"));
    ed_tisch = new QLineEdit(this);
    ed_tisch->setObjectName(QStringLiteral("ed_tisch"));
    ed_tisch->setReadOnly(true);
    ed_tisch->setMaximumWidth(90);
    ed_tablenumber = new QLineEdit(this);
    ed_tablenumber->setObjectName(QStringLiteral("ed_tablenumber"));
    // Holds the table number last hovered or tapped; it is never shown.
    ed_tablenumber->hide();
    pb_transfer = new QProgressBar(this);
    pb_transfer->setObjectName(QStringLiteral("pb_transfer"));
    pb_transfer->setRange(0, 100);
    pb_transfer->setValue(0);
    btn_schliessen = new QPushButton(QStringLiteral("Abbrechen"), this);
    btn_schliessen->setObjectName(QStringLiteral("btn_schliessen"));
    btn_schliessen->setMinimumSize(140, 48);
    connect(btn_schliessen, &QPushButton::clicked, this, &Tfrm_artikeltransfer::btn_schliessenClick);
    footer->addWidget(lbl_tisch);
    footer->addWidget(ed_tisch);
    footer->addWidget(pb_transfer, 1);
    footer->addWidget(btn_schliessen);
    col->addLayout(footer);
    resize(900, 640);
}

Tfrm_artikeltransfer::~Tfrm_artikeltransfer() = default;

QPoint Tfrm_artikeltransfer::mapPosition(QPoint stored, QSize area, QSize client) {
    // Stored coordinates are in floor-plan client pixels less a 50-by-40 margin, scaled to the
    // area. Example: (475, 330) with an area of 400x260 and a client of 1024x700 gives left
    // 475*400/974 = 195.07 and top 330*260/660 = 130, so (195, 130). The max(1, …) keeps the
    // division away from zero for tiny clients.
    const double top = double(stored.y()) * area.height() / std::max(1, client.height() - 40);
    const double left = double(stored.x()) * area.width() / std::max(1, client.width() - 50);
    return QPoint(int(std::lround(left)), int(std::lround(top)));
}

QSize Tfrm_artikeltransfer::targetSize(QSize area, QSize client) {
    const double sx = double(area.width()) / std::max(1, client.width() - 50);
    const double sy = double(area.height()) / std::max(1, client.height() - 40);
    // The factor that brings the smaller design side up to MinSide; using it as a lower bound
    // keeps buttons big enough to tap on small maps.
    const double fingerScale =
        double(TransferTarget::MinSide) / std::min(FloorPlanRules::ObjectWidth, FloorPlanRules::ObjectHeight);
    const double scale = std::max(std::min(sx, sy), fingerScale);
    const auto side = [scale](int design) {
        // Each side is also held at MinSide or more after rounding.
        return std::max(TransferTarget::MinSide, int(std::lround(design * scale)));
    };
    return QSize(side(FloorPlanRules::ObjectWidth), side(FloorPlanRules::ObjectHeight));
}

void Tfrm_artikeltransfer::prepareFor(SaleScreen& screen, FloorPlanLink* link) {
    m_screen = &screen;
    m_link = link;
    lbl_tisch->setText(screen.visit().tableLabel);
    ed_tisch->setText(screen.visit().tableNumberText);
    if (link) {
        const QStringList captions = link->roomCaptions();
        for (int i = 0; i < 3 && i < captions.size(); ++i)
            m_rooms->setTabText(i, captions[i]);
        // A link with an empty close caption keeps the dialog's own "Abbrechen" text.
        if (!link->closeCaption().isEmpty()) btn_schliessen->setText(link->closeCaption());
    }
    setWindowTitle(Texts::get(QStringLiteral("lbl_artikeltransfer")));
}

void Tfrm_artikeltransfer::openFor(SaleScreen& screen, FloorPlanLink* link) {
    prepareFor(screen, link);
    exec();
}

void Tfrm_artikeltransfer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shows coming from the window system (e.g. restoring a minimised window) keep the current
    // map; only a show from show() or exec() resets progress, room and targets.
    if (event->spontaneous()) return;
    pb_transfer->setValue(0);
    m_rooms->setCurrentIndex(0);
    ed_tablenumber->clear();
    try {
        createTargets();
    } catch (const std::exception& e) {
        Prompter::instance().message(QString::fromUtf8(e.what()));
    }
}

void Tfrm_artikeltransfer::createTargets() {
    // Old buttons go away with deleteLater, but the map is cleared at once, so the duplicate check
    // below only sees this run's buttons.
    destroyTargets();
    Tdm_tischeverwaltung dm;
    QSet<int> kinds;
    for (const ObjectKind& k : dm.kinds())
        kinds.insert(k.ID_TypNr);
    for (const FloorObjectRow& row : dm.objects()) {
        if (!kinds.contains(row.ID_TypNr))
            Prompter::instance().message(QStringLiteral("Tabletype not found!"));
        // Only the first object of a table number gets a button, and objects with a room outside
        // 1–3 are left off the map.
        if (m_targets.contains(row.Tischnummer) || row.Ort < 1 || row.Ort > 3) continue;
        auto* target = new TransferTarget(row.Tischnummer, kindName(row.ID_TypNr), m_areas[row.Ort - 1]);
        target->storedPosition = QPoint(row.XPosition, row.YPosition);
        target->setProperty("room", row.Ort);
        // The lambda hands over the tapped button, since clicked carries no sender.
        connect(target, &QPushButton::clicked, this, [this, target] { Panel3Click(target); });
        connect(target, &TransferTarget::hovered, this, &Tfrm_artikeltransfer::Panel3MouseMove);
        m_targets.insert(row.Tischnummer, target);
        target->show();
    }
    for (int room = 1; room <= 3; ++room)
        placeTargets(room);
}

void Tfrm_artikeltransfer::placeTargets(int room) {
    QWidget* area = m_areas[room - 1];
    // Without a link a 1024x700 client is assumed for scaling.
    const QSize client = m_link ? m_link->floorPlanClientSize() : QSize(1024, 700);
    const QSize size = targetSize(area->size(), client);
    for (TransferTarget* target : std::as_const(m_targets)) {
        if (target->parentWidget() != area) continue;
        target->resize(size);
        // An object placed near the floor plan's edge stays wholly on the map, so it can be tapped.
        QPoint at = mapPosition(target->storedPosition, area->size(), client);
        // Example: an area 400 wide, a button 60 wide and a mapped x of 380 gives x 340; std::max
        // keeps the upper bound at 0 when the button is wider than the area.
        at.setX(std::clamp(at.x(), 0, std::max(0, area->width() - target->width())));
        at.setY(std::clamp(at.y(), 0, std::max(0, area->height() - target->height())));
        target->move(at);
    }
}

bool Tfrm_artikeltransfer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize)
        for (int i = 0; i < 3; ++i)
            if (watched == m_areas[i]) placeTargets(i + 1);
    // Resizes are only observed, never consumed, so the area still handles them itself.
    return QDialog::eventFilter(watched, event);
}

void Tfrm_artikeltransfer::destroyTargets() {
    for (TransferTarget* target : std::as_const(m_targets))
        target->deleteLater();
    m_targets.clear();
}

void Tfrm_artikeltransfer::done(int result) {
    // Runs on accept and reject alike, so no buttons outlive a closed dialog and the next show
    // starts from an empty map.
    destroyTargets();
    QDialog::done(result);
}

void Tfrm_artikeltransfer::Panel3MouseMove(TransferTarget* target) {
    ed_tablenumber->setText(QString::number(target->tableNumber()));
}

void Tfrm_artikeltransfer::Panel3Click(TransferTarget* target) {
    if (!m_screen) return;
    ed_tablenumber->setText(QString::number(target->tableNumber()));
    const int table = target->tableNumber();
    const auto outcome = PositionTransfer::run(m_screen->positions(), m_screen->visit(), table,
                                               target->kindName(), [this](int value, int maximum) {
                                                   // A maximum of at least 1 keeps the bar from a 0–0
                                                   // range, which QProgressBar shows as a busy
                                                   // indicator.
                                                   pb_transfer->setMaximum(std::max(1, maximum));
                                                   pb_transfer->setValue(value);
                                               });
    // Any outcome other than a move leaves the dialog open so another table can be picked.
    if (outcome != PositionTransfer::Outcome::Moved) return;
    try {
        // A failed refresh of the target table only logs a warning; the positions have already
        // moved, so the dialog is still accepted.
        if (m_link) m_link->refreshTableObject(table);
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "target table not refreshed:" << e.what();
    }
    accept();
}

void Tfrm_artikeltransfer::btn_schliessenClick() {
    reject();
}
