/*
 * Widget-free floor-plan rules: table and number colours, a WCAG contrast check, ranges for table
 * numbers and stored positions, amount and credit text, and the geometry for dragging, placing and
 * sizing rooms. Each function uses only its arguments and the header's constants.
 */
#include "FloorPlanRules.h"
#include <algorithm>
#include <cmath>

namespace FloorPlanRules {

QColor freeTableColour() {
    return QColor(253, 220, 153);
}
QColor occupiedTableColour() {
    return QColor(255, 0, 0);
}

NumberColours numberColours(bool occupied) {
    if (occupied) return {QColor(255, 255, 255), QColor(140, 0, 0)};
    return {QColor(0, 0, 255), freeTableColour()};
}

// Relative luminance linearises each sRGB channel and weights it. The lighter colour always goes
// on top, so argument order does not matter. White against black gives 1.05 / 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isTableNumber(int n) {
    return n >= MinTableNumber && n <= MaxTableNumber;
}

// Stored 0, negatives and 3000 or more all show at 0; 2999 shows as 2999.
int shownPosition(int stored) {
    return stored > 0 && stored < 3000 ? stored : 0;
}

bool isStorablePosition(int v) {
    return v >= 1 && v <= 2999;
}

QString initialCurrency(const QString& currencySymbol) {
    const QString c = currencySymbol.toUpper();
    if (c.isEmpty() || c == QLatin1String("EUR") || c == QLatin1String("EURO")) return QStringLiteral("€");
    return currencySymbol;
}

QString initialAmountText(const QString& currencySymbol) {
    return initialCurrency(currencySymbol) + QStringLiteral("0,00");
}

namespace {
// The locale is taken by value so clearing OmitGroupSeparator touches only this copy. In German,
// 1234.5 at 2 decimals reads "1.234,50".
QString grouped(double magnitude, int decimals, QLocale locale) {
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(magnitude, 'f', decimals);
}

// The text of a value rounded for display; a value that rounds to zero shows without a minus.
bool showsNegative(double v, int decimals) {
    // At two decimals, -0.004 scales to 0.4 and rounds to 0, so no minus is shown. -0.005 rounds
    // to 1 and keeps its minus.
    return std::round(std::fabs(v) * std::pow(10, decimals)) > 0 && v < 0;
}
} // namespace

QString formatAmount(double amount, const QString& currencySymbol, const QLocale& locale) {
    const bool negative = showsNegative(amount, 2);
    return currencySymbol + (negative ? QStringLiteral("-") : QString()) +
           grouped(std::fabs(amount), 2, locale);
}

QString formatCredit(double credit, const QLocale& locale) {
    const bool negative = showsNegative(credit, 1);
    return (negative ? QStringLiteral("-") : QString()) + grouped(std::fabs(credit), 1, locale);
}

// With an 800×600 window the limits are left ≤ 667 and top ≤ 445. A visible QRect(0,0,700,500)
// tightens them to 625 and 413.
QPoint clampDraggedObject(QPoint p, QSize w, QRect visible) {
    if (p.y() < 2) p.setY(2);
    if (p.x() < 0) p.setX(0);
    int right = w.width() - DragRightMargin;
    int bottom = w.height() - DragBottomMargin;
    if (visible.isValid()) {
        right = std::min(right, visible.right() + 1 - ObjectWidth);
        bottom = std::min(bottom, visible.bottom() + 1 - ObjectHeight);
    }
    if (p.x() > right) p.setX(right);
    if (p.y() > bottom) p.setY(bottom);
    return p;
}

QPoint placeForNewObject(const QList<QRect>& taken, QSize area) {
    const QSize size(ObjectWidth, ObjectHeight);
    // The grid steps 83 across and 95 down from (7,78). In an area 200 wide only x = 7 and x = 90
    // fit, since 173 + 75 passes 200.
    for (int y = InitialObjectPlace.y(); y + ObjectHeight <= area.height(); y += ObjectHeight + NewObjectGap)
        for (int x = InitialObjectPlace.x(); x + ObjectWidth <= area.width();
             x += ObjectWidth + NewObjectGap) {
            const QRect candidate(QPoint(x, y), size);
            if (std::none_of(taken.begin(), taken.end(),
                             [&](const QRect& r) { return r.intersects(candidate); }))
                return candidate.topLeft();
        }
    return InitialObjectPlace;
}

QSize roomExtent(const QList<QRect>& contents) {
    QSize extent(0, 0);
    for (const QRect& r : contents)
        extent = extent.expandedTo(QSize(r.right() + 1 + RoomMargin, r.bottom() + 1 + RoomMargin));
    return extent;
}

QPoint clampRoomPicture(QPoint p) {
    if (p.y() < 2) p.setY(2);
    if (p.x() < 0) p.setX(0);
    return p;
}

} // namespace FloorPlanRules
