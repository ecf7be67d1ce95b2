/*
 * Distributes the texts of a language file to the text table, to registered windows and to
 * registered grid models. LoadTexts reads the file and fills Texts from the Strings and Reports
 * sections. It turns each window section into WindowText entries, merges them per section into
 * loadedSoFar, and applies them to every live root registered for that section. A key reaches a
 * control when the part before its last underscore matches a lower-cased objectName. Registrations
 * are kept as QPointers in static lists that prune() clears of destroyed objects.
 * registerTranslatable replays earlier loads, so a window gets its texts whether it is created
 * before or after LoadTexts.
 */
#include "Languages.h"
#include "AppState.h"
#include "LanguageFile.h"
#include "ProgramFolder.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include "Version.h"
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QMetaProperty>
#include <QPointer>
#include <QSqlRecord>
#include <QTranslator>

namespace {
// The window sections LoadTexts walks, in this order; a root registered under a section not listed
// here gets no component texts from the file.
const QStringList kWindowSections = {
    QStringLiteral("Tischeverwaltung"),  QStringLiteral("Barverkauf"),
    QStringLiteral("Kassaartikel"),      QStringLiteral("Artikelgruppezuordnen"),
    QStringLiteral("Artikelzuordnen"),   QStringLiteral("Datenbankinitialisieren"),
    QStringLiteral("Reportzielauswahl"), QStringLiteral("Tischerzeugen")};

// Looks the section up in lower case; a section without an entry gives an empty string, which
// applyCaption takes as "no caption to set".
QString captionKey(const QString& section) {
    static const QHash<QString, QString> keys = {
        {QStringLiteral("reportzielauswahl"), QStringLiteral("lbl_reportzielauswahl")},
        {QStringLiteral("datenbankinitialisieren"), QStringLiteral("lbl_datenbankinitialisieren")},
        {QStringLiteral("artikelzuordnen"), QStringLiteral("lbl_artikelzuordnen")},
        {QStringLiteral("tischerzeugen"), QStringLiteral("lbl_tischerzeugen")},
        {QStringLiteral("tischeverwaltung"), QStringLiteral("lbl_tischeverwaltung")},
        {QStringLiteral("artikelgruppezuordnen"), QStringLiteral("lbl_artikelgruppezuordnen")},
        {QStringLiteral("kassaartikel"), QStringLiteral("lbl_kassaartikel")}};
    return keys.value(section.toLower());
}

// One registration; section is stored lower-cased so it compares directly with the lower-case keys
// of loadedSoFar.
struct Translatable {
    QString section; // lower case
    // A QPointer becomes null when the window is destroyed, so the entry reads as dead instead of
    // dangling until prune() removes it.
    QPointer<QObject> root;
    bool isWindow;
};
// The model is held weakly like Translatable::root; columns is a copy, so the caller's list need
// not outlive the registration.
struct Grid {
    QPointer<QAbstractItemModel> model;
    GridColumnKeys columns;
};

// One text for a window: a plain value or a list of lines.
struct WindowText {
    QString key; // comp_Prop as written
    QString value;
    QStringList lines;
    // Selects lines over value. For a list text the key comes from the lower-case section name,
    // e.g. section "kassaartikel.me_info_lines" gives key "me_info_lines".
    bool isList = false;
};
using SectionTexts = QList<WindowText>;

// Function-local statics are constructed on first use, so a registration made during another
// file's static initialisation still finds the list.
std::vector<Translatable>& translatables() {
    static std::vector<Translatable> list;
    return list;
}
std::vector<Grid>& grids() {
    static std::vector<Grid> list;
    return list;
}
// Everything loaded so far per window section (lower case), for windows registered later.
QHash<QString, QHash<QString, WindowText>>& loadedSoFar() {
    // Inner keys are lower-case WindowText keys with "#" appended for lists, so a later load
    // replaces an earlier text of the same key while a plain value and a list of the same name are
    // kept apart.
    static QHash<QString, QHash<QString, WindowText>> texts;
    return texts;
}
// -1 means no language has been loaded since start or since ForgetLoadedTexts;
// registerTranslatable then skips captions and introduction texts.
int& lastIndex() {
    static int index = -1;
    return index;
}

bool hasProperty(const QObject* o, const char* name) {
    return o->metaObject()->indexOfProperty(name) >= 0;
}

// A caption as read aloud: without the "&" that marks a shortcut letter.
QString withoutShortcut(QString text) {
    // A doubled "&&" is parked as \x01 so the following remove only drops single shortcut marks,
    // then it comes back as one literal "&": "Sa&ve && Exit" becomes "Save & Exit".
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Sets a shown text; a control whose accessible name was the text it showed keeps it so, since screen
// readers and automation find controls by what they show.
void setShownText(QObject* o, const char* name, const QString& value) {
    // The old text is read before writing, because the accessible name is compared with what the
    // control showed before the change.
    const QString before = o->property(name).toString();
    o->setProperty(name, value);
    if (!hasProperty(o, "accessibleName")) return;
    const QString accessible = o->property("accessibleName").toString();
    // Only an accessible name equal to the old text without its shortcut mark follows: before
    // "&Save", accessible "Save", new "Spei&chern" gives accessible "Speichern". An empty or
    // different accessible name stays.
    if (!accessible.isEmpty() && accessible == withoutShortcut(before))
        o->setProperty("accessibleName", withoutShortcut(value));
}

void applyText(QObject* o, const QString& prop, const QString& value) {
    // Property names are compared in lower case, so "Caption", "CAPTION" and "caption" are all
    // handled alike.
    const QString p = prop.toLower();
    if (p == QLatin1String("caption")) {
        // The first of these properties that the object declares takes the caption; an object with
        // none of them ignores it.
        for (const char* name : {"text", "title", "windowTitle"})
            if (hasProperty(o, name)) {
                setShownText(o, name, value);
                return;
            }
        return;
    }
    if (p == QLatin1String("hint")) {
        o->setProperty("toolTip", value);
        return;
    }
    if (p == QLatin1String("text")) {
        // Objects without a text property, such as plain-text editors, take the value as
        // plainText.
        setShownText(o, hasProperty(o, "text") ? "text" : "plainText", value);
        return;
    }
    // Any other property the object declares, matched without regard to case.
    const QMetaObject* mo = o->metaObject();
    // propertyCount includes inherited properties. A match that is not writable is passed over,
    // and the search goes on. No match leaves the object unchanged.
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty mp = mo->property(i);
        if (QString::fromLatin1(mp.name()).toLower() == p && mp.isWritable()) {
            mp.write(o, value);
            return;
        }
    }
}

void applyLines(QObject* o, const QString& prop, const QStringList& lines) {
    // An object with plainText takes all lines joined by newlines, whatever property the key
    // named, so a memo's Lines key lands there.
    if (hasProperty(o, "plainText")) {
        o->setProperty("plainText", lines.join(QLatin1Char('\n')));
        return;
    }
    const QString p = prop.toLower();
    const QMetaObject* mo = o->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty mp = mo->property(i);
        if (QString::fromLatin1(mp.name()).toLower() == p && mp.isWritable()) {
            // A QStringList property gets the list as it is; a property of any other type gets the
            // lines joined by newlines.
            mp.write(o, mp.metaType().id() == QMetaType::QStringList ? QVariant(lines)
                                                                     : QVariant(lines.join('\n')));
            return;
        }
    }
    // text is the last resort, for objects that have neither plainText nor a property of the key's
    // name.
    if (hasProperty(o, "text")) o->setProperty("text", lines.join(QLatin1Char('\n')));
}

QHash<QString, QObject*> objectsByName(QObject* root) {
    QHash<QString, QObject*> byName;
    // findChildren searches recursively; where several descendants share a name, the first one
    // found is kept.
    const auto children = root->findChildren<QObject*>();
    for (QObject* c : children)
        if (!c->objectName().isEmpty() && !byName.contains(c->objectName().toLower()))
            byName.insert(c->objectName().toLower(), c);
    // The root is inserted last and overwrites a descendant of the same name, so a key naming the
    // window addresses the window itself.
    if (!root->objectName().isEmpty()) byName.insert(root->objectName().toLower(), root);
    return byName;
}

void applySection(QObject* root, const SectionTexts& texts) {
    if (texts.isEmpty()) return;
    const QHash<QString, QObject*> byName = objectsByName(root);
    for (const WindowText& t : texts) {
        // Splits at the last underscore: "bt_ok_Caption" gives component "bt_ok" and property
        // "Caption". A key with no underscore (-1) or one starting with it (0) is skipped.
        const qsizetype cut = t.key.lastIndexOf(QLatin1Char('_'));
        if (cut <= 0) continue;
        QObject* o = byName.value(t.key.left(cut).toLower());
        if (!o) continue;
        const QString prop = t.key.mid(cut + 1);
        if (t.isList)
            applyLines(o, prop, t.lines);
        else
            applyText(o, prop, t.value);
    }
}

void applyCaption(const Translatable& t) {
    // Only window registrations with a live root get a caption; parts of windows keep theirs.
    if (!t.isWindow || !t.root) return;
    // The sale window's title is the version text, not an entry of the text table.
    if (t.section == QLatin1String("barverkauf")) {
        t.root->setProperty("windowTitle", kVersionText);
        return;
    }
    const QString key = captionKey(t.section);
    if (!key.isEmpty()) t.root->setProperty("windowTitle", Texts::get(key));
}

void applyIntro(QObject* root, int index) {
    // An empty list means the index leaves the introduction memos as the window section set them.
    const QStringList texts = introTexts(index);
    if (texts.isEmpty()) return;
    for (int i = 0; i < texts.size(); ++i) {
        // Memos me_einfuehrung1 … 3 are found by exact objectName, searching recursively; a
        // missing memo is skipped.
        QObject* memo = root->findChild<QObject*>(QStringLiteral("me_einfuehrung%1").arg(i + 1));
        if (memo) applyLines(memo, QStringLiteral("Lines"), texts[i].split(QLatin1Char('\n')));
    }
}

// Drops the entries of destroyed objects so the lists do not grow as windows open and close;
// called before each registration and each load.
void prune() {
    auto& t = translatables();
    t.erase(std::remove_if(t.begin(), t.end(), [](const Translatable& x) { return x.root.isNull(); }),
            t.end());
    auto& g = grids();
    g.erase(std::remove_if(g.begin(), g.end(), [](const Grid& x) { return x.model.isNull(); }), g.end());
}

// Text table key for a key of the Strings or Reports section: "sm_1_Caption" or "sm_1".
QString textKey(const QString& fileKey) {
    const qsizetype cut = fileKey.lastIndexOf(QLatin1Char('_'));
    // "Caption" is matched without regard to case; any other suffix, such as "sm_1_Hint", keeps
    // the whole key.
    if (cut > 0 && fileKey.mid(cut + 1).compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0)
        return fileKey.left(cut);
    return fileKey;
}

void loadTextTable(const LanguageFile& file, const QString& section) {
    for (const auto& [key, value] : file.entries(section)) {
        const QString k = textKey(key);
        // Only keys the text table already knows are set, so unknown keys in the file are ignored.
        if (Texts::contains(k)) Texts::set(k, value);
    }
    // Memos of the text table: "<section>.<name>_Lines".
    const QString prefix = section.toLower() + QLatin1Char('.');
    for (const QString& name : file.sectionNames()) {
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String("_lines"))) continue;
        const QString memoKey = name.mid(prefix.size());
        // Drops the six characters of "_lines": section "strings.me_info_lines" gives memoKey
        // "me_info_lines" and text key "me_info".
        const QString k = memoKey.left(memoKey.size() - 6);
        if (!Texts::contains(k)) continue;
        // lines() gives nothing when the list section has no Count, so such a section leaves the
        // text unchanged.
        if (const auto lines = file.lines(section, memoKey)) Texts::set(k, lines->join(QLatin1Char('\n')));
    }
}

SectionTexts windowTexts(const LanguageFile& file, const QString& section) {
    SectionTexts out;
    // Plain entries come first, in file order. List sections follow, so applySection writes them
    // after the plain values.
    for (const auto& [key, value] : file.entries(section))
        out.append({key, value, {}, false});
    const QString prefix = section.toLower() + QLatin1Char('.');
    for (const QString& name : file.sectionNames()) {
        if (!name.startsWith(prefix)) continue;
        const QString key = name.mid(prefix.size());
        // Every list section under the window's prefix becomes one list text; the property is
        // whatever follows the key's last underscore.
        if (const auto lines = file.lines(section, key)) out.append({key, {}, *lines, true});
    }
    return out;
}
} // namespace

// A string's position in this list is the language index that the other functions take (0–8).
QStringList countryEntries() {
    return {QStringLiteral("Deutsch"), QStringLiteral("Österreich"), QStringLiteral("Schweiz"),
            QStringLiteral("English"), QStringLiteral("Español"),    QStringLiteral("Italian"),
            QStringLiteral("France"),  QStringLiteral("Greece"),     QStringLiteral("Selftranslation")};
}

QString languageFileName(int index) {
    // Indexes 0–2 (the three German-speaking entries) and any out-of-range index fall through to
    // Sprache.ini.
    switch (index) {
    case 3:
        return QStringLiteral("Englisch.ini");
    case 4:
        return QStringLiteral("Spanish.ini");
    case 5:
        return QStringLiteral("Italian.ini");
    case 6:
        return QStringLiteral("France.ini");
    case 7:
        return QStringLiteral("Greece.ini");
    case 8:
        return QStringLiteral("Selftrans.ini");
    default:
        return QStringLiteral("Sprache.ini");
    }
}

QString helpFolder(int index) {
    return index >= 0 && index <= 2 ? QStringLiteral("HTML") : QStringLiteral("HTMLE");
}

int PreselectCountry(const QLocale& locale) {
    switch (locale.language()) {
    case QLocale::German:
        if (locale.territory() == QLocale::Austria) return 1;
        if (locale.territory() == QLocale::Switzerland) return 2;
        return 0;
    case QLocale::Greek:
        return 7;
    case QLocale::English:
        return 3;
    case QLocale::Spanish:
        return 4;
    case QLocale::French:
        return 6;
    case QLocale::Italian:
        return 5;
    default:
        return 1;
    }
}

namespace GridTitles {
// Each pair is a column index and a text key; columns not listed keep whatever header the model
// has.
const GridColumnKeys articleEditor = {{0, QStringLiteral("gr_artikeldaten_text1")},
                                      {1, QStringLiteral("gr_artikeldaten_text2")},
                                      {2, QStringLiteral("gr_artikeldaten_preis1")},
                                      {3, QStringLiteral("gr_artikeldaten_preis2")},
                                      {4, QStringLiteral("gr_artikeldaten_preis3")}};
const GridColumnKeys articleGroups = {{0, QStringLiteral("gr_artikelgruppen_bezeichnung")}};
const GridColumnKeys salePositions = {{0, QStringLiteral("gr_barverkauf_zeit")},
                                      {1, QStringLiteral("gr_barverkauf_menge")},
                                      {2, QStringLiteral("gr_barverkauf_artikel")},
                                      {3, QStringLiteral("gr_barverkauf_abr")},
                                      {4, QStringLiteral("gr_barverkauf_preis")},
                                      {5, QStringLiteral("gr_barverkauf_betrag")}};
const GridColumnKeys dailyReceipts = {{0, QStringLiteral("gr_tagesbons_bonnummer")},
                                      {1, QStringLiteral("gr_tagesbons_tnr")},
                                      {2, QStringLiteral("gr_tagesbons_erfassung")},
                                      {5, QStringLiteral("gr_tagesbons_betrag")}};
const GridColumnKeys closingDetails = {{0, QStringLiteral("gr_tagesabrechnung_details_bonnummer")},
                                       {1, QStringLiteral("gr_tagesabrechnung_details_tnr")},
                                       {2, QStringLiteral("gr_tagesabrechnung_details_erfassung")},
                                       {5, QStringLiteral("gr_tagesabrechnung_details_betrag")}};
const GridColumnKeys closings = {{0, QStringLiteral("gr_tagesabrechnungen_kasse")},
                                 {1, QStringLiteral("gr_tagesabrechnungen_nummer")},
                                 {2, QStringLiteral("gr_tagesabrechnungen_tagesabrechnung")}};
const GridColumnKeys journal = {
    {1, QStringLiteral("gr_journal_erfassung")},   {2, QStringLiteral("gr_journal_artikel")},
    {3, QStringLiteral("gr_journal_bezeichnung")}, {4, QStringLiteral("gr_journal_menge")},
    {5, QStringLiteral("gr_journal_betrag")},      {6, QStringLiteral("gr_journal_mwst")}};
} // namespace GridTitles

QStringList introTexts(int index) {
    QString lang;
    // Austria and Switzerland read the German introduction like Germany does; the page's design texts
    // are English and would otherwise stay.
    if (index >= 0 && index <= 2)
        lang = QStringLiteral("de");
    else if (index == 3 || index == 8)
        lang = QStringLiteral("en");
    else if (index == 4)
        lang = QStringLiteral("es");
    else
        return {};
    QStringList out;
    // When a language is picked, the list always has three entries, one for each memo.
    for (int i = 1; i <= 3; ++i)
        out << Texts::get(QStringLiteral("me_einfuehrung_%1%2").arg(lang).arg(i));
    return out;
}

void registerTranslatable(const QString& section, QObject* root, bool isWindow) {
    if (!root) return;
    prune();
    const Translatable t{section.toLower(), root, isWindow};
    translatables().push_back(t);
    // The stored texts come from a QHash, so at registration they are applied in hash order, not
    // file order.
    const auto loaded = loadedSoFar().value(t.section);
    if (!loaded.isEmpty()) applySection(root, SectionTexts(loaded.cbegin(), loaded.cend()));
    // Before any load the window keeps its design caption and introduction, since the text table
    // has not been filled from a file yet.
    if (lastIndex() >= 0) {
        applyCaption(t);
        if (t.section == QLatin1String("tischeverwaltung")) applyIntro(root, lastIndex());
    }
}

void applyGridTitles(QAbstractItemModel* model, const GridColumnKeys& columns) {
    if (!model) return;
    // setHeaderData's result is ignored, so a column the model rejects keeps its old header
    // without an error.
    for (const auto& [column, key] : columns)
        model->setHeaderData(column, Qt::Horizontal, Texts::get(key));
}

void registerGridTitles(QAbstractItemModel* model, const GridColumnKeys& columns) {
    if (!model) return;
    prune();
    grids().push_back({model, columns});
    // Titles are applied at once from the current text table; LoadTexts applies them again after
    // every load.
    applyGridTitles(model, columns);
}

namespace {
// Qt's own texts (the Yes/No of a question, the buttons of the file dialogs) in the chosen language;
// English and the own translation keep Qt's English.
void installQtTexts(int index) {
    // The one translator this function installed is kept, so switching language removes and
    // deletes the previous one before another is added.
    static QTranslator* installed = nullptr;
    if (!QCoreApplication::instance()) return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Qt locale names, one for each language index; a null entry means Qt's English texts are
    // used.
    static const char* const locales[] = {"de", "de", "de", nullptr, "es", "it", "fr", "el", nullptr};
    // An index outside 0–8 is treated like English.
    const char* locale = index >= 0 && index < 9 ? locales[index] : nullptr;
    if (!locale) return;
    auto* translator = new QTranslator;
    // The translator is kept only when both loading the qtbase catalogue and installing it
    // succeed.
    if (translator->load(QStringLiteral("qtbase_") + QLatin1String(locale),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        installed = translator;
    else
        delete translator; // not installed here: Qt's English stays
}
} // namespace

void LoadTexts(int index) {
    prune();
    installQtTexts(index);
    // A missing file reads as empty, and every lookup below then finds nothing, so all current
    // texts stay.
    const LanguageFile file = LanguageFile::read(ProgramFolder::file(languageFileName(index)));
    // The text table is filled before the windows, because captions, intro texts, grid titles and
    // the VAT word below read from it.
    loadTextTable(file, QStringLiteral("Strings"));
    loadTextTable(file, QStringLiteral("Reports"));
    for (const QString& section : kWindowSections) {
        const SectionTexts texts = windowTexts(file, section);
        // The section's store is merged, not replaced, so windows registered later also get texts
        // from earlier loads that this file lacks.
        auto& soFar = loadedSoFar()[section.toLower()];
        for (const WindowText& t : texts)
            soFar.insert(t.key.toLower() + (t.isList ? "#" : ""), t);
        for (const Translatable& t : translatables())
            if (t.section == section.toLower() && t.root) applySection(t.root, texts);
    }
    // Set before captions are applied, so a window registered from now on also gets caption and
    // introduction at once.
    lastIndex() = index;
    for (const Translatable& t : translatables()) {
        applyCaption(t);
        if (t.section == QLatin1String("tischeverwaltung") && t.root) applyIntro(t.root, index);
    }
    for (const Grid& g : grids())
        applyGridTitles(g.model, g.columns);
    AppState::instance().VatWord = Texts::get(QStringLiteral("sko_14"));
    AppState::instance().LanguageIndex = index;
    // Emitted last, after every text and AppState field has been updated.
    Q_EMIT TextEvents::instance().textsLoaded(index);
}

void ForgetLoadedTexts() {
    // Registered windows and grids stay registered; only the replay for later registrations is
    // cleared.
    loadedSoFar().clear();
    lastIndex() = -1;
}

void TranslateObjectKinds(Tdm_datenbank& dm) {
    QSqlQuery kinds = Sql::run(dm.db(), Tdm_datenbank::qry_tischtypen);
    QList<int> ids;
    // All ids are read before any update, so the select's result set is not walked while the same
    // table is written.
    while (kinds.next())
        ids << kinds.value(QStringLiteral("ID_TypNr")).toInt();
    for (int id : ids) {
        if (id < 1 || id > 7) continue;
        // Kind n reads text key sko_(15+n): id 1 gives "sko_16", id 7 gives "sko_22"; ids outside
        // 1–7 are left alone.
        const QString name = Texts::get(QStringLiteral("sko_%1").arg(15 + id)).trimmed();
        if (name.isEmpty()) continue;
        Sql::run(
            dm.db(),
            QStringLiteral("update GastroObjektTypen set Bezeichnung = :pbezeichnung where ID_TypNr = :pid"),
            {{":pbezeichnung", name}, {":pid", id}});
    }
}

TextEvents& TextEvents::instance() {
    // A function-local static: one TextEvents for the program, created on first use.
    static TextEvents events;
    return events;
}
