#pragma once
#include "ArticleJournal.h"
#include "QueryListModel.h"

class Tdm_datenbank;

// The page "Artikeljournal" of the sale window without its widgets: the span with its start and end
// times (stored), the list of receipt lines with its total and its sorting, and the article journal
// on screen or printer. The window shows this state and forwards its events here.
class JournalPage {
public:
    // List columns: "M", "Erfassung", "Artikel", "Bezeichnung", "Menge", "Betrag", "MwSt. %", "Nr.".
    enum Column {
        M,
        ErfassungColumn,
        ArtikelColumn,
        Bezeichnung,
        MengeColumn,
        Betrag,
        MwSt,
        Nr,
        ColumnCount
    };

    explicit JournalPage(Tdm_datenbank& dm);

    int till() const { return m_till; }
    void setTill(int till) { m_till = till; }

    // Days of the span (ed_vondatumj, ed_bisdatumj) and its times (stored ed_vonzeit, ed_biszeit).
    JournalSpan span() const;
    void setDays(const QDate& first, const QDate& last);
    void setStartTime(const QTime& time);
    void setEndTime(const QTime& time);
    // "nur Gruppensumme drucken" (stored).
    bool groupSumsOnly() const;
    void setGroupSumsOnly(bool on);

    // "Heute": first day today, last day tomorrow, then the list.
    void showToday();
    // "Journaldaten neu anzeigen": the list in its order and the total. A span that ends before it
    // starts is said so, the list stays empty.
    void refresh();
    bool isOpen() const { return m_list.isOpen(); }
    QueryListModel& list() { return m_list; }
    double total() const { return m_total; } // "Gesamt"

    // A click on a column title: ascending, the same column again descending, and so on. "M" and
    // "Betrag" cannot be sorted ("nach dieser Kolumne kann nicht sortiert werden!"): false.
    bool sortByColumn(int column);
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

    // "Vorschau" / "Drucken": nothing while the list is closed; an empty list says "keine Daten für
    // Druck!". The printout's amounts are rounded to the cent only. True when shown or printed.
    bool print(bool preview);
    JournalReportData reportData() const;

    // "sichern": a backup of the database at the current time into the folder of the stored setting
    // ed_datenbanksichern (empty: Sicherungen). Says "Datenbank wurde gesichert." or "Sicherungskopie
    // konnte nicht erstellt werden!"; true when written.
    bool backup();

private:
    Tdm_datenbank& m_dm;
    ArticleJournal m_journal;
    QueryListModel m_list;
    int m_till = 1;
    QDate m_first, m_last;
    int m_sortColumn = -1; // the journal's own order
    bool m_descending = false;
    double m_total = 0;
};
