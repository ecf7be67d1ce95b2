/*
 * Drives the article dialog over Artikelstamm as a state machine: Closed, Browsing, Editing and
 * Inserting. open() loads the list and selects the article previously on the button, or starts a
 * new one. The setters buffer edits in m_record and the price texts, and the first change enters
 * edit mode. post() validates the row, audits it and writes it in a transaction, then reloads the
 * list and selects the saved row again. place() puts the current article on the caller's button
 * slot; if nothing was placed, close() writes the previous article back to that slot. m_stored
 * holds the row as last read, and renames, number changes and the audit text are judged against
 * it.
 */
#include "ArticleEditor.h"
#include "ArticleRules.h"
#include "ButtonPictures.h"
#include "Clock.h"
#include "Errors.h"
#include "Money.h"
#include "Prompter.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include <QLocale>
#include <QSqlField>
#include <QSqlQuery>

const QString ArticleEditor::qry_artikelsuche =
    QStringLiteral("Select * from Artikelstamm\nwhere\nArtikel= :partikel");
const QString ArticleEditor::qry_liste =
    QStringLiteral("select Artikel, Buttontext1, Buttontext2, Preis1, Preis2, Preis3 from Artikelstamm\n"
                   "order by Buttontext1, Artikel");
const QString ArticleEditor::qry_liste_kassa =
    QStringLiteral("select Artikel, Buttontext1, Buttontext2, Preis1, Preis2, Preis3 from Artikelstamm\n"
                   "where IstKassaArtikel = 1\norder by Buttontext1, Artikel");
// :pmuster gets the trimmed search text plus '%', so this is a prefix match on Suchbegriff,
// limited to till articles.
const QString ArticleEditor::qry_liste_suche = QStringLiteral(
    "select Artikel, Buttontext1, Buttontext2, Preis1, Preis2, Preis3 from Artikelstamm\n"
    "where (IstKassaArtikel = 1) and Suchbegriff like :pmuster\norder by Buttontext1, Artikel");
const QString ArticleEditor::qry_artikelgruppen =
    QStringLiteral("select Artikelgruppe, Name_AG from Artikelgruppen\norder by Artikelgruppe");
const QString ArticleEditor::qry_artikel_loeschen =
    QStringLiteral("delete from Artikelstamm\nwhere\nArtikel= :partikel");
const QString ArticleEditor::qry_artikelnummer_vergeben =
    QStringLiteral("select count(*) from Artikelstamm\nwhere\nArtikel= :partikel");

// The columns an update writes. Each binds to a parameter named after the column in lower case,
// and columns not listed keep their stored values.
const QStringList ArticleEditor::EditedColumns = {QStringLiteral("Artikel"),
                                                  QStringLiteral("Suchbegriff"),
                                                  QStringLiteral("Name_AR"),
                                                  QStringLiteral("Buttontext1"),
                                                  QStringLiteral("Buttontext2"),
                                                  QStringLiteral("Preis1"),
                                                  QStringLiteral("Preis2"),
                                                  QStringLiteral("Preis3"),
                                                  QStringLiteral("Preis4"),
                                                  QStringLiteral("Preis5"),
                                                  QStringLiteral("Preis6"),
                                                  QStringLiteral("MWST"),
                                                  QStringLiteral("Artikelgruppe"),
                                                  QStringLiteral("Rabattfaehig"),
                                                  QStringLiteral("IstKuechenArtikel"),
                                                  QStringLiteral("IstSchankArtikel"),
                                                  QStringLiteral("Bildpfad"),
                                                  QStringLiteral("BildAufKasse"),
                                                  QStringLiteral("ButtonFarbe"),
                                                  QStringLiteral("IstFavorit"),
                                                  QStringLiteral("Favoritenreihenfolge"),
                                                  QStringLiteral("ReihenfolgeInGruppe")};

using ArticleRules::setIfPresent;

namespace {
// A hint counts only when it is not blank and not "-1". It is trimmed first, so " -1 " also counts
// as empty.
bool holdsSomething(const QString& hint) {
    const QString h = hint.trimmed();
    return !h.isEmpty() && h != QLatin1String("-1");
}

QString priceColumn(int n) {
    return QStringLiteral("Preis%1").arg(n);
}

// The label of a price field as the dialog shows it.
QString priceLabel(int n) {
    return n == 1 ? QStringLiteral("Preis") : QStringLiteral("Preis %1").arg(n);
}

// A price as its field shows it: two decimals, no thousands separator; more decimals only when the
// stored value has them, so saving the row again never changes it.
QString shownPrice(const QVariant& v) {
    // Null shows as 0.00. Example: 2.5 gives "2.50", which reads back as 2.5 and is kept; 2.125
    // gives a two-decimal text that reads back differently, so the shortest exact form "2.125" is
    // shown instead.
    const double value = v.isNull() ? 0.0 : v.toDouble();
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString text = locale.toString(value, 'f', 2);
    return locale.toDouble(text) == value ? text
                                          : locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

void audit(const QString& text) {
    // Audit entries are cut to 150 characters and are skipped when no database module exists.
    if (Tdm_datenbank::exists()) Tdm_datenbank::instance().audit(text.left(150));
}

// The update of the edited columns; its parameters are the column names and :palterartikel.
QString updateStatement() {
    // Example: Artikel becomes "Artikel = :artikel", which matches the names that write() binds.
    QStringList sets;
    for (const QString& c : ArticleEditor::EditedColumns)
        sets << c + QStringLiteral(" = :") + c.toLower();
    return QStringLiteral("update Artikelstamm set ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral("\nwhere Artikel = :palterartikel");
}
} // namespace

ArticleEditor::ArticleEditor(QSqlDatabase db, QObject* parent) : QObject(parent), m_db(std::move(db)) {}

// ---- Showing and closing -----------------------------------------------------------------------

void ArticleEditor::open(const ArticleAssignment& assignment) {
    // m_mark arms the restore in close(). place() clears it, so the previous article is written
    // back only when the dialog closes without placing.
    m_in = assignment;
    m_mark = true;
    m_groupFieldShown = false;
    m_state = State::Browsing;
    // With no previous article a new one starts at once. Otherwise the list loads under the
    // current filter, which open() does not reset. The previous article is selected, or the first
    // row if it is not listed, or nothing when the list is empty.
    if (!holdsSomething(m_in.previousArticle)) {
        beginNew();
    } else {
        reloadList();
        const int row = m_list.indexOf(m_in.previousArticle);
        load(row >= 0 ? row : (m_list.rowCount() > 0 ? 0 : -1));
    }
    Q_EMIT currentChanged();
}

std::optional<ArticleSlot> ArticleEditor::close() {
    // Pending edits are dropped, not saved, before the restore.
    if (m_state == State::Editing || m_state == State::Inserting) discard();
    std::optional<ArticleSlot> restored;
    // The restore runs only when nothing was placed since open(), the slot is a valid article
    // place and a previous article was named.
    const bool restore = m_mark && m_in.place >= 1 && m_in.place <= ButtonLayout::ArticlePlaces &&
                         holdsSomething(m_in.previousArticle);
    if (restore) {
        QSqlQuery q = Sql::run(m_db, qry_artikelsuche, {{":partikel", m_in.previousArticle}});
        if (q.next()) {
            // The previous article is read afresh and goes through post(), so it is checked,
            // audited and written like any edit. The slot number goes into the favourites or group
            // order column.
            m_record = m_stored = q.record();
            for (int n = 1; n <= 6; ++n)
                m_prices[n - 1] = shownPrice(m_record.value(priceColumn(n)));
            m_state = State::Editing;
            setIfPresent(m_record,
                         m_in.favourites ? QStringLiteral("Favoritenreihenfolge")
                                         : QStringLiteral("ReihenfolgeInGruppe"),
                         m_in.place);
            // A refused or discarded save gives no slot back.
            if (post() == Saved::Yes) restored = ButtonLayout::slotFromRecord(m_record, false);
        }
    }
    // Resets the selection and records so the next open() starts clean; m_filter and m_search are
    // kept.
    m_mark = false;
    m_state = State::Closed;
    m_row = -1;
    m_record = m_stored = QSqlRecord();
    m_list.setRows({});
    Q_EMIT currentChanged();
    return restored;
}

// ---- The list ----------------------------------------------------------------------------------

void ArticleEditor::reloadList() {
    // Off lists every article and TillArticles only till articles; Search matches m_search as a
    // prefix.
    QSqlQuery q =
        m_filter == Filter::Off ? Sql::run(m_db, qry_liste)
        : m_filter == Filter::TillArticles
            ? Sql::run(m_db, qry_liste_kassa)
            : Sql::run(m_db, qry_liste_suche, {{":pmuster", m_search.trimmed() + QLatin1Char('%')}});
    QList<ListModel::Row> rows;
    while (q.next()) {
        ListModel::Row row;
        row.key = q.value(0).toString();
        // Cells hold the two button texts and the first three prices. The key is the article
        // number that load() and indexOf() use.
        row.cells = {q.value(1).toString(), q.value(2).toString(), q.value(3).toDouble(),
                     q.value(4).toDouble(), q.value(5).toDouble()};
        rows << row;
    }
    m_list.setRows(std::move(rows));
}

void ArticleEditor::load(int row) {
    m_state = State::Browsing;
    // An out-of-range row, such as -1 or rowCount(), selects nothing and leaves both records
    // empty.
    m_row = row >= 0 && row < m_list.rowCount() ? row : -1;
    m_record = m_stored = QSqlRecord();
    if (m_row >= 0) {
        QSqlQuery q = Sql::run(m_db, qry_artikelsuche, {{":partikel", m_list.keyAt(m_row)}});
        // m_stored keeps the row as read, so later edits can be compared with it. An article
        // deleted since the list was read leaves both records empty.
        if (q.next()) m_record = m_stored = q.record();
    }
    for (int n = 1; n <= 6; ++n)
        m_prices[n - 1] = m_record.isEmpty() ? QString() : shownPrice(m_record.value(priceColumn(n)));
}

bool ArticleEditor::moveTo(int row) {
    if (!isOpen()) return false;
    if (m_state == State::Editing || m_state == State::Inserting) {
        // Leaving a row saves its pending edits first. Only a refused save keeps the dialog on
        // that row; a discarded one moves on.
        if (post() == Saved::Refused) return false;
    }
    load(row);
    Q_EMIT currentChanged();
    return true;
}

void ArticleEditor::search(int tag) {
    // Tags 1 to 26 search for A to Z, and 27 clears the search. Example: tag 3 sets "C", so the
    // list holds till articles whose Suchbegriff starts with C. A cleared search turns the filter
    // Off, so every article is listed.
    if (!isOpen() || tag < 1 || tag > 27) return;
    if ((m_state == State::Editing || m_state == State::Inserting) && post() == Saved::Refused) return;
    m_search = tag <= 26 ? QString(QChar(u'A' + tag - 1)) : QString();
    m_filter = m_search.trimmed().isEmpty() ? Filter::Off : Filter::Search;
    reloadList();
    load(m_list.rowCount() > 0 ? 0 : -1);
    Q_EMIT currentChanged();
}

QList<std::pair<int, QString>> ArticleEditor::groups() const {
    QList<std::pair<int, QString>> out;
    QSqlQuery q = Sql::run(m_db, qry_artikelgruppen);
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString()});
    return out;
}

int ArticleEditor::groupOfGroupTable() const {
    const QList<std::pair<int, QString>> all = groups();
    // The lowest-numbered group, or 1 when the table has none.
    return all.isEmpty() ? 1 : all.first().first;
}

// ---- Editing -----------------------------------------------------------------------------------

QSqlRecord ArticleEditor::defaults() const {
    // Starts from the table's columns with every value null, so the insert in write() names only
    // the columns that rules or edits fill.
    QSqlRecord r = Tdm_datenbank::tableColumns(m_db, QStringLiteral("Artikelstamm"));
    for (int i = 0; i < r.count(); ++i)
        r.setNull(i);
    ArticleRules::setNewArticleDefaults(r);
    setIfPresent(r, QStringLiteral("Anlagedatum"), Clock::instance().now());
    bool ok = false;
    const int group = m_in.group.trimmed().toInt(&ok);
    // A group page with a numeric group puts the new article in that group; favourites or a
    // non-numeric group take the first group.
    setIfPresent(r, QStringLiteral("Artikelgruppe"), !m_in.favourites && ok ? group : groupOfGroupTable());
    return r;
}

void ArticleEditor::startInsert() {
    m_record = defaults();
    // An empty m_stored means the row was never saved, so auditText() reports no price or group
    // change for it.
    m_stored = QSqlRecord();
    for (int n = 1; n <= 6; ++n)
        m_prices[n - 1] = shownPrice(m_record.value(priceColumn(n)));
    m_state = State::Inserting;
}

void ArticleEditor::newArticle() {
    // Pressing New while already inserting keeps the row being typed.
    if (!isOpen() || m_state == State::Inserting) return;
    // A pending edit is saved first; only a refused save stops the new row.
    if (m_state == State::Editing && post() == Saved::Refused) return;
    beginNew();
    Q_EMIT currentChanged();
}

void ArticleEditor::beginNew() {
    // The filter is cleared so the list around the new row shows every article.
    m_filter = Filter::Off;
    m_search.clear();
    reloadList();
    m_row = -1;
    if (m_in.favourites) m_groupFieldShown = true;
    startInsert();
}

void ArticleEditor::enterEdit() {
    if (m_state != State::Browsing) return;
    if (m_row < 0)
        startInsert(); // typing into an empty list starts a new row
    else
        m_state = State::Editing;
}

void ArticleEditor::setText(const QString& column, const QString& value) {
    setValue(column, value);
}

void ArticleEditor::setValue(const QString& column, const QVariant& value) {
    if (!isOpen()) return;
    enterEdit();
    // The first change switches Browsing to Editing, or to Inserting when nothing is selected,
    // before the value goes into m_record.
    setIfPresent(m_record, column, value);
}

void ArticleEditor::setPriceText(int n, const QString& text) {
    if (!isOpen() || n < 1 || n > 6) return;
    enterEdit();
    // The text is kept as typed. The column changes only when the text parses, so a bad price
    // stays visible until check() reports it on save.
    m_prices[n - 1] = text;
    if (const auto price = ArticleRules::parsePrice(text, priceLabel(n), nullptr))
        setIfPresent(m_record, priceColumn(n), *price);
}

QString ArticleEditor::priceText(int n) const {
    return n >= 1 && n <= 6 ? m_prices[n - 1] : QString();
}

void ArticleEditor::price1Left() {
    // Only for a new article: the first price is copied into every other price still at 0, and
    // null reads as 0. Example: with Preis1 at 3.5 and Preis4 already at 4, prices 2, 3, 5 and 6
    // become 3.5.
    if (m_state != State::Inserting) return;
    const auto price = ArticleRules::parsePrice(m_prices[0], priceLabel(1), nullptr);
    if (!price) return;
    for (int n = 2; n <= 6; ++n) {
        if (m_record.value(priceColumn(n)).toDouble() != 0.0) continue;
        setIfPresent(m_record, priceColumn(n), *price);
        m_prices[n - 1] = shownPrice(*price);
    }
    Q_EMIT currentChanged();
}

void ArticleEditor::setColour(const QColor& colour) {
    // Needs a selected row or a new one; an invalid colour is ignored.
    if (!isOpen() || (m_row < 0 && m_state != State::Inserting) || !colour.isValid()) return;
    setValue(QStringLiteral("ButtonFarbe"), ArticleRules::windowsColour(colour));
    Q_EMIT currentChanged();
}

bool ArticleEditor::choosePicture(const QString& file) {
    if (!isOpen() || file.isEmpty()) return false;
    QString problem;
    // Bildpfad gets the path that import() returns, not the chosen file. On failure the problem
    // text is shown and the record stays unchanged.
    const auto stored = PictureArchive::import(file, ButtonPictures::ButtonBound, &problem);
    if (!stored) {
        Prompter::instance().message(problem);
        return false;
    }
    setText(QStringLiteral("Bildpfad"), *stored);
    Q_EMIT currentChanged();
    return true;
}

QVariant ArticleEditor::value(const QString& column) const {
    return m_record.value(column);
}

QColor ArticleEditor::colour() const {
    return ButtonGrid::colourOf(value(QStringLiteral("ButtonFarbe")));
}

QString ArticleEditor::previewCaption() const {
    return ButtonGrid::caption(text(QStringLiteral("Buttontext1")), text(QStringLiteral("Buttontext2")));
}

// ---- Saving ------------------------------------------------------------------------------------

void ArticleEditor::discard() {
    // Reloads the current row from the database, dropping buffered edits. For a new row (m_row is
    // -1) the record is emptied and the state returns to Browsing.
    load(m_row);
}

void ArticleEditor::cancel() {
    if (m_state != State::Editing && m_state != State::Inserting) return;
    discard();
    Q_EMIT currentChanged();
}

ArticleEditor::Saved ArticleEditor::save() {
    // Nothing pending counts as saved.
    if (m_state != State::Editing && m_state != State::Inserting) return Saved::Yes;
    const Saved saved = post();
    Q_EMIT currentChanged();
    return saved;
}

bool ArticleEditor::numberTaken(const QString& number) const {
    return Sql::scalar(m_db, qry_artikelnummer_vergeben, {{":partikel", number}}).toInt() > 0;
}

bool ArticleEditor::check(QString* problem) {
    // Every price text must parse, and the first failure fills problem and stops. Parsed values
    // overwrite the price columns, so texts that never parsed while typing are caught here.
    for (int n = 1; n <= 6; ++n) {
        const auto price = ArticleRules::parsePrice(m_prices[n - 1], priceLabel(n), problem);
        if (!price) return false;
        setIfPresent(m_record, priceColumn(n), *price);
    }
    const QString number = text(QStringLiteral("Artikel")).trimmed();
    // The number is measured after trimming, and that trimmed number is what gets saved at the
    // end.
    if (number.size() > ArticleRules::NumberWidth) {
        *problem = QStringLiteral("Die Artikelnummer \"%1\" ist länger als %2 Zeichen.")
                       .arg(number)
                       .arg(ArticleRules::NumberWidth);
        return false;
    }
    // An edited article is checked for a clash only when its number changed; an unchanged number
    // would find the article itself.
    const bool newNumber = m_state == State::Inserting ||
                           number != m_stored.value(QStringLiteral("Artikel")).toString().trimmed();
    if (newNumber && numberTaken(number)) {
        *problem = QStringLiteral("Die Artikelnummer \"%1\" ist bereits vergeben.").arg(number);
        return false;
    }
    for (const char* column : {"Buttontext1", "Buttontext2"}) {
        if (text(QLatin1String(column)).size() > ArticleRules::ButtonTextWidth) {
            *problem = QStringLiteral("%1 ist länger als %2 Zeichen.")
                           .arg(QLatin1String(column))
                           .arg(ArticleRules::ButtonTextWidth);
            return false;
        }
    }
    // MWST holds slot 1 to 4, shown as A to D. Null or 0 fails here.
    const int vat = value(QStringLiteral("MWST")).toInt();
    if (vat < 1 || vat > 4) {
        *problem = QStringLiteral("Der Mehrwertsteuersatz muss A, B, C oder D sein.");
        return false;
    }
    setIfPresent(m_record, QStringLiteral("Artikel"), number);
    return true;
}

QString ArticleEditor::auditText() const {
    QString t = QStringLiteral("Artikel: ") + text(QStringLiteral("Artikel"));
    for (int n = 1; n <= 6; ++n) {
        const QVariant before = m_stored.value(priceColumn(n));
        const QVariant after = m_record.value(priceColumn(n));
        // Only prices present both before and after that differ are logged. Example: Preis2 going
        // from 3 to 3.5 appends " Preis2 ", then the two amounts joined by '>'.
        if (before.isNull() || after.isNull() || before.toDouble() == after.toDouble()) continue;
        t += QStringLiteral(" Preis%1 ").arg(n) + LocaleAmountText(before.toDouble()) +
             QLatin1Char('>') + LocaleAmountText(after.toDouble());
    }
    const QVariant before = m_stored.value(QStringLiteral("Artikelgruppe"));
    const QVariant after = m_record.value(QStringLiteral("Artikelgruppe"));
    if (!before.isNull() && !after.isNull() && before.toInt() != after.toInt())
        t += QStringLiteral(" Artikelgruppe %1>%2").arg(before.toInt()).arg(after.toInt());
    // Cut to 150 characters, like every audit entry.
    return t.left(150);
}

void ArticleEditor::write() {
    // An insert names only the non-null columns and binds each one as :c plus its index. Example:
    // filled columns 0, 2 and 5 give :c0, :c2 and :c5.
    if (m_state == State::Inserting) {
        QStringList columns, names;
        for (int i = 0; i < m_record.count(); ++i) {
            if (m_record.isNull(i)) continue;
            columns << m_record.fieldName(i);
            names << QStringLiteral(":c%1").arg(i);
        }
        QSqlQuery q = Sql::prepare(
            m_db, QStringLiteral("insert into Artikelstamm (") + columns.join(QStringLiteral(", ")) +
                      QStringLiteral(") values (") + names.join(QStringLiteral(", ")) + QLatin1Char(')'));
        for (int i = 0; i < m_record.count(); ++i)
            if (!m_record.isNull(i)) q.bindValue(QStringLiteral(":c%1").arg(i), m_record.value(i));
        Sql::exec(q);
        return;
    }
    // Built once. The where clause uses the stored number, so a changed Artikel renumbers the same
    // row.
    static const QString update = updateStatement();
    QSqlQuery q = Sql::prepare(m_db, update);
    for (const QString& c : EditedColumns)
        q.bindValue(QLatin1Char(':') + c.toLower(), m_record.value(c));
    q.bindValue(QStringLiteral(":palterartikel"), m_stored.value(QStringLiteral("Artikel")));
    Sql::exec(q);
}

void ArticleEditor::nameFromTexts() {
    const QString full =
        ArticleRules::fullText(text(QStringLiteral("Buttontext1")), text(QStringLiteral("Buttontext2")));
    // Both the search word and the long name come from one combined text, each cut to its own
    // column width.
    setIfPresent(m_record, QStringLiteral("Suchbegriff"), full.left(ArticleRules::SearchWordWidth));
    setIfPresent(m_record, QStringLiteral("Name_AR"), full.left(ArticleRules::NameWidth));
}

ArticleEditor::Saved ArticleEditor::post() {
    // A blank article number leaves nothing worth keeping: the edits are dropped, not refused.
    if (text(QStringLiteral("Artikel")).trimmed().isEmpty()) {
        discard();
        return Saved::Discarded;
    }
    // New button texts of an existing article rename it; its number stays.
    if (m_state == State::Editing) {
        for (const char* column : {"Buttontext1", "Buttontext2"}) {
            if (text(QLatin1String(column)) != m_stored.value(QLatin1String(column)).toString()) {
                nameFromTexts();
                break;
            }
        }
    }
    QString problem;
    // check() can rewrite the price and number columns, so it runs before the audit text is built
    // and the row is written.
    if (!check(&problem)) {
        Prompter::instance().message(problem);
        return Saved::Refused;
    }
    {
        // The audit entry and the row are committed together; commit is reached only when write()
        // returns.
        Transaction t(m_db);
        audit(auditText());
        write();
        t.commit();
    }
    // Read after check(), so this is the trimmed number.
    const QString key = text(QStringLiteral("Artikel"));
    reloadList();
    // The list is reloaded so a new or renumbered article shows, then the saved row is found again
    // by its number.
    const int row = m_list.indexOf(key);
    if (row >= 0) {
        load(row);
    } else {
        // Saved but not listed under the filter: the row stays current until the next move.
        m_state = State::Browsing;
        m_row = -1;
        QSqlQuery q = Sql::run(m_db, qry_artikelsuche, {{":partikel", key}});
        if (q.next()) m_record = m_stored = q.record();
    }
    return Saved::Yes;
}

// ---- Deleting and placing ----------------------------------------------------------------------

void ArticleEditor::deleteCurrent() {
    // Needs a selected row or a new one, and the user must confirm first.
    if (!isOpen() || (m_row < 0 && m_state != State::Inserting)) return;
    if (!Prompter::instance().confirm(Texts::get(QStringLiteral("sm_42")))) return;
    // A new row that was never saved is only dropped.
    if (m_state == State::Inserting) {
        discard();
        Q_EMIT currentChanged();
        return;
    }
    // Deletes by the stored number, not the edited one.
    const QString number = m_stored.value(QStringLiteral("Artikel")).toString();
    {
        Transaction t(m_db);
        audit(QStringLiteral("Artikel: ") + number + QStringLiteral(" wurde gelöscht"));
        Sql::run(m_db, qry_artikel_loeschen, {{":partikel", number}});
        t.commit();
    }
    const int row = m_row;
    reloadList();
    // Stays at the same index, or moves to the new last row. An emptied list gives -1, which
    // load() treats as no selection.
    load(std::min(row, m_list.rowCount() - 1));
    Q_EMIT currentChanged();
}

ArticleSlot ArticleEditor::button(bool withPicture) const {
    return ButtonLayout::slotFromRecord(m_record, withPicture);
}

std::optional<ArticleSlot> ArticleEditor::place() {
    // Placing cancels the restore in close(), even when it fails below.
    m_mark = false;
    if (!isOpen() || (m_row < 0 && m_state != State::Inserting)) return std::nullopt;
    const QString text1 = text(QStringLiteral("Buttontext1"));
    const QString text2 = text(QStringLiteral("Buttontext2"));
    // An article with no button text cannot be placed; this throws instead of prompting.
    if ((text1 + text2).trimmed().isEmpty()) throw ETestException(Texts::get(QStringLiteral("sm_55")));
    if (m_in.place < 1 || m_in.place > ButtonLayout::ArticlePlaces) {
        Prompter::instance().message(
            QStringLiteral("Schaltfläche %1 gibt es nicht; Artikel haben die Plätze 1 bis 84.")
                .arg(m_in.place));
        return std::nullopt;
    }
    bool ok = false;
    const int group = m_in.group.trimmed().toInt(&ok);
    // Favourites need no group; a group page needs a numeric group.
    if (!m_in.favourites && !ok) {
        Prompter::instance().message(QStringLiteral("\"%1\" ist keine Artikelgruppe.").arg(m_in.group));
        return std::nullopt;
    }
    // Enters Editing, or Inserting when nothing is selected, so the slot columns count as pending
    // edits.
    enterEdit();
    if (m_in.favourites) {
        setIfPresent(m_record, QStringLiteral("IstFavorit"), 1);
        setIfPresent(m_record, QStringLiteral("Favoritenreihenfolge"), m_in.place);
    } else {
        setIfPresent(m_record, QStringLiteral("Artikelgruppe"), group);
        setIfPresent(m_record, QStringLiteral("ReihenfolgeInGruppe"), m_in.place);
    }
    // Only a new article is numbered here. An existing one keeps its number whatever its texts:
    // open positions, receipts and journals refer to it by that number.
    const QString prefix = ArticleRules::numberPrefix(text1, text2);
    // A new article is renumbered only when its number does not already start with the prefix made
    // from its texts.
    if (m_state == State::Inserting && !text(QStringLiteral("Artikel")).trimmed().startsWith(prefix)) {
        // Seeded from the clock; a number another article has is drawn again.
        const quint32 seed = quint32(Clock::instance().now().toMSecsSinceEpoch());
        QString number = ArticleRules::newNumber(prefix, seed);
        // Up to 19 more draws, seeded with seed+1 onward. If every one is taken, the last number
        // stays and check() refuses it as taken.
        for (quint32 i = 1; i < 20 && numberTaken(number); ++i)
            number = ArticleRules::newNumber(prefix, seed + i);
        setIfPresent(m_record, QStringLiteral("Artikel"), number);
        // A new article's names follow its texts here; for an existing article, post() renames it
        // when its texts changed.
        nameFromTexts();
    }
    if (!text(QStringLiteral("Bildpfad")).trimmed().isEmpty())
        setIfPresent(m_record, QStringLiteral("BildAufKasse"), 1);
    if (post() != Saved::Yes) {
        Q_EMIT currentChanged();
        return std::nullopt;
    }
    Q_EMIT currentChanged();
    // The slot built from the saved record, picture included.
    return button(true);
}
