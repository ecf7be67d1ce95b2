#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// One row of GastroObjekte as the floor plan reads it.
struct FloorObjectRow {
    int Tischnummer = 0;
    int ID_TypNr = 0;
    int Ort = 0;
    int XPosition = 0;
    int YPosition = 0;
    QString Titel;
    int GuthabenAktiv = 0;
    double Guthaben = 0;
};

// One row of GastroObjektTypen: Bild 1–7 picks table, bar stool, room, person, bin, advertising, staff.
struct ObjectKind {
    int ID_TypNr = 0;
    QString Bezeichnung;
    int Bild = 0;
};


// Data module of the floor plan: the statements on GastroObjekte, GastroObjektTypen and the
// positions of a table, and the checks of the table operations. Messages go through the Prompter.
class Tdm_tischeverwaltung {
public:
    static const QString qry_tische;
    static const QString qry_tischtypen;
    static const QString qry_gastroobjekt;
    static const QString qry_tischbetrag;
    static const QString qry_alle_betraege;
    static const QString qry_abrechnen_alles;
    static const QString qry_markierung_loeschen;
    static const QString qry_gastroposdel;
    static const QString qry_gastroobjektdel;
    static const QString qry_titel;
    static const QString qry_gastroobjekt_neu;
    static const QString qry_xposition;
    static const QString qry_yposition;

    // Works on the main connection of the running till.
    Tdm_tischeverwaltung();
    explicit Tdm_tischeverwaltung(QSqlDatabase db);

    QList<FloorObjectRow> objects();
    QList<ObjectKind> kinds();
    std::optional<FloorObjectRow> findObject(int tableNumber);

    // Open amount of the table under the till's current rounding mode; 0 without positions.
    double TableAmount(int tableNumber);
    double TableAmount(int tableNumber, int roundingMode);
    // Open amounts of all tables 1–1000 (index = table number) by the same rule, in one pass over
    // the positions: building the floor plan reads every position once instead of table by table.
    std::vector<double> TableAmounts(int roundingMode);
    // Marks every position of the table fully for settlement (MengeAbrechnen = Menge).
    void markAllForSettlement(int tableNumber);
    // Clears the marks of the table's positions before the sale window opens.
    void clearMarks(int tableNumber);
    // Positions, audit entry and row go together or not at all.
    void deleteObject(int tableNumber);
    void renameObject(int tableNumber, const QString& titel);
    // Appends the row of a new object; throws when the database refuses it (e.g. a taken number).
    void createObject(int tableNumber, int room, const ObjectKind& kind);
    // Writes left/top of one object back, each only when it lies in 1..2999.
    void storePosition(int tableNumber, int left, int top);

    // Reads a table number typed or kept as text; nullopt when it is not an integer.
    static std::optional<int> parseNumber(const QString& text);

    // Opening a table: the number checks, the claim on the table (refused with a message while another
    // till holds it) and the reset of the marks. Returns the number to open; the caller gives the
    // claim back when the table is closed (TableClaims::release).
    std::optional<int> prepareOpening(const QString& currentTableNumber);

    enum class DeleteOutcome { Refused, NotFound, Declined, Deleted };
    // "Tisch löschen": checks, confirmation, deletion. occupied tells whether the floor plan shows
    // the table red.
    DeleteOutcome deleteTable(const QString& currentTableNumber, const std::function<bool(int)>& occupied);

    // "Name": asks for a new name; returns it when it differs from the stored one and was written.
    std::optional<QString> renameTable(const QString& currentTableNumber);

    enum class CreateCheck { Ok, NotANumber, NoKind, OutOfRange };
    // Checks of "Tisch hinzufügen" in their order, each with its message.
    static CreateCheck checkNewTable(const QString& numberText, const QString& kindText);

private:
    QSqlDatabase m_db;
};
