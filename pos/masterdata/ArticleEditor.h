#pragma once
#include "ButtonLayout.h"
#include "ListModel.h"
#include <QColor>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>
#include <array>
#include <optional>

// The article master as the article dialog edits it, and the placing of an article on a place of
// the button layout. One current row, shown by the list and the fields alike; it is browsed, edited
// (any field typed, the colour or the picture chosen) or inserted ("neuer Artikel"). Leaving an
// edited row through the list saves it; closing the dialog discards it. A new article gets its
// number when it is placed, from its button texts; an existing article keeps its number for good,
// and its search word and name follow its button texts when they change.
//
// Before every save the row is checked: a blank number drops the change silently; prices that are
// no number, carry both "," and ".", or are negative, a number longer than its column or one that
// another article has, are refused with a message naming the field, and the row stays as typed.
// The save and its audit entry go in together.
class ArticleEditor : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Browsing, Editing, Inserting };
    enum class Saved { Yes, Discarded, Refused };
    // The list filter: the design filter (till articles), a search word, or none.
    enum class Filter { TillArticles, Search, Off };

    static const QString qry_artikelsuche;
    static const QString qry_liste;
    static const QString qry_liste_kassa;
    static const QString qry_liste_suche;
    static const QString qry_artikelgruppen;
    static const QString qry_artikel_loeschen;
    static const QString qry_artikelnummer_vergeben;

    // Columns the dialog edits and saves; the other columns keep their stored values.
    static const QStringList EditedColumns;

    explicit ArticleEditor(QSqlDatabase db, QObject* parent = nullptr);

    // Showing the dialog for an assignment of the button layout editor: the placement mark set,
    // the list with its filter as the previous showing left it, sorted by Buttontext1; a new article
    // when no article was on the place, else that article (when the filter lists it).
    void open(const ArticleAssignment& assignment);
    // Closing by any way: a pending change discarded; while the placement mark is still set, the
    // article that was on the place goes back on it and is returned for the editor's button.
    std::optional<ArticleSlot> close();

    // "Speichern und Artikel auf Schaltfläche": places the current article on the place and
    // returns its button. Blank button texts raise sm_55; a refused save returns nullopt.
    std::optional<ArticleSlot> place();

    void newArticle();
    // "Übernehmen".
    Saved save();
    // "Abbrechen": the pending edit or insert discarded.
    void cancel();
    // "Artikel löschen" after sm_42 is answered Yes.
    void deleteCurrent();
    // The search buttons: tag 1–26 lists till articles whose search word begins with "A"…"Z",
    // 27 ("Alle") lists every article.
    void search(int tag);
    // Leaves the current row for another of the list; false when the edit could not be saved.
    bool moveTo(int row);

    // Field edits (enter the edit state).
    void setText(const QString& column, const QString& value);
    void setValue(const QString& column, const QVariant& value);
    // Prices 1–6 as typed; read when the row is saved.
    void setPriceText(int n, const QString& text);
    QString priceText(int n) const;
    // Leaving price 1 while inserting: prices 2–6 that are 0 take its value.
    void price1Left();
    void setColour(const QColor& colour);
    // A picture file chosen: validated, brought into BilderArchiv and stored in Bildpfad. False
    // (after its message) when the file cannot serve as a button picture.
    bool choosePicture(const QString& file);

    State state() const { return m_state; }
    bool isOpen() const { return m_state != State::Closed; }
    bool placementPending() const { return m_mark; }
    const ArticleAssignment& assignment() const { return m_in; }
    // ed_gruppe and its label: shown from a new article started in the favourites view.
    bool groupFieldShown() const { return m_groupFieldShown; }
    Filter filter() const { return m_filter; }
    const QString& searchText() const { return m_search; }

    ListModel* list() { return &m_list; }
    int currentRow() const { return m_row; }
    QVariant value(const QString& column) const;
    QString text(const QString& column) const { return value(column).toString(); }
    QColor colour() const;
    // Caption of the preview button from the two text fields.
    QString previewCaption() const;
    // All groups (number, name) for the group field.
    QList<std::pair<int, QString>> groups() const;

Q_SIGNALS:
    // The current row or its state changed: the fields show it again.
    void currentChanged();

private:
    void reloadList();
    void load(int row);
    void startInsert();
    // "neuer Artikel": the filter off, the group field shown in the favourites view, a new row.
    void beginNew();
    QSqlRecord defaults() const;
    Saved post();
    // Suchbegriff and Name_AR from the two button texts.
    void nameFromTexts();
    bool check(QString* problem);
    void write();
    QString auditText() const;
    bool numberTaken(const QString& number) const;
    void enterEdit();
    void discard();
    ArticleSlot button(bool withPicture) const;
    int groupOfGroupTable() const;

    QSqlDatabase m_db;
    ListModel m_list{5};
    ArticleAssignment m_in;
    State m_state = State::Closed;
    bool m_mark = false;
    bool m_groupFieldShown = false;
    Filter m_filter = Filter::TillArticles;
    QString m_search;
    int m_row = -1;
    QSqlRecord m_record;             // the row as edited
    QSqlRecord m_stored;             // the row as stored (empty while inserting)
    std::array<QString, 6> m_prices; // prices 1–6 as typed
};
