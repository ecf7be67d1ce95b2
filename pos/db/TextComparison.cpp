/*
 * Replaces SQLite's NOCASE collation and its like, lower and upper functions on one open
 * connection with versions that fold case over all of Unicode, not just ASCII.
 * RegisterTextComparison takes the raw sqlite3 handle from the Qt driver and installs the
 * callbacks. Each callback decodes its UTF-8 arguments into QString and hands off to
 * TextComparison::compare, TextComparison::like or QString's case conversion. Registration needs
 * an already open SQLite connection, and any failure throws EDatabaseError.
 */
#include "TextComparison.h"
#include "Errors.h"
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace {
QString textOf(sqlite3_value* v) {
    // The byte count from sqlite3_value_bytes bounds the conversion, so the text is not cut at an
    // embedded NUL.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

bool isAscii(const char* s, int n) {
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int collateNoCase(void*, int n1, const void* p1, int n2, const void* p2) {
    const auto* a = static_cast<const char*>(p1);
    const auto* b = static_cast<const char*>(p2);
    // When both sides are pure ASCII, comparing lowered bytes gives the same order as the Unicode
    // comparison below, without building QStrings.
    if (isAscii(a, n1) && isAscii(b, n2)) { // the common case, without decoding
        const int n = std::min(n1, n2);
        for (int i = 0; i < n; ++i) {
            const char x = asciiLower(a[i]), y = asciiLower(b[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        // On equal prefixes the shorter text sorts first, e.g. "ab" against "abc" gives 2 - 3 =
        // -1.
        return n1 - n2;
    }
    return TextComparison::compare(QString::fromUtf8(a, n1), QString::fromUtf8(b, n2));
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // A NULL in any argument makes the result NULL, as in SQL's own LIKE.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    QChar escape;
    if (argc == 3) {
        const QString e = textOf(argv[2]);
        if (e.size() != 1)
            return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
        escape = e.at(0);
    }
    // like(X, Y) implements "Y LIKE X": the pattern comes first.
    sqlite3_result_int(ctx, TextComparison::like(textOf(argv[0]), textOf(argv[1]), escape) ? 1 : 0);
}

void resultCase(sqlite3_context* ctx, sqlite3_value* arg, bool upper) {
    if (sqlite3_value_type(arg) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const QString text = textOf(arg);
    const QByteArray out = (upper ? text.toUpper() : text.toLower()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because out is destroyed when
    // this function returns.
    sqlite3_result_text(ctx, out.constData(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}
void lowerFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    resultCase(ctx, argv[0], false);
}
void upperFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    resultCase(ctx, argv[0], true);
}

void check(int rc, sqlite3* handle, const char* what) {
    if (rc != SQLITE_OK)
        throw EDatabaseError(QStringLiteral("%1 nicht eingerichtet: %2")
                                 .arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(handle))));
}
} // namespace

int TextComparison::compare(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive);
}

bool TextComparison::like(const QString& pattern, const QString& text, QChar escape) {
    const QList<uint> p = pattern.toUcs4();
    const QList<uint> t = text.toUcs4();
    const auto fold = [](uint c) { return QChar::toCaseFolded(static_cast<char32_t>(c)); };
    // With no escape given, esc takes a value that no code point from toUcs4 can equal, so the
    // escape branch never fires.
    const uint esc = escape.isNull() ? 0x110000 : escape.unicode(); // no character is 0x110000
    constexpr qsizetype none = -1;
    // starJ and starI record the last "%" seen and the text position it started at, so a mismatch
    // can backtrack there. Example: "a%c" on "abbc" fails twice at 'b', moving starI to 3, and
    // then matches 'c'.
    qsizetype i = 0, j = 0, starJ = none, starI = 0;
    while (i < t.size()) {
        if (j < p.size()) {
            const uint c = p[j];
            if (c == esc) {
                // The escaped character is compared literally, still case-folded. An escape at the
                // pattern's end, or a failed match, falls through to the mismatch handling.
                if (j + 1 < p.size() && fold(p[j + 1]) == fold(t[i])) {
                    ++i;
                    j += 2;
                    continue;
                }
            } else if (c == '%') {
                starJ = j++;
                starI = i;
                continue;
            } else if (c == '_' || fold(c) == fold(t[i])) {
                ++i;
                ++j;
                continue;
            }
        }
        // Mismatch: let the last "%" take one more character, or fail.
        if (starJ == none) return false;
        j = starJ + 1;
        i = ++starI;
    }
    // Trailing "%" characters match the empty rest of the text.
    while (j < p.size() && p[j] == '%')
        ++j;
    return j == p.size();
}

void RegisterTextComparison(const QSqlDatabase& db) {
    const QVariant h = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    // The handle type name shows whether the driver is the SQLite one. Any other driver, or a
    // closed connection, is refused.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        throw EDatabaseError(QStringLiteral("Keine geöffnete SQLite-Verbindung"));
    sqlite3* handle = *static_cast<sqlite3* const*>(h.constData());
    if (!handle) throw EDatabaseError(QStringLiteral("Keine geöffnete SQLite-Verbindung"));
    // SQLITE_DETERMINISTIC declares that each result depends only on the arguments, which lets
    // SQLite reuse it.
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    check(sqlite3_create_collation_v2(handle, "NOCASE", SQLITE_UTF8, nullptr, collateNoCase, nullptr), handle,
          "NOCASE");
    // The two- and three-argument forms are both registered, so LIKE with and without ESCAPE
    // reaches likeFunction.
    check(sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr,
                                     nullptr),
          handle, "like");
    check(sqlite3_create_function_v2(handle, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr,
                                     nullptr),
          handle, "like");
    check(sqlite3_create_function_v2(handle, "lower", 1, flags, nullptr, lowerFunction, nullptr, nullptr,
                                     nullptr),
          handle, "lower");
    check(sqlite3_create_function_v2(handle, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr,
                                     nullptr),
          handle, "upper");
}
