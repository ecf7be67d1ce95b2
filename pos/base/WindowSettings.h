#pragma once
#include "IniStore.h"
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

// One stored key of a window: component.property and its design default.
struct SettingKey {
    QString key;
    QVariant defaultValue;
};

// The stored settings of one window: a group in the user's settings file, keys of the form
// component.property. A key with no stored value reads as its default. A value written into the file
// by hand is read as the text it is ("10,7" stays "10,7", not a list) and its line is never rewritten
// unless the till sets the key to another value.
class WindowSettings {
public:
    WindowSettings(QString group, std::vector<SettingKey> keys);

    const QString& group() const { return m_group; }
    const std::vector<SettingKey>& keys() const { return m_keys; }

    QVariant value(const QString& key) const;
    QString text(const QString& key) const { return value(key).toString(); }
    bool checked(const QString& key) const { return value(key).toBool(); }
    int number(const QString& key) const { return value(key).toInt(); }
    QStringList lines(const QString& key) const { return value(key).toStringList(); }
    void setValue(const QString& key, const QVariant& value);
    bool isStored(const QString& key) const;
    QVariant defaultValue(const QString& key) const;

    // Window placement (left, top, width, height, maximised) stored with the keys.
    QByteArray placement() const;
    void setPlacement(const QByteArray& geometry);

    // The per-user settings file: ZANQVELMORA_SETTINGS, else <config>/ZanqVelmora/ZanqVelmora.ini.
    // It holds the PIN hashes, so only its owner may read it (mode 0600).
    static QString storePath();
    // Creates path (and its folder) readable and writable by its owner only, or narrows an existing
    // file to that. Files written over it keep the mode.
    static void makeOwnerOnly(const QString& path);
    static IniStore& store();
    // Drops the cached store (tests, or after the file was replaced).
    static void reload();

private:
    QString m_group;
    std::vector<SettingKey> m_keys;
};
