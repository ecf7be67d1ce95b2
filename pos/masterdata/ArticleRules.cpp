/*
 * Holds the article rules that need no database and the picture import behind the article dialog.
 * parsePrice turns typed price text into a non-negative value or a message naming the field.
 * numberPrefix and newNumber build an article number from the two button texts plus five seeded
 * random letters. setNewArticleDefaults writes each start value through setIfPresent, so columns a
 * record lacks are passed over. PictureArchive::import checks a chosen file in stages (exists,
 * bytes on disk, known format, pixel count, decodable), then either names it in place or writes a
 * scaled PNG copy into the archive folder under a free name.
 */
#include "ArticleRules.h"
#include "ButtonPictures.h"
#include "ProgramFolder.h"
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlRecord>

namespace ArticleRules {

// The checks run in a fixed order (blank, both separators, pattern, sign); the first failure wins
// and, when problem is non-null, writes the message prefixed with the field name and ": ".
std::optional<double> parsePrice(const QString& text, const QString& field, QString* problem) {
    const QString t = text.trimmed();
    auto refuse = [&](const QString& why) -> std::optional<double> {
        if (problem) *problem = field + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    // Blank or whitespace-only text is a valid 0, not an error, so an untouched price field saves
    // as 0.
    if (t.isEmpty()) return 0.0;
    // Both separators are refused rather than guessing which one is the thousands mark: "1.234,50"
    // fails here, while "1234,50" and "1234.50" both pass.
    if (t.contains(QLatin1Char(',')) && t.contains(QLatin1Char('.')))
        return refuse(QStringLiteral("\"%1\" enthält \",\" und \".\"; bitte nur ein Dezimalzeichen ohne "
                                     "Tausenderpunkte eingeben (z. B. 1234,50).")
                          .arg(t));
    // Allows an optional leading minus, then digits with an optional separator and optional
    // further digits ("6", "6,", "6,50"), or a separator followed by digits (",5"). A plus sign,
    // inner blanks, letters or two separators fail. The pattern is static, so it is compiled once.
    static const QRegularExpression number(QStringLiteral("^-?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    if (!number.match(t).hasMatch())
        return refuse(QStringLiteral("\"%1\" ist kein gültiger Preis; erlaubt sind Ziffern und ein Komma "
                                     "(z. B. 6,50).")
                          .arg(t));
    QString digits = t;
    digits.replace(QLatin1Char(','), QLatin1Char('.'));
    const double value = digits.toDouble();
    // A minus sign is refused only for a nonzero value, so "-0" and "-0,00" pass.
    if (t.startsWith(QLatin1Char('-')) && value != 0.0)
        return refuse(QStringLiteral("Ein Preis darf nicht negativ sein (\"%1\").").arg(t));
    return value == 0.0 ? 0.0 : value; // "-0" is 0
}

// Each text is trimmed before it is cut, and a shorter text contributes all of itself, so the
// prefix is 0 to 10 characters: "Cola" and "Light" give "ColaLight".
QString numberPrefix(const QString& text1, const QString& text2) {
    return text1.trimmed().left(PrefixPart) + text2.trimmed().left(PrefixPart);
}

// The generator is seeded explicitly, so the same seed always gives the same letters. Each letter
// is 'A' plus bounded(26), so it lies in 'A'..'Z'. A full 10-character prefix gives 15 characters,
// which is exactly NumberWidth.
QString newNumber(const QString& prefix, quint32 seed) {
    QRandomGenerator random(seed);
    QString number = prefix;
    for (int i = 0; i < 5; ++i)
        number += QChar(u'A' + random.bounded(26));
    return number;
}

// Trimming after joining drops the blank when either text is empty: "Cola" and "" give "Cola".
QString fullText(const QString& text1, const QString& text2) {
    return (text1 + QLatin1Char(' ') + text2).trimmed();
}

// indexOf returns -1 for a column the record does not have, and the value is then dropped without
// any notice.
void setIfPresent(QSqlRecord& r, const QString& column, const QVariant& value) {
    const int i = r.indexOf(column);
    if (i >= 0) r.setValue(i, value);
}

void setNewArticleDefaults(QSqlRecord& r) {
    const char* const emptyTexts[] = {"Artikel",
                                      "Suchbegriff",
                                      "BenutzerSession",
                                      "EANCode",
                                      "Bildpfad",
                                      "Lagerort",
                                      "Lieferant1Name",
                                      "Lieferant2Name",
                                      "FremdartikelnummerLieferant1",
                                      "FremdartikelnummerLieferant2",
                                      "Name_AR_e",
                                      "Name_AR_f",
                                      "Name_AR_s",
                                      "Name_AR_n",
                                      "Beschreibung_AR_e",
                                      "Beschreibung_AR_f",
                                      "Beschreibung_AR_s",
                                      "Beschreibung_AR_n",
                                      "Sonstiges1",
                                      "Sonstiges2",
                                      "Sonstiges3",
                                      "Sonstiges4",
                                      "Sonstiges5",
                                      "Hauptnummer",
                                      "Subnummer",
                                      "Buttontext1",
                                      "Buttontext2",
                                      "Einheit"};
    for (const char* c : emptyTexts)
        setIfPresent(r, QLatin1String(c), QString(QLatin1String("")));
    // Every numeric column here gets 0.0. The loops add Preis1–6, Betrag_ and
    // Menge_Verminderung_1–3, Lager1–30 and SammelArtikelUmrechnung2–5, for 51 names in all.
    QStringList zeroNumbers = {QStringLiteral("Einkaufspreis"), QStringLiteral("Lagerbestand"),
                               QStringLiteral("Lieferant1Einkaufspreis"),
                               QStringLiteral("Lieferant2Einkaufspreis"),
                               QStringLiteral("SammelArtikelUmrechnung")};
    for (int n = 1; n <= 6; ++n)
        zeroNumbers << QStringLiteral("Preis%1").arg(n);
    for (int n = 1; n <= 3; ++n)
        zeroNumbers << QStringLiteral("Betrag_Verminderung_%1").arg(n)
                    << QStringLiteral("Menge_Verminderung_%1").arg(n);
    for (int n = 1; n <= 30; ++n)
        zeroNumbers << QStringLiteral("Lager%1").arg(n);
    for (int n = 2; n <= 5; ++n)
        zeroNumbers << QStringLiteral("SammelArtikelUmrechnung%1").arg(n);
    for (const QString& c : zeroNumbers)
        setIfPresent(r, c, 0.0);
    const char* const zeroFlags[] = {"Markierung",
                                     "BildAufRechnung",
                                     "BildAufLieferschein",
                                     "BildAufAuftrag",
                                     "BildAufAngebot",
                                     "BildAufBestellung",
                                     "Lagerfuehrung",
                                     "Lieferant1",
                                     "Lieferant2",
                                     "IstKuechenArtikel",
                                     "IstSchankArtikel",
                                     "IstFavorit",
                                     "IstBeilage",
                                     "NichtSteuerpflichtig",
                                     "OrderManFarbe",
                                     "HatSeriennummern",
                                     "PLU",
                                     "AnzahlTickets",
                                     "Preiskalkulation"};
    for (const char* c : zeroFlags)
        setIfPresent(r, QLatin1String(c), 0);
    // These flags start at 1, so a new article is active and is a till article.
    for (const char* c :
         {"Skontofaehig", "Rabattfaehig", "Aktiv", "IstKassaArtikel", "PreisAenderbar", "BildAufKasse"})
        setIfPresent(r, QLatin1String(c), 1);
    // These four columns get the text "0" rather than the number 0.
    for (const char* c : {"ErloesKontoInland", "ErloesKontoAusland", "ErloesKontoEU", "Seriennummer"})
        setIfPresent(r, QLatin1String(c), QStringLiteral("0"));
    setIfPresent(r, QStringLiteral("Mindestbestand"), 1.0);
    setIfPresent(r, QStringLiteral("UmrechnungAEHinWEH"), 1.0);
    // -1 in the two order columns leaves a new article on no button place, because ButtonLayout
    // lists only places from 1 up.
    for (const char* c : {"ID_GS", "Favoritenreihenfolge", "ReihenfolgeInGruppe"})
        setIfPresent(r, QLatin1String(c), -1);
    setIfPresent(r, QStringLiteral("MWST"), 1);
    setIfPresent(r, QStringLiteral("ButtonFarbe"), 0xC0C0C0);
}

// Red goes into the low byte and blue into bits 16–23: pure red (255,0,0) gives 0x0000FF and pure
// blue gives 0xFF0000.
int windowsColour(const QColor& colour) {
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

} // namespace ArticleRules

namespace PictureArchive {

QString folder() {
    return ProgramFolder::file(QStringLiteral("BilderArchiv/"));
}

// Only the directory part is compared, so a file in a subfolder of BilderArchiv does not count.
// There are two comparisons because cleanPath drops the trailing '/' that folder() carries and
// absolutePath has none.
bool isInFolder(const QString& file) {
    const QString dir = QFileInfo(toLocalSeparators(file)).absolutePath();
    const QString archive = QDir::cleanPath(folder());
    return dir == archive || dir + QLatin1Char('/') == folder();
}

namespace {
// A name in the folder for base that no other file has: base.png, base_2.png, …
QString freeName(const QString& base) {
    // A file whose complete base name is empty, such as ".png", is named after "Bild".
    const QString stem = base.isEmpty() ? QStringLiteral("Bild") : base;
    QString name = stem + QStringLiteral(".png");
    // Counts up from 2 until a name is free: with Cola.png and Cola_2.png present, the result is
    // Cola_3.png.
    for (int n = 2; QFileInfo::exists(folder() + name); ++n)
        name = QStringLiteral("%1_%2.png").arg(stem).arg(n);
    return name;
}
} // namespace

std::optional<QString> import(const QString& chosen, const QSize& bound, QString* problem) {
    const QString file = toLocalSeparators(chosen);
    auto refuse = [&](const QString& why) -> std::optional<QString> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    const QFileInfo info(file);
    if (!info.isFile()) return refuse(QStringLiteral("Die Bilddatei \"%1\" wurde nicht gefunden.").arg(file));
    // The size on disk is checked before any decoding, so an oversized file is refused without
    // being read; the message states the limit as 50 MB.
    if (info.size() > MaxFileBytes)
        return refuse(QStringLiteral("Die Bilddatei \"%1\" ist zu groß (mehr als %2 MB).")
                          .arg(info.fileName())
                          .arg(MaxFileBytes / (1024 * 1024)));
    QImageReader reader(file);
    if (!reader.canRead())
        return refuse(QStringLiteral("\"%1\" ist keine Bilddatei (erlaubt sind JPG, GIF, BMP und PNG).")
                          .arg(info.fileName()));
    const QSize size = reader.size();
    // The size comes from the image header; when the format gives none, this check is skipped and
    // the decode below decides. The product is taken in 64 bits so that it cannot overflow int:
    // 12000 × 9000 = 108 000 000, which exceeds MaxPixels.
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPixels)
        return refuse(QStringLiteral("Das Bild \"%1\" ist zu groß (%2 × %3 Bildpunkte).")
                          .arg(info.fileName())
                          .arg(size.width())
                          .arg(size.height()));
    // The picture is decoded before the folder test, so a picture already in the archive that
    // cannot be read is refused as well.
    const QImage image = ButtonPictures::loadScaled(file, bound);
    if (image.isNull())
        return refuse(QStringLiteral("Das Bild \"%1\" kann nicht gelesen werden.").arg(info.fileName()));
    // A file already in the archive is stored by its bare name and not copied; the scaled image is
    // not used.
    if (isInFolder(file)) return info.fileName();

    if (!QDir().mkpath(folder()))
        return refuse(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(folder()));
    // The copy keeps the source's base name but is always a PNG: photo.jpg becomes photo.png, or
    // photo_2.png when that name is taken.
    const QString name = freeName(info.completeBaseName());
    QSaveFile out(folder() + name);
    // QSaveFile writes to a temporary file, and commit replaces the target only after the open and
    // the save have both succeeded, so a failed step leaves no partial picture under the name.
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit())
        return refuse(
            QStringLiteral("Das Bild kann nicht nach \"%1\" geschrieben werden.").arg(folder() + name));
    return name;
}

} // namespace PictureArchive
