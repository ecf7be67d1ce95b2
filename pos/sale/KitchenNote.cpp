/*
 * Saves handwritten kitchen or bar notes as BMP files in the GastroFaxe folder and reads them
 * back. save() writes the file under a fresh name and returns that name. load() later takes the
 * same bare name and adds the folder.
 */
#include "KitchenNote.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "ProgramFolder.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace KitchenNote {

QString fileName(int table, int positionX, const QString& digits) {
    return QStringLiteral("%1_%2_%3_Fax.bmp").arg(table).arg(positionX).arg(digits);
}

QString folder() {
    return ProgramFolder::file(QStringLiteral("GastroFaxe/"));
}

QImage load(const QString& bilddatei) {
    const QString name = bilddatei.trimmed();
    if (name.isEmpty()) return {};
    const QString file = folder() + name;
    // A name whose file is gone yields a null image, the same as an empty name.
    if (!QFileInfo(file).isFile()) return {};
    return QImage(file);
}

QString save(const QImage& picture, int table, int positionX) {
    const QString name = fileName(table, positionX, RandomDigits());
    const QString path = folder() + name;
    // The folder must exist before QSaveFile opens its temporary file in it.
    QDir().mkpath(folder());
    QSaveFile file(path);
    // Any of the three failing throws, and an uncommitted QSaveFile leaves no file behind.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "BMP") || !file.commit())
        throw ETestException(QStringLiteral("Hinweis konnte nicht gespeichert werden: ") + path +
                             QStringLiteral(" (") + file.errorString() + QLatin1Char(')'));
    return name;
}

} // namespace KitchenNote
