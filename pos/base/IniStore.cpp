/*
 * Reads and writes a settings file in QSettings' INI form while keeping the file's own lines as
 * they were. The constructor parses the file into Line records holding text, ending, group, key
 * and raw value. Reads look first at m_pending, the values set but not yet written, then at the
 * parsed lines from the bottom up. setValue records a pending value and queues one sync. sync
 * rereads the file, patches or adds only the pending keys, writes the whole file owner-only
 * through QSaveFile, then clears m_pending.
 */
#include "IniStore.h"
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSaveFile>
#include <QSize>
#include <QStringDecoder>

// The encoding follows QSettings' INI format (Qt 6): variantToString, iniEscapedString and
// iniEscapedStringList for writing, iniUnescapedStringList, stringListToVariantList and
// stringToVariant for reading. Files written here are files QSettings writes.
namespace {
bool isHexDigit(uint ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}
// A character outside the digits gives -1, which is how the escape readers below find where a
// numeric escape ends.
int fromHex(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}
int fromOct(char ch) { return (ch >= '0' && ch <= '7') ? ch - '0' : -1; }

// Serialises with a fixed QDataStream version so stringToVariant can read the bytes back with the
// same one: Qt_5_6 for @DateTime, Qt_4_0 for @Variant.
QByteArray streamed(const QVariant& v, QDataStream::Version version) {
    QByteArray a;
    QDataStream s(&a, QIODevice::WriteOnly);
    s.setVersion(version);
    s << v;
    return a;
}

// Numbers and bools are written with toString, so an Int 42 is written "42" and comes back from
// decode as the QString "42". A string holding a NUL is wrapped in @String(...). A string starting
// with '@' gets a second one, so "@x" is written "@@x" and is not read back as one of the @ forms.
QString variantToString(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        // Bytes become characters one for one through Latin-1. escapedString then sees this prefix
        // and writes characters of 0x7F and above as \x escapes instead of UTF-8, so each byte
        // comes back unchanged.
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(v.toByteArray()) + QLatin1Char(')');
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString result = v.toString();
        if (result.contains(QChar::Null))
            result = QStringLiteral("@String(") + result + QLatin1Char(')');
        else if (result.startsWith(QLatin1Char('@')))
            result.prepend(QLatin1Char('@'));
        return result;
    }
    case QMetaType::QRect: {
        const QRect r = v.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
        const QSize s = v.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = v.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    case QMetaType::QDateTime:
        return QStringLiteral("@DateTime(") + QString::fromLatin1(streamed(v, QDataStream::Qt_5_6)) +
               QLatin1Char(')');
    default:
        return QStringLiteral("@Variant(") + QString::fromLatin1(streamed(v, QDataStream::Qt_4_0)) +
               QLatin1Char(')');
    }
}

// Appends str to result as escaped bytes. The output is quoted when it holds ';', ',' or '=', or
// when it begins or ends with a space. Without the quotes the reader would split a list at the
// comma or chop the blanks.
void escapedString(const QString& str, QByteArray& result) {
    bool needsQuotes = false;
    // After a \0 or \x escape, a following hex digit is escaped too, because the reader keeps
    // taking digits. The bytes 0x01 then 'a' are written "\x1\x61", whereas "\x1a" would read back
    // as the single character 0x1a. The flag stays set across escaped digits, so each digit of a
    // run is escaped.
    bool escapeNextIfDigit = false;
    const bool useCodec = !(str.startsWith(QLatin1String("@ByteArray(")) ||
                            str.startsWith(QLatin1String("@Variant(")) ||
                            str.startsWith(QLatin1String("@DateTime(")));
    const qsizetype startPos = result.size();
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    for (const QChar qch : str) {
        const uint ch = qch.unicode();
        if (ch == ';' || ch == ',' || ch == '=') needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(ch)) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            result += "\\a";
            break;
        case '\b':
            result += "\\b";
            break;
        case '\f':
            result += "\\f";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\v':
            result += "\\v";
            break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            // Other control characters become \x escapes. Characters from 0x7F up are UTF-8
            // encoded, or written as \x escapes after one of the three binary prefixes.
            if (ch <= 0x1F || (ch >= 0x7F && !useCodec)) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else if (useCodec) {
                result += QByteArray(toUtf8(QStringView(&qch, 1)));
            } else {
                result += char(ch);
            }
        }
    }
    // Only the bytes appended from startPos are checked, so an empty value is never quoted and
    // earlier list items in result are not considered.
    if (needsQuotes || (startPos < result.size() &&
                        (result.at(startPos) == ' ' || result.at(result.size() - 1) == ' '))) {
        result.insert(startPos, '"');
        result += '"';
    }
}

// Removes trailing spaces and tabs but never a character before index limit. The reader raises the
// limit after each escape, so "a\t  " keeps its escaped tab and loses only the two spaces.
void chopTrailingSpaces(QString& str, qsizetype limit) {
    qsizetype n = str.size() - 1;
    while (n >= limit && (str.at(n) == QLatin1Char(' ') || str.at(n) == QLatin1Char('\t')))
        str.truncate(n--);
}

// QSettings' reading of a value: true when it is a list (in list), else the text (in text).
bool unescapedStringList(const QByteArray& str, QString& text, QStringList& list) {
    // The escape letters and what they stand for. A backslash before any other character that is
    // not 'x', an octal digit or a line break is dropped together with that character.
    static const char escapeCodes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                          {'r', '\r'}, {'t', '\t'}, {'v', '\v'},  {'"', '"'},
                                          {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    bool isStringList = false;
    bool inQuotedString = false;
    bool currentValueIsQuoted = false;
    char16_t escapeVal = 0;
    qsizetype i = 0;
    qsizetype chopLimit = 0;
    char ch = 0;
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    // SkipSpaces drops the blanks at the start of an item. Normal reads text, quotes, escapes and
    // commas. HexEscape and OctEscape collect the digits of a numeric escape. End stops the loop.
    enum State { SkipSpaces, Normal, HexEscape, OctEscape, End } state = SkipSpaces;
    while (state != End) {
        switch (state) {
        case SkipSpaces:
            while (i < str.size() && ((ch = str.at(i)) == ' ' || ch == '\t'))
                ++i;
            state = Normal;
            break;
        case Normal: {
            // chopLimit starts at the current text length and moves up after each escape, so
            // trailing-blank chopping never removes escaped or earlier characters.
            chopLimit = text.size();
            State next = End;
            bool done = false;
            while (!done && i < str.size()) {
                switch (str.at(i)) {
                case '\\': {
                    ++i;
                    if (i >= str.size()) {
                        done = true;
                        next = End;
                        break;
                    }
                    ch = str.at(i++);
                    bool known = false;
                    for (const auto& code : escapeCodes)
                        if (ch == code[0]) {
                            text += QLatin1Char(code[1]);
                            known = true;
                            break;
                        }
                    if (known) {
                        chopLimit = text.size();
                        break;
                    }
                    if (ch == 'x') {
                        escapeVal = 0;
                        if (i >= str.size()) {
                            done = true;
                            next = End;
                            break;
                        }
                        if (isHexDigit(uchar(str.at(i)))) {
                            done = true;
                            next = HexEscape;
                            break;
                        }
                    } else if (const int o = fromOct(ch); o != -1) {
                        escapeVal = char16_t(o);
                        done = true;
                        next = OctEscape;
                        break;
                    } else if (ch == '\n' || ch == '\r') {
                        if (i < str.size()) {
                            const char ch2 = str.at(i);
                            if ((ch2 == '\n' || ch2 == '\r') && ch2 != ch) ++i;
                        }
                    }
                    chopLimit = text.size();
                    break;
                }
                case '"':
                    ++i;
                    currentValueIsQuoted = true;
                    // A quote toggles quoting and marks the item as quoted, so its trailing blanks
                    // are kept. After the closing quote, SkipSpaces drops the blanks that follow,
                    // so "\"a\"  b" reads as "ab".
                    inQuotedString = !inQuotedString;
                    if (!inQuotedString) {
                        done = true;
                        next = SkipSpaces;
                    }
                    break;
                case ',':
                    // An unquoted comma ends an item. The first comma switches to list mode and
                    // clears list, so "a, b" gives ["a", "b"], while "\"a, b\"" stays the one
                    // string "a, b".
                    if (!inQuotedString) {
                        if (!currentValueIsQuoted) chopTrailingSpaces(text, chopLimit);
                        if (!isStringList) {
                            isStringList = true;
                            list.clear();
                        }
                        list.append(text);
                        text.clear();
                        currentValueIsQuoted = false;
                        ++i;
                        done = true;
                        next = SkipSpaces;
                        break;
                    }
                    Q_FALLTHROUGH();
                default: {
                    // Inside quotes a comma falls through to here and is kept as text, which is
                    // why j starts one past i. Each plain run is decoded from UTF-8 as a whole, so
                    // multi-byte characters are never split.
                    qsizetype j = i + 1;
                    while (j < str.size()) {
                        ch = str.at(j);
                        if (ch == '\\' || ch == '"' || ch == ',') break;
                        ++j;
                    }
                    text += QString(fromUtf8(QByteArrayView(str).sliced(i, j - i)));
                    i = j;
                }
                }
            }
            // When the input ends in plain text, an unquoted item's trailing blanks are chopped
            // here. An item ended by a comma was already chopped above.
            if (!done && !currentValueIsQuoted) chopTrailingSpaces(text, chopLimit);
            state = next;
            break;
        }
        case HexEscape:
            if (i >= str.size()) {
                text += QChar(escapeVal);
                state = End;
            } else if (const int h = fromHex(str.at(i)); h != -1) {
                // Digits accumulate with no length limit and only the low 16 bits stay: "\x12345"
                // gives 0x2345. The first non-hex character ends the escape and is read again in
                // Normal, so "\x41g" gives "Ag".
                escapeVal = char16_t((escapeVal << 4) + h);
                ++i;
            } else {
                text += QChar(escapeVal);
                state = Normal;
            }
            break;
        case OctEscape:
            if (i >= str.size()) {
                text += QChar(escapeVal);
                state = End;
            } else if (const int o = fromOct(str.at(i)); o != -1) {
                // The first octal digit was taken in Normal: "\101" gives 1, then 8, then 65, the
                // character 'A'.
                escapeVal = char16_t((escapeVal << 3) + o);
                ++i;
            } else {
                text += QChar(escapeVal);
                state = Normal;
            }
            break;
        case End:
            break;
        }
    }
    // The item still being read at the end becomes the last list entry, so "a," gives ["a", ""].
    if (isStringList) list.append(text);
    return isStringList;
}

// Reads the space-separated integers of an @Rect, @Size or @Point form, from position from up to
// the closing bracket. A part that is not a number counts as 0. For "@Size(640 480)" from 6 the
// result is [640, 480].
QList<int> intArgs(const QString& s, qsizetype from) {
    QList<int> out;
    const QStringList parts = s.mid(from).chopped(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& p : parts)
        out << p.toInt();
    return out;
}

// Reverses variantToString for one item. The @ forms are recognised only with a closing ')', and
// @Rect, @Size and @Point need exactly 4, 2 and 2 numbers. A form that does not match comes back
// as the string itself. "@@x" loses one '@'.
QVariant stringToVariant(const QString& s) {
    if (s.startsWith(QLatin1Char('@'))) {
        if (s.endsWith(QLatin1Char(')'))) {
            if (s.startsWith(QLatin1String("@ByteArray(")))
                return QVariant(s.mid(11).chopped(1).toLatin1());
            if (s.startsWith(QLatin1String("@String("))) return QVariant(s.mid(8).chopped(1));
            const bool dateTime = s.startsWith(QLatin1String("@DateTime("));
            if (dateTime || s.startsWith(QLatin1String("@Variant("))) {
                QByteArray a = s.mid(dateTime ? 10 : 9).toLatin1();
                QDataStream stream(&a, QIODevice::ReadOnly);
                stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
                QVariant result;
                stream >> result;
                return result;
            }
            if (s.startsWith(QLatin1String("@Rect("))) {
                const QList<int> a = intArgs(s, 6);
                if (a.size() == 4) return QVariant(QRect(a[0], a[1], a[2], a[3]));
            } else if (s.startsWith(QLatin1String("@Size("))) {
                const QList<int> a = intArgs(s, 6);
                if (a.size() == 2) return QVariant(QSize(a[0], a[1]));
            } else if (s.startsWith(QLatin1String("@Point("))) {
                const QList<int> a = intArgs(s, 7);
                if (a.size() == 2) return QVariant(QPoint(a[0], a[1]));
            } else if (s == QLatin1String("@Invalid()")) {
                return QVariant();
            }
        }
        if (s.startsWith(QLatin1String("@@"))) return QVariant(s.mid(1));
    }
    return QVariant(s);
}

// Items stay strings unless one begins with a single '@' (a lone "@" included). Then every item of
// the original list is decoded with stringToVariant and a QVariantList is returned. Otherwise a
// leading "@@" is reduced to "@".
QVariant stringListToVariant(const QStringList& l) {
    QStringList out = l;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QString& str = out.at(i);
        if (str.startsWith(QLatin1Char('@'))) {
            if (str.size() < 2 || str.at(1) != QLatin1Char('@')) {
                QVariantList variants;
                for (const QString& s : l)
                    variants.append(stringToVariant(s));
                return variants;
            }
            out[i].remove(0, 1);
        }
    }
    return out;
}

// Only spaces and tabs are trimmed, as the INI lines are read. Other whitespace is kept.
QByteArray trimmedBlanks(const QByteArray& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && (text.at(from) == ' ' || text.at(from) == '\t'))
        ++from;
    while (to > from && (text.at(to - 1) == ' ' || text.at(to - 1) == '\t'))
        --to;
    return text.mid(from, to - from);
}

// Only the first '/' separates the group from the name: "A/B/C" is group "A", name "B/C". A key
// without '/' has group "", the lines before any section header.
QPair<QString, QString> splitKey(const QString& key) {
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0) return {QString(), key};
    return {key.left(slash), key.mid(slash + 1)};
}
} // namespace

// A QStringList, or a QVariantList of other than one item, is written as escaped items joined by
// ", ". An empty list is written "@Invalid()". A one-item QVariantList goes through
// variantToString whole, as @Variant, since a lone item with no comma would read back as a single
// value.
QByteArray IniStore::encode(const QVariant& value) {
    QByteArray out;
    const int type = value.metaType().id();
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        if (items.isEmpty()) return QByteArrayLiteral("@Invalid()");
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i != 0) out += ", ";
            escapedString(variantToString(items.at(i)), out);
        }
        return out;
    }
    escapedString(variantToString(value), out);
    return out;
}

// "a, b" decodes to a QStringList of two items, and "\"a, b\"" to a QString.
QVariant IniStore::decode(const QByteArray& text) {
    QString string;
    QStringList list;
    if (unescapedStringList(text, string, list)) return stringListToVariant(list);
    return stringToVariant(string);
}

// The file is read once here. Later reads see it as of this load or the last sync.
IniStore::IniStore(QString path) : m_path(std::move(path)) { load(); }

// setValue only schedules the write, so values set but not yet written are written here.
IniStore::~IniStore() {
    if (!m_pending.isEmpty()) sync();
}

// Each line keeps its text and its ending ("\r\n", "\r", "\n", or empty on a last line without
// one), so sync writes unchanged lines back byte for byte. Every line, including headers, comments
// and blanks, carries the group of the last header above it.
QList<IniStore::Line> IniStore::parse(const QByteArray& content) {
    QList<Line> lines;
    QString group;
    qsizetype pos = 0;
    while (pos < content.size()) {
        Line line;
        qsizetype end = pos;
        while (end < content.size() && content.at(end) != '\n' && content.at(end) != '\r')
            ++end;
        line.text = content.mid(pos, end - pos);
        if (end < content.size()) {
            // "\r\n" is one ending, but "\n\r" is two, with an empty line between them.
            const bool crlf = content.at(end) == '\r' && end + 1 < content.size() && content.at(end + 1) == '\n';
            line.ending = content.mid(end, crlf ? 2 : 1);
        }
        pos = end + line.ending.size();

        QByteArray t = trimmedBlanks(line.text);
        // Three marker bytes at the very start of the file are skipped before the first line is
        // read.
        if (lines.isEmpty() && t.startsWith("\xEF\xBB\xBF")) t = trimmedBlanks(t.mid(3));
        if (t.startsWith('[')) {
            const qsizetype close = t.indexOf(']');
            // "[]" gives group "". A '[' with no ']' leaves the group as it was.
            if (close > 0) group = QString::fromUtf8(t.mid(1, close - 1)).trimmed();
        } else if (!t.isEmpty() && !t.startsWith(';')) {
            const qsizetype eq = t.indexOf('=');
            // A line with no '=', or with '=' first, has no key and is kept as text only, as are
            // lines starting with ';'.
            if (eq > 0) {
                line.key = QString::fromUtf8(trimmedBlanks(t.left(eq)));
                line.value = trimmedBlanks(t.mid(eq + 1));
            }
        }
        line.group = group;
        lines.append(line);
    }
    return lines;
}

void IniStore::load() {
    QFile f(m_path);
    m_lines = f.open(QIODevice::ReadOnly) ? parse(f.readAll()) : QList<Line>();
}

// Searches from the end, so a key repeated in its group resolves to its last line. sync picks the
// same line to change.
const IniStore::Line* IniStore::find(const QString& key) const {
    const auto [group, name] = splitKey(key);
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i)
        if (!m_lines[i].key.isEmpty() && m_lines[i].key == name && m_lines[i].group == group) return &m_lines[i];
    return nullptr;
}

bool IniStore::contains(const QString& key) const {
    for (const auto& p : m_pending)
        if (p.first == key) return true;
    return find(key) != nullptr;
}

// A pending value comes back exactly as set. After it is written, it reads back as decode gives
// it, so an Int set here becomes the QString "42" once it is in the file.
QVariant IniStore::decoded(const QString& key) const {
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i)
        if (m_pending[i].first == key) return m_pending[i].second;
    const Line* line = find(key);
    return line ? decode(line->value) : QVariant();
}

// For a pending value, this is the text sync will write after '='.
QString IniStore::raw(const QString& key) const {
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i)
        if (m_pending[i].first == key) return QString::fromUtf8(encode(m_pending[i].second));
    const Line* line = find(key);
    return line ? QString::fromUtf8(line->value) : QString();
}

// True when the file's text for the key is exactly what encode would write for its value. "a"
// qualifies, but "\"a\"" does not, since it decodes to a and encodes back as a. Missing and
// pending keys count as true.
bool IniStore::isCanonical(const QString& key) const {
    for (const auto& p : m_pending)
        if (p.first == key) return true;
    const Line* line = find(key);
    return !line || encode(decode(line->value)) == line->value;
}

// Each key has one pending entry. Setting a key again replaces its value in place and keeps the
// order in which keys were first set, which is the order sync adds new lines.
void IniStore::setValue(const QString& key, const QVariant& value) {
    for (auto& p : m_pending)
        if (p.first == key) {
            p.second = value;
            scheduleSync();
            return;
        }
    m_pending.append({key, value});
    scheduleSync();
}

// Writes are batched: the first setValue after a write queues one sync on the event loop, and
// later calls only update m_pending. Without a QCoreApplication nothing is queued, and the values
// wait for sync() or the destructor.
void IniStore::scheduleSync() {
    if (m_syncScheduled || !QCoreApplication::instance()) return;
    m_syncScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_syncScheduled = false;
            sync();
        },
        Qt::QueuedConnection);
}

// Returns false when the file cannot be written. m_pending and m_lines then stay as they were, so
// a later sync tries again.
bool IniStore::sync() {
    if (m_pending.isEmpty()) {
        load(); // edits made meanwhile by hand become visible, as with QSettings
        return true;
    }
    QFile current(m_path);
    // The file is reread instead of using m_lines, so changes made on disk since the last load are
    // kept and only the pending keys change. A missing file starts empty.
    QList<Line> lines = current.open(QIODevice::ReadOnly) ? parse(current.readAll()) : QList<Line>();
    current.close();
    for (const auto& [key, value] : m_pending) {
        const auto [group, name] = splitKey(key);
        const QByteArray encoded = encode(value);
        // at ends on the last line of the key in its group, matching find. lastOfGroup is the
        // group's last key line or its header, so a new key goes there, before any blank or
        // comment lines that follow.
        qsizetype at = -1, lastOfGroup = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].group != group) continue;
            if (!lines[i].key.isEmpty() || trimmedBlanks(lines[i].text).startsWith('[')) lastOfGroup = i;
            if (lines[i].key == name) at = i;
        }
        if (at >= 0) {
            Line& line = lines[at];
            if (line.value == encoded) continue;
            // Text written by hand in its own form that already says the same stays as written.
            if (value.metaType().id() == QMetaType::QString && encode(decode(line.value)) != line.value &&
                QString::fromUtf8(line.value) == value.toString())
                continue;
            // A changed value replaces the whole line with "name=value". Spacing around '=' is not
            // kept, but the line's ending is.
            line.text = name.toUtf8() + '=' + encoded;
            line.value = encoded;
            continue;
        }
        Line added;
        added.group = group;
        added.key = name;
        added.value = encoded;
        added.text = name.toUtf8() + '=' + encoded;
        added.ending = "\n";
        if (lastOfGroup >= 0) {
            // The line had no ending, so one is added and the inserted key starts on its own line.
            if (lines[lastOfGroup].ending.isEmpty()) lines[lastOfGroup].ending = "\n";
            lines.insert(lastOfGroup + 1, added);
            continue;
        }
        // A group not yet in the file is added at the end as "[group]" followed by the key. A
        // blank line goes before it unless the file already ends with one.
        if (!lines.isEmpty() && lines.last().ending.isEmpty()) lines.last().ending = "\n";
        if (!lines.isEmpty() && !trimmedBlanks(lines.last().text).isEmpty()) {
            Line blank;
            blank.group = lines.last().group;
            blank.ending = "\n";
            lines.append(blank);
        }
        Line header;
        header.group = group;
        header.text = '[' + group.toUtf8() + ']';
        header.ending = "\n";
        lines.append(header);
        lines.append(added);
    }
    QByteArray content;
    for (const Line& line : lines)
        content += line.text + line.ending;

    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Parent folders are created first. QSaveFile writes a temporary file and replaces m_path only
    // on commit, so a failed write leaves the old file whole.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.setPermissions(ownerOnly); // the file holds the PIN hashes
    if (out.write(content) != content.size() || !out.commit()) return false;
    // The owner-only mode is set once more, on the committed file.
    QFile::setPermissions(m_path, ownerOnly);
    m_lines = lines;
    m_pending.clear();
    return true;
}
