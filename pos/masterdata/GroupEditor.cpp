/*
 * Keeps one current article group from the till's group list and moves it through Browsing,
 * Editing and Inserting, writing it to Artikelgruppen through the fixed queries. open loads the
 * list and picks either the group that was on the button place or a fresh insert. Every save path
 * goes through post, which checks the name, inserts or updates, reloads the list and reselects the
 * saved group by number. place writes the assignment's place into Reihenfolge and saves. close
 * saves or drops a pending change and, while the placement mark is still set, writes the previous
 * group's place back; currentChanged follows each change of current group or state.
 */
#include "GroupEditor.h"
#include "Prompter.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include <QSqlQuery>
#include <QSqlRecord>

const QString GroupEditor::qry_letzte_artikelgruppennummer =
    QStringLiteral("select MAX(Artikelgruppe) as Letzte_Artikelgruppe\nfrom Artikelgruppen");
const QString GroupEditor::qry_gruppensuche =
    QStringLiteral("Select * from Artikelgruppen\nwhere\nArtikelgruppe= :pgruppe");
const QString GroupEditor::qry_gruppenliste = QStringLiteral(
    "select Artikelgruppe, Name_AG from Artikelgruppen\nwhere (IstKassaGruppe = 1)\norder by Artikelgruppe");
const QString GroupEditor::qry_gruppe_anlegen =
    QStringLiteral("insert into Artikelgruppen (Artikelgruppe, Name_AG, IstKassaGruppe, Reihenfolge)\n"
                   "values (:pgruppe, :pname, 1, :preihenfolge)");
const QString GroupEditor::qry_gruppe_speichern =
    QStringLiteral("update Artikelgruppen\nset Name_AG = :pname, Reihenfolge = "
                   ":preihenfolge\nwhere\nArtikelgruppe = :pgruppe");
const QString GroupEditor::qry_gruppe_loeschen =
    QStringLiteral("delete from Artikelgruppen\nwhere\nArtikelgruppe = :pgruppe");
const QString GroupEditor::qry_artikel_der_gruppe =
    QStringLiteral("select count(*) from Artikelstamm\nwhere\nArtikelgruppe = :pgruppe");

namespace {
// A hint names a group only when, after trimming, it is neither blank nor "-1"; so " -1 " counts
// as none.
bool holdsSomething(const QString& hint) {
    const QString h = hint.trimmed();
    return !h.isEmpty() && h != QLatin1String("-1");
}
} // namespace

GroupEditor::GroupEditor(QSqlDatabase db, QObject* parent) : QObject(parent), m_db(std::move(db)) {}

void GroupEditor::open(const GroupAssignment& assignment) {
    m_in = assignment;
    m_mark = true;
    m_state = State::Browsing;
    reloadList();
    if (!holdsSomething(m_in.previousGroup)) {
        startInsert();
    } else {
        // The list is keyed by int group number, so the trimmed hint is converted before the
        // lookup; a group that is not listed falls back to the first row, or to no row on an empty
        // list.
        const int row = m_list.indexOf(m_in.previousGroup.trimmed().toInt());
        load(row >= 0 ? row : (m_list.rowCount() > 0 ? 0 : -1));
    }
    Q_EMIT currentChanged();
}

std::optional<GroupSlot> GroupEditor::close() {
    if (m_state == State::Editing || m_state == State::Inserting) {
        try {
            // A refused save (name too long) or a discarded one (blank name) both end in reloading
            // the stored values, so a closed dialog never keeps a half-edited group.
            if (post() != Saved::Yes) load(m_row);
        } catch (const std::exception&) {
            load(m_row); // a change that cannot be saved is dropped
        }
    }
    std::optional<GroupSlot> restored;
    // The mark is still set only when place() was not called since open. Example: assignment {3,
    // "12"} puts group 12 back with Reihenfolge 3 and returns its caption and hint "12".
    const bool restore = m_mark && m_in.place >= 1 && m_in.place <= ButtonLayout::GroupPlaces &&
                         holdsSomething(m_in.previousGroup);
    if (restore) {
        const int group = m_in.previousGroup.trimmed().toInt();
        QSqlQuery q = Sql::run(m_db, qry_gruppensuche, {{":pgruppe", group}});
        // A group deleted in the meantime is not found, so nothing is restored and nullopt is
        // returned.
        if (q.next()) {
            const QString name = q.record().value(QStringLiteral("Name_AG")).toString();
            Sql::run(m_db, qry_gruppe_speichern,
                     {{":pname", name}, {":preihenfolge", m_in.place}, {":pgruppe", group}});
            restored = GroupSlot{name, QString::number(group)};
        }
    }
    m_mark = false;
    m_state = State::Closed;
    m_row = -1;
    // The list is emptied and m_row set to −1, so a closed editor shows no rows and no current
    // group.
    m_list.setRows({});
    Q_EMIT currentChanged();
    return restored;
}

void GroupEditor::reloadList() {
    QSqlQuery q = Sql::run(m_db, qry_gruppenliste);
    QList<ListModel::Row> rows;
    // Each row is keyed by group number and has the name as its one cell, in group-number order
    // from the query.
    while (q.next())
        rows << ListModel::Row{q.value(0).toInt(), {q.value(1).toString()}};
    m_list.setRows(std::move(rows));
}

void GroupEditor::load(int row) {
    m_state = State::Browsing;
    // A row out of range, −1 included, leaves no current group, with number, name and order
    // cleared.
    m_row = row >= 0 && row < m_list.rowCount() ? row : -1;
    m_number = 0;
    m_name.clear();
    m_order = 0;
    if (m_row < 0) return;
    QSqlQuery q = Sql::run(m_db, qry_gruppensuche, {{":pgruppe", m_list.keyAt(m_row)}});
    // A listed group whose row is gone keeps m_row but leaves the fields cleared.
    if (!q.next()) return;
    const QSqlRecord r = q.record();
    m_number = r.value(QStringLiteral("Artikelgruppe")).toInt();
    m_name = r.value(QStringLiteral("Name_AG")).toString();
    m_order = r.value(QStringLiteral("Reihenfolge")).toInt();
}

void GroupEditor::startInsert() {
    QSqlQuery q = Sql::run(m_db, qry_letzte_artikelgruppennummer);
    // MAX is NULL on an empty table, so the first group gets 1; otherwise highest + 1, e.g. 11
    // gives 12. post draws the number again before inserting.
    m_number = q.next() && !q.value(0).isNull() ? q.value(0).toInt() + 1 : 1;
    m_name.clear();
    m_order = 0;
    m_state = State::Inserting;
}

bool GroupEditor::moveTo(int row) {
    if (!isOpen()) return false;
    // A pending change is saved first; only a refused save keeps the current row and returns
    // false, while a discarded one still moves.
    if ((m_state == State::Editing || m_state == State::Inserting) && post() == Saved::Refused) return false;
    load(row);
    Q_EMIT currentChanged();
    return true;
}

void GroupEditor::newGroup() {
    // A second "neue Gruppe" during an insert does nothing, so the typed name is kept.
    if (!isOpen() || m_state == State::Inserting) return;
    if (m_state == State::Editing && post() == Saved::Refused) return;
    startInsert();
    Q_EMIT currentChanged();
}

void GroupEditor::setName(const QString& name) {
    if (!isOpen()) return;
    if (m_state == State::Browsing) {
        if (m_row < 0)
            startInsert(); // typing into an empty list starts a new group
        else
            m_state = State::Editing;
    }
    m_name = name;
}

bool GroupEditor::save() {
    if (m_state != State::Editing && m_state != State::Inserting) return true;
    const Saved saved = post();
    Q_EMIT currentChanged();
    return saved != Saved::Refused;
}

void GroupEditor::cancel() {
    if (m_state != State::Editing && m_state != State::Inserting) return;
    load(m_row);
    Q_EMIT currentChanged();
}

GroupEditor::Saved GroupEditor::post() {
    // A blank name drops the change without a message; load puts the state back to Browsing.
    if (m_name.trimmed().isEmpty()) {
        load(m_row);
        return Saved::Discarded;
    }
    // The length is counted before trimming, so trailing spaces count toward NameWidth (50).
    if (m_name.size() > NameWidth) {
        Prompter::instance().message(
            QStringLiteral("Der Gruppenname ist länger als %1 Zeichen; bitte kürzen.").arg(NameWidth));
        return Saved::Refused;
    }
    if (m_state == State::Inserting) {
        // The number is drawn again right before the insert: another till may have taken it.
        QSqlQuery q = Sql::run(m_db, qry_letzte_artikelgruppennummer);
        m_number = q.next() && !q.value(0).isNull() ? q.value(0).toInt() + 1 : 1;
        Sql::run(m_db, qry_gruppe_anlegen,
                 {{":pgruppe", m_number}, {":pname", m_name}, {":preihenfolge", m_order}});
    } else {
        Sql::run(m_db, qry_gruppe_speichern,
                 {{":pname", m_name}, {":preihenfolge", m_order}, {":pgruppe", m_number}});
    }
    const int number = m_number;
    reloadList();
    // The saved group is reselected by its number in the reloaded list.
    load(m_list.indexOf(number));
    return Saved::Yes;
}

void GroupEditor::deleteCurrent() {
    // Nothing can be deleted without a current row, unless an insert is pending.
    if (!isOpen() || (m_row < 0 && m_state != State::Inserting)) return;
    if (m_state == State::Inserting) {
        // A pending insert is not in the table yet, so confirming sm_41 only discards it.
        if (!Prompter::instance().confirm(Texts::get(QStringLiteral("sm_41")))) return;
        cancel();
        return;
    }
    // Any Artikelstamm row of this group counts, whether a till article or not.
    const int articles = Sql::scalar(m_db, qry_artikel_der_gruppe, {{":pgruppe", m_number}}).toInt();
    if (articles > 0) {
        Prompter::instance().message(
            QStringLiteral("Die Artikelgruppe \"%1\" enthält noch %2 Artikel und wird nicht gelöscht.\r"
                           "Ordnen Sie die Artikel zuerst einer anderen Gruppe zu oder löschen Sie sie.")
                .arg(m_name)
                .arg(articles));
        return;
    }
    if (!Prompter::instance().confirm(Texts::get(QStringLiteral("sm_41")))) return;
    {
        // The audit entry and the delete both run inside the Transaction object, which is
        // committed only after both.
        Transaction t(m_db);
        if (Tdm_datenbank::exists())
            Tdm_datenbank::instance().audit(QStringLiteral("Artikelgruppe: %1 wurde gelöscht").arg(m_number));
        Sql::run(m_db, qry_gruppe_loeschen, {{":pgruppe", m_number}});
        t.commit();
    }
    const int row = m_row;
    reloadList();
    // The same index is selected again, now holding the next group; after the last row it is the
    // new last one, and on an empty list −1.
    load(std::min(row, m_list.rowCount() - 1));
    Q_EMIT currentChanged();
}

std::optional<GroupSlot> GroupEditor::place() {
    // The mark is cleared first, so even a failed place keeps close from putting the previous
    // group back; m_ends stays false until the result is known.
    m_mark = false;
    m_ends = false;
    if (!isOpen() || (m_row < 0 && m_state != State::Inserting)) return std::nullopt;
    if (m_in.place < 1 || m_in.place > ButtonLayout::GroupPlaces) {
        Prompter::instance().message(
            QStringLiteral("Schaltfläche %1 gibt es nicht; Gruppen haben die Plätze 1 bis 20.")
                .arg(m_in.place));
        return std::nullopt;
    }
    // Browsing becomes Editing so that post writes the new order even when no name was typed;
    // place 7 gives Reihenfolge 7.
    if (m_state == State::Browsing) m_state = State::Editing;
    m_order = m_in.place;
    const Saved saved = post();
    Q_EMIT currentChanged();
    // A blank name (Discarded) still ends the dialog but places nothing; only a refused save keeps
    // it open.
    m_ends = saved != Saved::Refused;
    if (saved != Saved::Yes) return std::nullopt;
    return GroupSlot{m_name, QString::number(m_number)};
}
