#include "WindowSettings.h"
#include <QStandardPaths>
#include <algorithm>

namespace {
std::unique_ptr<QSettings> g_store;
}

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

QSettings& WindowSettings::store()
{
    if (!g_store) g_store = std::make_unique<QSettings>(storePath(), QSettings::IniFormat);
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
            // the whole line ("10,7", "Hauptstraße 1, Top 3").
            const QStringList parts = v.toStringList();
            const bool numeric = std::all_of(parts.begin(), parts.end(), [](const QString& p) {
                return !p.isEmpty() && std::all_of(p.begin(), p.end(), [](QChar c) { return c.isDigit(); });
            });
            return parts.join(numeric ? QStringLiteral(",") : QStringLiteral(", "));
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
