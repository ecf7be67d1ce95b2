#pragma once
#include <QImage>
#include <QString>

// The handwritten note for kitchen or bar: a picture saved as a bitmap in GastroFaxe and named after
// the position it belongs to.
namespace KitchenNote {

// table, "_", Position_X, "_", ten digits, "_", "Fax.bmp".
QString fileName(int table, int positionX, const QString& digits);
// The folder of the notes: GastroFaxe below the program folder, with a trailing '/'.
QString folder();
// The picture of a position's note when its file exists; a null image otherwise.
QImage load(const QString& bilddatei);
// Saves the picture as a bitmap under a new name for the position and returns the name. Writes to a
// temporary file first, so a note is either complete or absent. Throws ETestException when the
// folder cannot be written.
QString save(const QImage& picture, int table, int positionX);

} // namespace KitchenNote
