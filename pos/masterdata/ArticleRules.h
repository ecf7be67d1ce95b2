#pragma once
#include <QColor>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QVariant>

class QSqlRecord;
#include <optional>

// The checks and derived values of an article that need no database.
namespace ArticleRules {

// Width of the article number column (Artikelstamm.Artikel).
constexpr int NumberWidth = 15;
// Lengths the number's prefix, search word and name are cut to.
constexpr int PrefixPart = 5;
constexpr int SearchWordWidth = 20;
constexpr int NameWidth = 50;
// Longest button text the column keeps.
constexpr int ButtonTextWidth = 255;

// A price as typed: digits with at most one decimal separator, "," or "."; 0 is a price. Empty
// text is 0. Otherwise nullopt and, in problem, what is wrong, naming the field.
std::optional<double> parsePrice(const QString& text, const QString& field, QString* problem);

// First five characters of the trimmed first text followed by the first five of the trimmed second.
QString numberPrefix(const QString& text1, const QString& text2);
// The prefix followed by five random capital letters drawn from a generator seeded with seed.
QString newNumber(const QString& prefix, quint32 seed);
// Text 1 + " " + text 2, trimmed: the source of search word (20) and name (50).
QString fullText(const QString& text1, const QString& text2);

// Sets column of r when r has it (a database of another release may lack a column).
void setIfPresent(QSqlRecord& r, const QString& column, const QVariant& value);

// The start values of a new article's columns that are in r (texts empty, prices and stock 0, the
// flags of a till article, MWST slot 1, silver); the creation time and the group are the caller's.
void setNewArticleDefaults(QSqlRecord& r);

// A Windows colour value 0x00BBGGRR for a colour.
int windowsColour(const QColor& colour);


} // namespace ArticleRules

// Button pictures brought into the picture folder BilderArchiv of the program folder.
namespace PictureArchive {

// Largest picture file accepted, and largest picture in pixels.
constexpr qint64 MaxFileBytes = 50LL * 1024 * 1024;
constexpr qint64 MaxPixels = 100LL * 1000 * 1000;

// The folder, with a trailing '/'.
QString folder();
// True when file lies directly in the picture folder (the folder compared exactly, letter case
// included).
bool isInFolder(const QString& file);

// What to store in Bildpfad for a chosen file: a file in the picture folder by its bare name; a
// file elsewhere is copied into the folder scaled to fit bound (a PNG, under a name not yet taken
// by another picture) and stored by that name. nullopt and, in problem, why, when the file is no
// picture, too large, or cannot be written.
std::optional<QString> import(const QString& file, const QSize& bound, QString* problem);

} // namespace PictureArchive
