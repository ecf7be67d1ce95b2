#pragma once
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QAbstractItemModel;
class Tdm_datenbank;

// Languages and countries: the nine entries of the language and country index (0–8), their
// language files in the program folder, and the loading of texts into the text table and the windows.

// "Deutsch", "Österreich", "Schweiz", "English", "Español", "Italian", "France", "Greece",
// "Selftranslation".
QStringList countryEntries();
// Sprache.ini, Englisch.ini, … by index; any other index gives Sprache.ini.
QString languageFileName(int index);
// "HTML" for indexes 0–2, else "HTMLE".
QString helpFolder(int index);
// The entry to preselect for a system locale: German 0 (Austria 1, Switzerland 2), English 3,
// Spanish 4, Italian 5, French 6, Greek 7, any other language 1.
int PreselectCountry(const QLocale& locale);

// A window (or part of one) whose texts come from the language file section `section`
// ("Tischeverwaltung", "Barverkauf", "Kassaartikel", …). A key comp_Prop of that section sets the
// property Prop of the child whose objectName is comp: Caption → text, title or windowTitle (as the
// object has them), Hint → toolTip, Text → text or plainText, Lines (a list section) → plainText
// or a string-list property; any other property the object declares by its name (ed_x_AccessibleName).
// An accessible name that was the text a control showed follows the new text. When isWindow is set,
// the root also takes the window caption of its section from the text table (the sale window takes the
// version text). Texts loaded before the registration are applied at once. The registration ends when
// root is destroyed.
void registerTranslatable(const QString& section, QObject* root, bool isWindow = true);
// Column titles of a grid model from text table keys; applied now and after every load.
using GridColumnKeys = std::vector<std::pair<int, QString>>;
void registerGridTitles(QAbstractItemModel* model, const GridColumnKeys& columns);
void applyGridTitles(QAbstractItemModel* model, const GridColumnKeys& columns);

namespace GridTitles {
extern const GridColumnKeys articleEditor;  // gr_artikeldaten_*, columns 0–4
extern const GridColumnKeys articleGroups;  // gr_artikelgruppen_bezeichnung, column 0
extern const GridColumnKeys salePositions;  // gr_barverkauf_*, columns 0–5
extern const GridColumnKeys dailyReceipts;  // gr_tagesbons_*, columns 0, 1, 2, 5
extern const GridColumnKeys closingDetails; // gr_tagesabrechnung_details_*, columns 0, 1, 2, 5
extern const GridColumnKeys closings;       // gr_tagesabrechnungen_*, columns 0–2
extern const GridColumnKeys journal;        // gr_journal_*, columns 1–6
} // namespace GridTitles

// The three introduction texts for an index (German for 0–2, English for 3 and 8, Spanish for 4);
// empty when the index leaves the introduction page as it is (Italian, French and Greek: their language
// files carry the page's memos, me_einfuehrung1 … 3, in their window section).
QStringList introTexts(int index);

// Loads the language file of index from the program folder: sections Strings and Reports into the
// text table, then the window sections in their order; then window captions, introduction texts,
// grid titles and the VAT word. A missing file, section or key keeps the current text.
void LoadTexts(int index);

// Forgets what earlier loads distributed, so windows registered from now on keep their design
// texts until the next LoadTexts (tests; the text table itself is reset by Texts::resetToDesign).
void ForgetLoadedTexts();

// Renames the object kinds 1–7 of GastroObjektTypen to sko_16 … sko_22; an empty text keeps the
// stored name. Database errors propagate.
void TranslateObjectKinds(Tdm_datenbank& dm);

// First start: writes the currency, farewell lines and VAT rates of the chosen entry into the main
// window's settings (entries without a value for a field leave it unchanged) and announces the
// change through TextEvents::settingsChanged.
void ApplyFirstStartDefaults(int index);
// A rate as the settings page keeps it: whole numbers as plain digits, others with up to two
// decimals in the current locale ("10,7" under a German locale).
QString FormatRate(double rate);

// Notifications for the windows.
class TextEvents : public QObject {
    Q_OBJECT
public:
    static TextEvents& instance();
Q_SIGNALS:
    // After LoadTexts distributed the texts of index.
    void textsLoaded(int index);
    // Settings were written by code (first-start defaults); pages showing them reread them.
    void settingsChanged();
};
