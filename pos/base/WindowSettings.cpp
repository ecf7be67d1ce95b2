#include "WindowSettings.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
std::unique_ptr<IniStore> g_store;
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

IniStore& WindowSettings::store()
{
    if (!g_store) {
        makeOwnerOnly(storePath());
        g_store = std::make_unique<IniStore>(storePath());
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
    const QString path = m_group + '/' + key;
    const IniStore& file = store();
    if (!file.contains(path)) return def;
    // A list is read as QSettings writes it ("a, b, c"); any other value written by hand in a form
    // of its own ("10,7", "Danke; bis bald", a path with '\\') is the text exactly as written.
    const bool asList = def.typeId() == QMetaType::QStringList;
    const QVariant v = (asList || file.isCanonical(path)) ? file.decoded(path) : QVariant(file.raw(path));
    if (!v.isValid()) return def;
    // INI files keep everything as text; give the caller the type of the default.
    if (def.isValid() && def.typeId() != v.typeId()) {
        if (asList) {
            if (v.typeId() == QMetaType::QStringList) return v;
            if (v.typeId() == QMetaType::QVariantList) return v.toStringList();
            return v.toString().isEmpty() ? QStringList() : QStringList{v.toString()};
        }
        if (def.typeId() == QMetaType::QString && v.typeId() == QMetaType::QStringList) return file.raw(path);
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
    // Setting what the key already says leaves its line as it is, written by hand or not.
    if (isStored(key) && this->value(key) == value) return;
    store().setValue(m_group + '/' + key, value);
}

bool WindowSettings::isStored(const QString& key) const { return store().contains(m_group + '/' + key); }

QByteArray WindowSettings::placement() const { return store().decoded(m_group + "/placement").toByteArray(); }

void WindowSettings::setPlacement(const QByteArray& geometry) { store().setValue(m_group + "/placement", geometry); }
