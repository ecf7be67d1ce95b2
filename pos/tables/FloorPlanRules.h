#pragma once
#include <QColor>
#include <QList>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Current left/top of one floor-plan object, as the closing sequence writes them back.
struct ObjectPlacement {
    int Tischnummer;
    int left;
    int top;
};

// Look and placement rules of the floor plan, free of widgets.
namespace FloorPlanRules {

inline constexpr int MinTableNumber = 1;
inline constexpr int MaxTableNumber = 1000;
inline constexpr int ObjectSlotCount = 1000;
inline constexpr int ObjectWidth = 75;
inline constexpr int ObjectHeight = 87;
// Where the constructor puts a new object before anything moves it.
inline constexpr QPoint InitialObjectPlace{7, 78};
// Distance dragging keeps from the main window's right and bottom edges.
inline constexpr int DragRightMargin = 133;
inline constexpr int DragBottomMargin = 155;

QColor freeTableColour();     // FREE_TABLE_COLOUR, light orange
QColor occupiedTableColour(); // red: open amount is not 0

// The table number's text colour and the colour right behind it. Free: blue on the light orange.
// Occupied: white on a dark red badge, since blue on red is hard to read (about 2:1).
struct NumberColours {
    QColor text;
    QColor background;
};
NumberColours numberColours(bool occupied);
// Contrast ratio of two colours as WCAG defines it (1 … 21); 4.5 is the least for small text.
double contrastRatio(const QColor& a, const QColor& b);

bool isTableNumber(int n);
// A stored position is shown only when 0 < v < 3000, else at 0.
int shownPosition(int stored);
// Only positions 1..2999 are written back to the database.
bool isStorablePosition(int v);

// The currency text of new objects: "EUR", "EURO" (any case) and an empty currency show as "€".
QString initialCurrency(const QString& currencySymbol);
// Amount text of a new object before its first refresh: currency + "0,00".
QString initialAmountText(const QString& currencySymbol);
// currency + ",0.00" with thousands separators; negative amounts as currency + "-" + digits.
QString formatAmount(double amount, const QString& currencySymbol, const QLocale& locale = QLocale());
// Credit balance ",0.0;-,0.0": thousands separators, one decimal.
QString formatCredit(double credit, const QLocale& locale = QLocale());

// Clamps a dragged object's new place: top ≥ 2, left ≥ 0, then left ≤ window width − 133,
// top ≤ window height − 155. When the part of the room shown on screen is given (room
// coordinates), the whole object also stays inside it, so it never slides under the footer.
QPoint clampDraggedObject(QPoint place, QSize mainWindowSize, QRect visibleArea = QRect());
// Size a room must have so that every object in it can be scrolled to: the bounding box of what
// lies in it (from the room's origin) plus a small margin. Nothing in the room is moved.
QSize roomExtent(const QList<QRect>& contents);
inline constexpr int RoomMargin = 8;
// Where a new object goes: the initial place when nothing there overlaps it, else the first place
// of a grid from there (rightwards, then row by row) that overlaps none of taken and lies inside
// area (from the room's origin). With no such place, the initial place.
QPoint placeForNewObject(const QList<QRect>& taken, QSize area);
inline constexpr int NewObjectGap = 8;
// Room pictures are only kept at top ≥ 2 and left ≥ 0.
QPoint clampRoomPicture(QPoint place);

} // namespace FloorPlanRules
