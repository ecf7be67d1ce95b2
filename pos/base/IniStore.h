#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

// A settings file in INI form that both the till and people write. Saving changes only the lines of
// the keys the till set to a new value; every other line stays byte for byte as it was (comments,
// order, blanks and values written by hand), also when the file was edited while the till ran.
//
// Values the till writes are encoded as QSettings writes its INI files, so older releases and
// other tools read them alike. Reading offers both forms of a line: decoded() as QSettings reads it
// (quotes, escapes, "a, b" as a list) and raw() as written; isCanonical() tells whether the line is
// in the form QSettings itself would have written, that is whether decoding it loses nothing.
// Keys are "group/key"; a key outside any group is not addressed.
class IniStore : public QObject {
public:
    explicit IniStore(QString path);
    ~IniStore() override; // writes what is pending

    const QString& path() const { return m_path; }

    bool contains(const QString& key) const;
    // The value as QSettings reads it; invalid when the key is not stored (or stored as @Invalid()).
    QVariant decoded(const QString& key) const;
    // The text after '=' as written, blanks around it dropped. Empty when not stored.
    QString raw(const QString& key) const;
    // Whether the stored text is exactly what writing decoded() would write (a value set by the till
    // is). A value written by hand in another form ("10,7", "Danke; bis bald", "C:\Bilder") is not.
    bool isCanonical(const QString& key) const;

    // Sets key; written at the next sync (which the event loop runs soon after, when there is one).
    void setValue(const QString& key, const QVariant& value);
    // Writes the pending values into the file as it is on disk now, atomically, readable and
    // writable by its owner only. False when the file could not be written; the values stay pending.
    bool sync();

    // The INI text QSettings writes for a value, and its reading of such a text.
    static QByteArray encode(const QVariant& value);
    static QVariant decode(const QByteArray& text);

private:
    struct Line {
        QByteArray text;   // the line without its end
        QByteArray ending; // "\n", "\r\n" or empty for the last line
        QString group;     // the section the line belongs to
        QString key;       // empty when the line holds no key
        QByteArray value;  // the text after '=', trimmed
    };
    void load();
    static QList<Line> parse(const QByteArray& content);
    const Line* find(const QString& key) const;
    void scheduleSync();

    QString m_path;
    QList<Line> m_lines;
    QList<QPair<QString, QVariant>> m_pending; // in the order they were set
    bool m_syncScheduled = false;
};
