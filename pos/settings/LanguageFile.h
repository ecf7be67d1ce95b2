#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// One INI language file as read from disk: sections of key=value lines. Section and key names are
// matched without regard to case, as Windows INI files are. Lines that are not "key=value" or
// "[section]" are ignored. A value written in double quotes keeps its leading and trailing blanks.
class LanguageFile {
public:
    // A missing or unreadable file gives an empty result (isLoaded() false).
    static LanguageFile read(const QString& path);
    // Bytes as stored: UTF-8 (with or without BOM), otherwise Windows-1252.
    static LanguageFile parse(const QByteArray& bytes);
    // The file's text: valid UTF-8 is taken as such, anything else is decoded as Windows-1252.
    static QString decode(const QByteArray& bytes);

    bool isLoaded() const { return m_loaded; }
    bool hasSection(const QString& section) const;
    // Names of all sections, in lower case.
    QStringList sectionNames() const;
    // key=value lines of a section in file order (a key written twice: the last value counts).
    QList<QPair<QString, QString>> entries(const QString& section) const;
    std::optional<QString> value(const QString& section, const QString& key) const;
    // A list property stored in the section "<section>.<key>" as Count and Item0, Item1, …;
    // nothing when that section or its Count is missing. Missing items read as empty lines.
    std::optional<QStringList> lines(const QString& section, const QString& key) const;

private:
    struct Section {
        QList<QPair<QString, QString>> entries;
        QHash<QString, qsizetype> index; // lower-case key → position in entries
    };
    void add(const QString& section, const QString& key, const QString& value, bool append);

    bool m_loaded = false;
    QHash<QString, Section> m_sections; // lower-case section name
    QString m_lastSection, m_lastKey;

    friend int languageFileHandler(void*, const char*, const char*, const char*);
};
