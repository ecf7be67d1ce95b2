/*
 * Reads and writes single credential keys in an INI file beside the general settings store, under
 * the sale window's group. Each call opens the file anew through QSettings, so nothing is kept
 * between calls.
 */
#include "TseCredentials.h"
#include "WindowSettings.h"
#include <QFileInfo>
#include <QSettings>

namespace {
const QString kGroup = QStringLiteral("Tfrm_barverkauf_g/");

QString defaultFor(const QString& key) {
    if (key == QLatin1String("ed_pin.Text")) return QStringLiteral("12345");
    if (key == QLatin1String("ed_puk.Text")) return QStringLiteral("123456");
    if (key == QLatin1String("ed_zeitpin.Text")) return QStringLiteral("12345");
    if (key == QLatin1String("ed_passwort.Text")) return QStringLiteral("ZanqVelmoraTSE01");
    return {};
}
} // namespace

QString TseCredentials::path() {
    return QFileInfo(WindowSettings::storePath()).absolutePath() +
           QStringLiteral("/ZanqVelmora-credentials.ini");
}

QString TseCredentials::value(const QString& key) {
    QSettings file(path(), QSettings::IniFormat);
    // A key missing from the file yields defaultFor(key). A key with no default and nothing stored
    // yields an empty string.
    return file.value(kGroup + key, defaultFor(key)).toString();
}

void TseCredentials::setValue(const QString& key, const QString& value) {
    const QString p = path();
    // Owner-only before anything is written into it; the rewrite keeps the mode.
    WindowSettings::makeOwnerOnly(p);
    {
        // sync() writes the value to disk before the scoped QSettings object is destroyed.
        QSettings file(p, QSettings::IniFormat);
        file.setValue(kGroup + key, value);
        file.sync();
    }
}
