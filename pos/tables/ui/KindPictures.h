#pragma once
#include <QPixmap>
#include <QString>

// The seven kind pictures of floor-plan objects (Bild 1–7: table, bar stool, room, person, bin,
// advertising, staff), drawn as SVG and bundled as resources.
namespace KindPictures {
inline constexpr int Count = 7;
// Resource path of picture bild; empty outside 1–7.
QString resource(int bild);
// The picture rendered at the object's picture size (65 × 53) for the given pixel ratio; rendered
// once per ratio and shared by all objects. Null outside 1–7.
QPixmap picture(int bild, qreal devicePixelRatio = 1.0);
} // namespace KindPictures
