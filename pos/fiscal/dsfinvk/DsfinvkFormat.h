#pragma once
#include <QString>
#include <QStringList>

// Field and number texts of the DSFinV-K files. Pure: no database, no files.
namespace Dsfinvk {

// "0.00;-0.00" with a point.
QString Amount(double x);
// "0.00000;-0.00000" with a point.
QString Amount5(double x);
// Rounded to cents, then "0.000;-0.000" with a point.
QString Quantity3(double x);

// A text as the auditor's import reads it back: characters Windows-1252 cannot hold become "?",
// and a text holding ";", '"', CR or LF is enclosed in double quotes with inner quotes doubled.
QString TextField(const QString& text);

// One data row: fields joined by ";", never a separator after the last.
class Row {
public:
    explicit Row(QString& out) : m_out(out) {}
    // A text field (encapsulated when it needs it).
    Row& text(const QString& value) { return raw(TextField(value)); }
    // A field whose text can hold no separator, quote or line break (numbers, fixed words).
    Row& raw(const QString& value);
    Row& empty(int count = 1);
    int fields() const { return m_fields; }

private:
    QString& m_out;
    int m_fields = 0;
};

// A ";"-separated text (a closing's location text, a receipt's QR text) cut into items: at every ";"
// and at the last character the collected text becomes the next item, so a trailing ";" adds no
// item and ";;" gives an empty one; one empty item is appended at the end.
class Items {
public:
    explicit Items(const QString& text);
    int count() const { return int(m_items.size()); }
    // Item i, trimmed. Raises ETestException naming the text when there is no item i.
    QString at(int i) const;

private:
    QString m_text;
    QStringList m_items;
};

} // namespace Dsfinvk
