#include "LanguageFile.h"
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <ini.h>

namespace {
// Marks a line the reader split off a line too long for the parser's buffer; the handler appends
// such a piece to the value before it.
constexpr char kPieceMark = '\x01';

// Feeds the parser line by line. Leading blanks are dropped (they would make inih read a
// continuation line), and a line longer than the parser's buffer is cut into pieces between two
// non-blank characters, the later pieces written as marked continuation lines.
struct LineFeeder {
    QByteArray text;
    qsizetype pos = 0;
    QByteArray pending; // rest of a long line still to be fed

    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
    static bool utf8Tail(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

    // Longest prefix of line that fits in room bytes and ends between two non-blank characters
    // outside a UTF-8 sequence; the whole room when no such place exists.
    static qsizetype cut(const QByteArray& line, qsizetype room) {
        for (qsizetype n = room; n > room / 2; --n)
            if (!blank(line[n - 1]) && !blank(line[n]) && !utf8Tail(line[n])) return n;
        return room;
    }

    char* next(char* out, int size) {
        const qsizetype room = size - 3; // mark, newline, terminating zero
        QByteArray line;
        bool piece = false;
        if (!pending.isEmpty()) {
            line = pending;
            pending.clear();
            piece = true;
        } else {
            if (pos >= text.size()) return nullptr;
            qsizetype end = text.indexOf('\n', pos);
            if (end < 0) end = text.size();
            line = text.mid(pos, end - pos);
            pos = end + 1;
            qsizetype lead = 0;
            while (lead < line.size() && blank(line[lead]))
                ++lead;
            line.remove(0, lead);
            while (!line.isEmpty() && blank(line.back()))
                line.chop(1);
        }
        if (line.size() > room) {
            // Only a key=value line is continued; a long comment, section or broken line is cut.
            const char first = line[0];
            const qsizetype eq = line.indexOf('='), colon = line.indexOf(':');
            const qsizetype delim = eq < 0 ? colon : (colon < 0 ? eq : std::min(eq, colon));
            const bool keyValue =
                !piece && first != ';' && first != '#' && first != '[' && delim >= 0 && delim < room / 2;
            const qsizetype n = cut(line, room);
            if (keyValue || piece) pending = line.mid(n);
            line.truncate(n);
        }
        QByteArray outLine = piece ? QByteArray(" ") + kPieceMark + line : line;
        outLine += '\n';
        std::memcpy(out, outLine.constData(), size_t(outLine.size()));
        out[outLine.size()] = '\0';
        return out;
    }
};

char* feed(char* str, int num, void* stream) {
    return static_cast<LineFeeder*>(stream)->next(str, num);
}

QString unquote(const QString& v) {
    if (v.size() >= 2 && v.front() == QLatin1Char('"') && v.back() == QLatin1Char('"'))
        return v.mid(1, v.size() - 2);
    return v;
}
} // namespace

int languageFileHandler(void* user, const char* section, const char* name, const char* value) {
    auto* file = static_cast<LanguageFile*>(user);
    const bool piece = value[0] == kPieceMark;
    const QString s = QString::fromUtf8(section);
    const QString k = QString::fromUtf8(name);
    if (piece) {
        // Only a continuation of the line just read; anything else is a stray line.
        if (s != file->m_lastSection || k != file->m_lastKey) return 0;
        file->add(s, k, QString::fromUtf8(value + 1), true);
        return 1;
    }
    // A blank line inside a section followed by an indented line would look like a continuation;
    // the feeder strips indentation, so every other call is a line of its own.
    file->add(s, k, QString::fromUtf8(value), false);
    return 1;
}

void LanguageFile::add(const QString& section, const QString& key, const QString& value, bool append) {
    Section& sec = m_sections[section.toLower()];
    const QString lk = key.toLower();
    m_lastSection = section;
    m_lastKey = key;
    const auto it = sec.index.constFind(lk);
    if (it == sec.index.constEnd()) {
        sec.index.insert(lk, sec.entries.size());
        sec.entries.append({key, value});
    } else if (append) {
        sec.entries[*it].second += value;
    } else {
        sec.entries[*it].second = value;
    }
}

QString LanguageFile::decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text;
    }
    QStringDecoder cp1252("Windows-1252");
    if (cp1252.isValid()) return cp1252.decode(bytes);
    return QString::fromLatin1(bytes);
}

LanguageFile LanguageFile::parse(const QByteArray& bytes) {
    LanguageFile file;
    LineFeeder feeder;
    feeder.text = decode(bytes).toUtf8();
    ini_parse_stream(&feed, &feeder, &languageFileHandler, &file);
    // Quotes are removed only now, after long lines were put together again.
    for (Section& sec : file.m_sections)
        for (auto& e : sec.entries)
            e.second = unquote(e.second);
    file.m_loaded = true;
    return file;
}

LanguageFile LanguageFile::read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return parse(f.readAll());
}

QStringList LanguageFile::sectionNames() const {
    return m_sections.keys();
}

bool LanguageFile::hasSection(const QString& section) const {
    return m_sections.contains(section.toLower());
}

QList<QPair<QString, QString>> LanguageFile::entries(const QString& section) const {
    const auto it = m_sections.constFind(section.toLower());
    return it == m_sections.constEnd() ? QList<QPair<QString, QString>>() : it->entries;
}

std::optional<QString> LanguageFile::value(const QString& section, const QString& key) const {
    const auto it = m_sections.constFind(section.toLower());
    if (it == m_sections.constEnd()) return std::nullopt;
    const auto k = it->index.constFind(key.toLower());
    if (k == it->index.constEnd()) return std::nullopt;
    return it->entries[*k].second;
}

std::optional<QStringList> LanguageFile::lines(const QString& section, const QString& key) const {
    const QString listSection = section + QLatin1Char('.') + key;
    const auto count = value(listSection, QStringLiteral("Count"));
    if (!count) return std::nullopt;
    bool ok = false;
    const int n = count->trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 100000) return std::nullopt;
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << value(listSection, QStringLiteral("Item%1").arg(i)).value_or(QString());
    return out;
}
