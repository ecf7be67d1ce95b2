#pragma once
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class QSqlRecord;

// One open position: a row of GastroPositionen. Within its table it is known by Position_X.
struct Position {
    int Tischnummer = 0;
    int Position_X = 0;
    QString Artikel;
    QString ArtikelName;
    double Menge = 0;
    double MengeAbrechnen = 0;
    double Preis = 0;
    double PreisOriginal = 0;
    double Einkaufspreis = 0;
    double Rabatt = 0;
    double RabattFuerAnzeige = 0;
    double Gesamt = 0;
    QString Einheit;
    QString Text;
    QString Info;
    double BonBetrag = 0;
    QDateTime ZeitStempel;
    QString ZeitStempelString;
    int Erledigt = 0;
    int IstKuechenArtikel = 0;
    int IstSchankArtikel = 0;
    QString KuechenInfo;
    QString Bilddatei;
    QString Markierung;
    QString Angestellter;
    int MWSTSatz = 0;
    int Lagerfuehrung = 0;

    // Marked for settlement (wholly or in part): MengeAbrechnen is not 0.
    bool WirdAbgerechnet() const;
    // Amount of the ordered quantity under the rounding mode (the grid's Betrag).
    double Betrag(int roundingMode) const;
    // Amount of the marked quantity (what the table total sums).
    double markedAmount(int roundingMode) const;

    static Position fromRecord(const QSqlRecord& r);
};

// The values of one receipt row that booking writes (columns of BarverkaeufeGastro).
struct ReceiptRowValues {
    int ID_Barverkaufspositionen = 0;
    int Firma = 1;
    int Periode_bv = 0;
    int Barverkauf_nr = 0;
    int Position_X = 0;
    QDateTime Erfassung;
    int Kassa = 1;
    QString KassenID;
    int Tischnummer = 0;
    QString Tischbezeichnung;
    QString Angestellte;
    QString Artikel;
    QString ArtikelName; // the article text as booked; the line keeps it whatever becomes of the article
    double Menge = 0, Preis = 0, PreisOriginal = 0, Rabatt = 0, Einkaufspreis = 0, RabattFuerAnzeige = 0;
    QString KuechenInfo;
    double MwStProzent = 0;
    double BarBetrag = 0;
    double MWSTBetrag[4] = {0, 0, 0, 0};
    double NettoBetrag[4] = {0, 0, 0, 0};
    int Zahlungsart = 0;
    double Barbetrag2 = 0;
    int SatzTyp = 0;
    QDateTime Benutzerdatum;
    bool Training = false; // booked in training
};

// Data module of the sale window: the statements on the open positions of a table.
class Tdm_barverkaeufe_g {
public:
    static const QString qry_gastropositionen;
    static const QString qry_naechste_position;
    static const QString qry_position_neu;
    static const QString qry_position_menge;
    static const QString qry_position_abrechnen;
    static const QString qry_position_bilddatei;
    static const QString qry_position_loeschen;
    static const QString qry_nichts_abrechnen;
    static const QString qry_rabatt_anzeige;
    static const QString qry_rabatt;
    static const QString qry_abgerechnete_abziehen;
    static const QString qry_leere_positionen_loeschen;
    static const QString qry_bestellungen;
    static const QString qry_position_transfer;
    static const QString qry_tip_position;
    static const QString qry_barverkauf_einfuegen;
    static const QString qry_hilfszettel_loeschen;

    // Works on the main connection of the running till.
    Tdm_barverkaeufe_g();
    explicit Tdm_barverkaeufe_g(QSqlDatabase db);
    QSqlDatabase& db() { return m_db; }

    // The table's positions by article name, then newest first.
    QList<Position> positions(int table);
    // Highest Position_X of the table + 1; 1 for a table without positions. Drawn inside the caller's
    // transaction, one till after the other per table on a database server.
    int nextPositionNumber(int table);
    // Writes a new row (Tischnummer and Position_X as given).
    void insertPosition(const Position& p);
    void setQuantity(int table, int positionX, double menge);
    void setMarkedQuantity(int table, int positionX, double mengeAbrechnen);
    void setPictureFile(int table, int positionX, const QString& bilddatei);
    void deletePosition(int table, int positionX);
    void markNothing(int table);
    // RabattFuerAnzeige on every position, Rabatt on the positions of discountable articles.
    void setDiscount(int table, double percent);
    // Subtracts the settled quantities and deletes the positions that reach 0.
    void removeSettledQuantities(int table);
    // This visit's positions with a quantity above 0, by position number.
    QList<Position> visitOrders(int table, const QString& visitStamp);
    void movePosition(int table, int positionX, int targetTable, int targetPositionX);
    // Whether the table has a position of the article (the tip article may be there only once).
    bool hasArticle(int table, const QString& article);
    // One receipt row of BarverkaeufeGastro; the columns booking does not set take their start values.
    void insertReceiptRow(const ReceiptRowValues& row);
    // The rows of the pro-forma note of till n (Barverkauf_nr = −n).
    void deleteProFormaNote(int till);

private:
    QSqlDatabase m_db;
};
