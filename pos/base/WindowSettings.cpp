#include "WindowSettings.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
std::unique_ptr<QSettings> g_store;

// The text after "key=" in section [group] of an INI file, as written (blanks around it dropped).
QString rawIniValue(const QString& path, const QString& group, const QString& key) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString section = QLatin1Char('[') + group + QLatin1Char(']');
    bool inGroup = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == section;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == key) return line.mid(eq + 1).trimmed();
    }
    return {};
}
} // namespace

WindowSettings::WindowSettings(QString group, std::vector<SettingKey> keys)
    : m_group(std::move(group)), m_keys(std::move(keys))
{
}

QString WindowSettings::storePath()
{
    const QString env = qEnvironmentVariable("ZANQVELMORA_SETTINGS");
    if (!env.isEmpty()) return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ZanqVelmora/ZanqVelmora.ini");
}

void WindowSettings::makeOwnerOnly(const QString& path) {
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.exists()) {
        // Created with its final mode: there is no moment in which others could open it.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) f.close();
        return;
    }
    if ((f.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        f.setPermissions(ownerOnly);
}

QSettings& WindowSettings::store()
{
    if (!g_store) {
        makeOwnerOnly(storePath());
        g_store = std::make_unique<QSettings>(storePath(), QSettings::IniFormat);
    }
    return *g_store;
}

void WindowSettings::reload() { g_store.reset(); }

QVariant WindowSettings::defaultValue(const QString& key) const
{
    for (const auto& k : m_keys)
        if (k.key == key) return k.defaultValue;
    return {};
}

QVariant WindowSettings::value(const QString& key) const
{
    const QVariant def = defaultValue(key);
    const QVariant v = store().value(m_group + '/' + key);
    if (!v.isValid()) return def;
    // INI files keep everything as text; give the caller the type of the default.
    if (def.isValid() && def.typeId() != v.typeId()) {
        if (def.typeId() == QMetaType::QStringList) {
            if (v.typeId() == QMetaType::QStringList) return v;
            return v.toString().isEmpty() ? QStringList() : QStringList{v.toString()};
        }
        if (def.typeId() == QMetaType::QString && v.typeId() == QMetaType::QStringList) {
            // A hand-written INI value with an unquoted comma reads as a list; the text meant is
            // the line exactly as written ("10,7", "Müller,Wien", "Hauptstraße 1,  Top 3").
            return rawIniValue(storePath(), m_group, key);
        }
        if (def.typeId() == QMetaType::Bool) {
            const QString s = v.toString().trimmed().toLower();
            return s == QLatin1String("true") || s == QLatin1String("1");
        }
        QVariant c = v;
        if (c.convert(def.metaType())) return c;
        return def;
    }
    return v;
}

void WindowSettings::setValue(const QString& key, const QVariant& value)
{
    store().setValue(m_group + '/' + key, value);
}

bool WindowSettings::isStored(const QString& key) const { return store().contains(m_group + '/' + key); }

QByteArray WindowSettings::placement() const { return store().value(m_group + "/placement").toByteArray(); }

void WindowSettings::setPlacement(const QByteArray& geometry) { store().setValue(m_group + "/placement", geometry); }
