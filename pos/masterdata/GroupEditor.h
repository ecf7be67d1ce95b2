#pragma once
#include "ButtonLayout.h"
#include "ListModel.h"
#include <QObject>
#include <QSqlDatabase>
#include <optional>

// The till's article groups (Artikelgruppen rows with IstKassaGruppe = 1) as the group dialog
// edits them, and the placing of a group on a group place of the button layout. One current group;
// it is browsed, edited (its name typed) or inserted ("neue Gruppe", numbered highest + 1 over all
// groups). A blank name drops the change silently. Unlike the article dialog, closing saves a
// pending change.
class GroupEditor : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Browsing, Editing, Inserting };

    static const QString qry_letzte_artikelgruppennummer;
    static const QString qry_gruppensuche;
    static const QString qry_gruppenliste;
    static const QString qry_gruppe_anlegen;
    static const QString qry_gruppe_speichern;
    static const QString qry_gruppe_loeschen;
    static const QString qry_artikel_der_gruppe;

    // Width of the group name column (Name_AG).
    static constexpr int NameWidth = 50;

    explicit GroupEditor(QSqlDatabase db, QObject* parent = nullptr);

    // Showing the dialog for an assignment of the button layout editor: the placement mark set; a new
    // group when no group was on the place, else that group.
    void open(const GroupAssignment& assignment);
    // Closing by any way: a pending change saved (or dropped when that fails); while the placement
    // mark is still set, the group that was on the place goes back on it. Returns the group now on
    // the place (caption and hint) for the editor's button, or nullopt.
    std::optional<GroupSlot> close();
    // "Gruppe auf Schaltfläche": places the current group; returns its button or nullopt. A blank
    // name places nothing and still ends the dialog; a refused save or an empty list keeps it open
    // (dialogEnds() tells which).
    std::optional<GroupSlot> place();
    bool dialogEnds() const { return m_ends; }

    void newGroup();
    // "Übernehmen": saves a pending change. False when it was refused.
    bool save();
    // "Abbrechen": the pending edit or insert discarded.
    void cancel();
    // "Gruppe löschen" after sm_41 is answered Yes. A group that still has articles is kept and the
    // user told how many.
    void deleteCurrent();
    bool moveTo(int row);
    void setName(const QString& name);

    State state() const { return m_state; }
    bool isOpen() const { return m_state != State::Closed; }
    bool placementPending() const { return m_mark; }
    const GroupAssignment& assignment() const { return m_in; }
    ListModel* list() { return &m_list; }
    int currentRow() const { return m_row; }
    int number() const { return m_number; }
    const QString& name() const { return m_name; }

Q_SIGNALS:
    void currentChanged();

private:
    enum class Saved { Yes, Discarded, Refused };
    Saved post();
    void reloadList();
    void load(int row);
    void startInsert();

    QSqlDatabase m_db;
    ListModel m_list{1};
    GroupAssignment m_in;
    State m_state = State::Closed;
    bool m_mark = false;
    bool m_ends = false;
    int m_row = -1;
    // The current group as edited.
    int m_number = 0;
    QString m_name;
    int m_order = 0;
};
