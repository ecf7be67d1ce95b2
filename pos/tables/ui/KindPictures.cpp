/*
 * Maps a picture number from 1 to Count to its bundled SVG resource and renders it into a
 * transparent 65 × 53 pixmap. A static cache keeps one pixmap per picture and pixel ratio, so
 * repeated requests return the stored pixmap.
 */
#include "KindPictures.h"
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace KindPictures {

QString resource(int bild) {
    // Picture bild uses entry bild - 1, so picture 1 is the first name.
    static const char* const names[Count] = {"tisch",  "barhocker", "zimmer",  "person",
                                             "abfall", "werbung",   "personal"};
    if (bild < 1 || bild > Count) return {};
    return QStringLiteral(":/tables/pictures/%1.svg").arg(QLatin1String(names[bild - 1]));
}

QPixmap picture(int bild, qreal devicePixelRatio) {
    if (bild < 1 || bild > Count) return {};
    if (devicePixelRatio <= 0) devicePixelRatio = 1.0;
    static QHash<QPair<int, int>, QPixmap> cache;
    // The ratio is keyed in hundredths: 1.5 becomes 150, so ratios that agree to two decimals
    // share one entry.
    const QPair<int, int> key{bild, qRound(devicePixelRatio * 100)};
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;

    // The size is scaled to device pixels (1.5 gives 98 × 80); setDevicePixelRatio below brings
    // the logical size back to 65 × 53.
    QPixmap pm(QSize(65, 53) * devicePixelRatio);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(resource(bild));
    // An unreadable resource still yields a transparent pixmap of full size, and that pixmap is
    // cached too.
    if (renderer.isValid()) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pm);
    return pm;
}

} // namespace KindPictures
