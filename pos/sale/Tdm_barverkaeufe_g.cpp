/*
 * Holds the SQL of the sale window's data module and runs each statement through Sql::run on the
 * module's connection. Rows of GastroPositionen are read into Position values by readPositions or
 * Position::fromRecord: PositionColumns looks the column indexes up once per result, and
 * readPosition turns each row into a Position, reading NULL or absent columns as empty text, 0 or
 * an invalid time. Writes bind Position or ReceiptRowValues fields by name, with text passed
 * through nonNull. setDiscount is the only method that opens its own transaction.
 * nextPositionNumber expects to run inside the caller's transaction, which holds its number lock.
 */
#include "Tdm_barverkaeufe_g.h"
#include "Money.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Tdm_tischeverwaltung.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

// Gives the default list order: article name, then the newest stamp first within one name.
const QString Tdm_barverkaeufe_g::qry_gastropositionen =
    QStringLiteral("select * from GastroPositionen\nwhere\nTischnummer =:ptischnummer\norder by "
                   "Artikelname,ZeitStempel desc");
// On a table without positions max yields a single NULL row, which nextPositionNumber turns into
// the next number together with every other case.
const QString Tdm_barverkaeufe_g::qry_naechste_position = QStringLiteral(
    "select max(Position_X) as MaxNummer\nfrom GastroPositionen\nwhere\nTischnummer =:ptischnummer");
// The column list and the values list pair up in the same order, 27 of each, and insertPosition
// binds all 27 names, so a new column needs an entry in both lists and a binding there.
const QString Tdm_barverkaeufe_g::qry_position_neu = QStringLiteral(
    "insert into GastroPositionen (Tischnummer, Position_X, Artikel, ArtikelName, Menge, MengeAbrechnen,\n"
    "Preis, PreisOriginal, Einkaufspreis, Rabatt, RabattFuerAnzeige, Gesamt, Einheit, Text, Info, "
    "BonBetrag,\n"
    "ZeitStempel, ZeitStempelString, Erledigt, IstKuechenArtikel, IstSchankArtikel, KuechenInfo, Bilddatei,\n"
    "Markierung, Angestellter, MWSTSatz, Lagerfuehrung)\n"
    "values (:ptischnummer, :pposition_x, :partikel, :partikelname, :pmenge, :pmengeabrechnen,\n"
    ":ppreis, :ppreisoriginal, :peinkaufspreis, :prabatt, :prabattfueranzeige, :pgesamt, :peinheit, :ptext,\n"
    ":pinfo, :pbonbetrag, :pzeitstempel, :pzeitstempelstring, :perledigt, :pistkuechenartikel,\n"
    ":pistschankartikel, :pkuecheninfo, :pbilddatei, :pmarkierung, :pangestellter, :pmwstsatz,\n"
    ":plagerfuehrung)");
const QString Tdm_barverkaeufe_g::qry_position_menge =
    QStringLiteral("update GastroPositionen\nset Menge = :pmenge\nwhere\nTischnummer =:ptischnummer "
                   "and\nPosition_X =:pposition_x");
const QString Tdm_barverkaeufe_g::qry_position_abrechnen =
    QStringLiteral("update GastroPositionen\nset MengeAbrechnen = :pmengeabrechnen\nwhere\n"
                   "Tischnummer =:ptischnummer and\nPosition_X =:pposition_x");
const QString Tdm_barverkaeufe_g::qry_position_bilddatei =
    QStringLiteral("update GastroPositionen\nset Bilddatei = :pbilddatei\nwhere\n"
                   "Tischnummer =:ptischnummer and\nPosition_X =:pposition_x");
const QString Tdm_barverkaeufe_g::qry_position_loeschen = QStringLiteral(
    "delete from GastroPositionen\nwhere\nTischnummer =:ptischnummer and\nPosition_X =:pposition_x");
// Clears every mark of the table at once, partial marks included.
const QString Tdm_barverkaeufe_g::qry_nichts_abrechnen =
    QStringLiteral("update Gastropositionen\nset MengeAbrechnen = 0\nwhere\nTischnummer = :ptischnummer");
// Sets only the shown discount, on every position of the table; the discount in force is set by
// the next statement.
const QString Tdm_barverkaeufe_g::qry_rabatt_anzeige = QStringLiteral(
    "update Gastropositionen\nset RabattFuerAnzeige =:prabatt\nwhere\nTischnummer = :ptischnummer");
// Only positions whose article exists in Artikelstamm with Rabattfaehig = 1 get the new Rabatt.
// With 10 on a table holding a discountable and a non-discountable article, both show 10 but only
// the first one's Rabatt becomes 10. A position whose article is gone from Artikelstamm keeps its
// old Rabatt.
const QString Tdm_barverkaeufe_g::qry_rabatt = QStringLiteral(
    "update Gastropositionen\nset Rabatt =:prabatt \nwhere\nTischnummer =:ptischnummer and\nArtikel in\n"
    "(Select Artikel from Artikelstamm where Artikelstamm.Artikel = Gastropositionen.Artikel and "
    "Artikelstamm.Rabattfaehig = 1)");
// Runs on every position of the table, and unmarked ones subtract 0. Menge 3 with 2 marked leaves
// 1; with all 3 marked it leaves 0, which the next statement deletes.
const QString Tdm_barverkaeufe_g::qry_abgerechnete_abziehen = QStringLiteral(
    "update Gastropositionen\nset Menge=Menge-MengeAbrechnen\nwhere\nTischnummer =:ptischnummer ");
// Must run after the subtraction, since it removes exactly the rows that subtraction brought to 0.
const QString Tdm_barverkaeufe_g::qry_leere_positionen_loeschen =
    QStringLiteral("delete from Gastropositionen\nwhere\nTischnummer =:ptischnummer and\nMenge = 0");
// Only rows carrying this visit's stamp and still holding a quantity, in position-number order.
const QString Tdm_barverkaeufe_g::qry_bestellungen =
    QStringLiteral("select * from GastroPositionen\nwhere\nTischnummer =:ptischnummer and\n"
                   "ZeitStempelString =:pzeitstempel and\nMenge > 0\norder by Position_X");
// The target number is written as given; nothing here checks that it is free on the target table.
const QString Tdm_barverkaeufe_g::qry_position_transfer = QStringLiteral(
    "update GastroPositionen\nset Tischnummer = :pzieltisch,\nPosition_X = :pzielposition\nwhere\n"
    "Tischnummer =:ptischnummer and\nPosition_X =:pposition_x");
// Any row of the article matches; hasArticle only asks whether there is at least one.
const QString Tdm_barverkaeufe_g::qry_tip_position = QStringLiteral(
    "select * from GastroPositionen\nwhere\nTischnummer =:ptischnummer and\nArtikel =:partikel");
// Each column without a parameter gets a fixed start value in the values list: 0, empty text, or
// NULL for Tagesabrechnung.
const QString Tdm_barverkaeufe_g::qry_barverkauf_einfuegen = QStringLiteral(
    "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Filiale, Kassa, KassenID, Periode_bv, "
    "Barverkauf_nr, Position_X, Erfassung, Tischnummer, Tischbezeichnung, Kunde, KundeBruttoNetto, AngNr, "
    "Angestellte, Artikel, Menge, Preis, PreisOriginal, Rabatt, RabattFuerAnzeige, Einkaufspreis, ArtikelMwSt, "
    "AusserhausMwSt, MwStProzent, KuechenInfo, Hinweis, Status, SatzTyp, Tagesabrechnung, Benutzer, "
    "Benutzerdatum, BarBetrag, Zahlungsart, Barbetrag2, Zahlungsart2, MWSTABetrag, MWSTBBetrag, MWSTCBetrag, "
    "MWSTDBetrag, NettoABetrag, NettoBBetrag, NettoCBetrag, NettoDBetrag, Anfangsbestand, Entnahme1, "
    "Entnahme2, Entnahme3, Entnahme4, Entnahme5, Entnahme6, Entnahme7, Entnahme8, Entnahme9, Entnahme10, "
    "Einlage1, Einlage2, Einlage3, Einlage4, Einlage5, Einlage6, Einlage7, Einlage8, Einlage9, Einlage10, "
    "ArtikelName, Training)\n"
    "values (:pid, :pfirma, 0, :pkassa, :pkassenid, :pperiode, :pnummer, :pposition_x, :perfassung, "
    ":ptischnummer, :ptischbezeichnung, 0, 0, 0, :pangestellte, :partikel, :pmenge, :ppreis, :ppreisoriginal, "
    ":prabatt, :prabattfueranzeige, :peinkaufspreis, :partikelmwst, 0, :pmwst, :pkuecheninfo, '', 0, :psatztyp, "
    "NULL, '', :pbenutzerdatum, :pbarbetrag, :pzahlungsart, :pbarbetrag2, 0, :pmwsta, :pmwstb, :pmwstc, "
    ":pmwstd, :pnettoa, :pnettob, :pnettoc, :pnettod, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0, 0, 0, :partikelname, :ptraining)");
// Pro-forma rows carry the negated till number as Barverkauf_nr, so till 3 deletes the rows with
// Barverkauf_nr = −3.
const QString Tdm_barverkaeufe_g::qry_hilfszettel_loeschen =
    QStringLiteral("delete from BarverkaeufeGastro\nwhere\nBarverkauf_nr=-:pkassa");

namespace {
// Text columns are written as empty text, never NULL.
QString nonNull(const QString& s) {
    // Only a null string is replaced; empty and non-empty text pass through unchanged.
    return s.isNull() ? QString(QLatin1String("")) : s;
}
} // namespace

bool Position::WirdAbgerechnet() const {
    // Any nonzero mark counts, a partial mark or a negative one included.
    return MengeAbrechnen != 0;
}

double Position::Betrag(int roundingMode) const {
    // Computed from unit price, ordered quantity and discount; the stored Gesamt is not used here.
    return PositionAmount(Preis, Menge, Rabatt, roundingMode);
}

double Position::markedAmount(int roundingMode) const {
    // The same as Betrag, but over the marked quantity rather than the ordered one.
    return PositionAmount(Preis, MengeAbrechnen, Rabatt, roundingMode);
}

namespace {
// Column positions of a result over GastroPositionen, looked up once per result; −1 when missing.
struct PositionColumns {
    // Each field holds the index of that column in the result, or −1 when the result lacks it.
    int Tischnummer, Position_X, Artikel, ArtikelName, Menge, MengeAbrechnen, Preis, PreisOriginal,
        Einkaufspreis, Rabatt, RabattFuerAnzeige, Gesamt, Einheit, Text, Info, BonBetrag, ZeitStempel,
        ZeitStempelString, Erledigt, IstKuechenArtikel, IstSchankArtikel, KuechenInfo, Bilddatei, Markierung,
        Angestellter, MWSTSatz, Lagerfuehrung;
    explicit PositionColumns(const QSqlRecord& r) {
        // QSqlRecord::indexOf returns −1 for a missing name, and both readers map −1 to an empty
        // QVariant.
        auto at = [&r](const char* name) { return r.indexOf(QLatin1String(name)); };
        Tischnummer = at("Tischnummer");
        Position_X = at("Position_X");
        Artikel = at("Artikel");
        ArtikelName = at("ArtikelName");
        Menge = at("Menge");
        MengeAbrechnen = at("MengeAbrechnen");
        Preis = at("Preis");
        PreisOriginal = at("PreisOriginal");
        Einkaufspreis = at("Einkaufspreis");
        Rabatt = at("Rabatt");
        RabattFuerAnzeige = at("RabattFuerAnzeige");
        Gesamt = at("Gesamt");
        Einheit = at("Einheit");
        Text = at("Text");
        Info = at("Info");
        BonBetrag = at("BonBetrag");
        ZeitStempel = at("ZeitStempel");
        ZeitStempelString = at("ZeitStempelString");
        Erledigt = at("Erledigt");
        IstKuechenArtikel = at("IstKuechenArtikel");
        IstSchankArtikel = at("IstSchankArtikel");
        KuechenInfo = at("KuechenInfo");
        Bilddatei = at("Bilddatei");
        Markierung = at("Markierung");
        Angestellter = at("Angestellter");
        MWSTSatz = at("MWSTSatz");
        Lagerfuehrung = at("Lagerfuehrung");
    }
};

// One row through a value reader (a record or the current row of a query).
template <typename Value> Position readPosition(const PositionColumns& c, Value value) {
    // An empty QVariant converts to empty text, 0 or 0.0, so a NULL or missing column gives the
    // field's default.
    auto text = [&](int i) { return value(i).toString(); };
    auto whole = [&](int i) { return value(i).toInt(); };
    auto number = [&](int i) { return value(i).toDouble(); };
    Position p;
    p.Tischnummer = whole(c.Tischnummer);
    p.Position_X = whole(c.Position_X);
    p.Artikel = text(c.Artikel);
    p.ArtikelName = text(c.ArtikelName);
    p.Menge = number(c.Menge);
    p.MengeAbrechnen = number(c.MengeAbrechnen);
    p.Preis = number(c.Preis);
    p.PreisOriginal = number(c.PreisOriginal);
    p.Einkaufspreis = number(c.Einkaufspreis);
    p.Rabatt = number(c.Rabatt);
    p.RabattFuerAnzeige = number(c.RabattFuerAnzeige);
    p.Gesamt = number(c.Gesamt);
    p.Einheit = text(c.Einheit);
    p.Text = text(c.Text);
    p.Info = text(c.Info);
    p.BonBetrag = number(c.BonBetrag);
    // A NULL stamp reads as an invalid QDateTime.
    p.ZeitStempel = value(c.ZeitStempel).toDateTime();
    p.ZeitStempelString = text(c.ZeitStempelString);
    p.Erledigt = whole(c.Erledigt);
    p.IstKuechenArtikel = whole(c.IstKuechenArtikel);
    p.IstSchankArtikel = whole(c.IstSchankArtikel);
    p.KuechenInfo = text(c.KuechenInfo);
    p.Bilddatei = text(c.Bilddatei);
    p.Markierung = text(c.Markierung);
    p.Angestellter = text(c.Angestellter);
    p.MWSTSatz = whole(c.MWSTSatz);
    p.Lagerfuehrung = whole(c.Lagerfuehrung);
    return p;
}

// The indexes are taken from the query's record before stepping and reused for every row.
QList<Position> readPositions(QSqlQuery& q) {
    QList<Position> rows;
    const PositionColumns columns(q.record());
    while (q.next())
        rows << readPosition(columns, [&q](int i) { return i < 0 || q.isNull(i) ? QVariant() : q.value(i); });
    return rows;
}
} // namespace

// Resolves the column indexes again on each call; readPositions is the reader that shares one
// lookup across many rows.
Position Position::fromRecord(const QSqlRecord& r) {
    return readPosition(PositionColumns(r),
                        [&r](int i) { return i < 0 || r.isNull(i) ? QVariant() : r.value(i); });
}

Tdm_barverkaeufe_g::Tdm_barverkaeufe_g() : m_db(Tdm_datenbank::instance().db()) {}

Tdm_barverkaeufe_g::Tdm_barverkaeufe_g(QSqlDatabase db) : m_db(std::move(db)) {}

QList<Position> Tdm_barverkaeufe_g::positions(int table) {
    QSqlQuery q = Sql::run(m_db, qry_gastropositionen, {{":ptischnummer", table}});
    return readPositions(q);
}

int Tdm_barverkaeufe_g::nextPositionNumber(int table) {
    // Two tills adding to one table (moving positions onto it, say) draw one after the other.
    Tdm_datenbank::LockNumberSequence(m_db, Tdm_datenbank::NumberSequence::PositionNumber, table);
    // The max is read only after the number lock. If the table holds positions 1, 2 and 5, the
    // result is 6.
    QSqlQuery q = Sql::run(m_db, qry_naechste_position, {{":ptischnummer", table}});
    return Tdm_datenbank::nextFromMax(q, 1);
}

void Tdm_barverkaeufe_g::insertPosition(const Position& p) {
    // Tischnummer and Position_X come from p as they stand; no number is drawn here.
    Sql::run(m_db, qry_position_neu,
             {{":ptischnummer", p.Tischnummer},
              {":pposition_x", p.Position_X},
              {":partikel", nonNull(p.Artikel)},
              {":partikelname", nonNull(p.ArtikelName)},
              {":pmenge", p.Menge},
              {":pmengeabrechnen", p.MengeAbrechnen},
              {":ppreis", p.Preis},
              {":ppreisoriginal", p.PreisOriginal},
              {":peinkaufspreis", p.Einkaufspreis},
              {":prabatt", p.Rabatt},
              {":prabattfueranzeige", p.RabattFuerAnzeige},
              {":pgesamt", p.Gesamt},
              {":peinheit", nonNull(p.Einheit)},
              {":ptext", nonNull(p.Text)},
              {":pinfo", nonNull(p.Info)},
              {":pbonbetrag", p.BonBetrag},
              {":pzeitstempel", p.ZeitStempel},
              {":pzeitstempelstring", nonNull(p.ZeitStempelString)},
              {":perledigt", p.Erledigt},
              {":pistkuechenartikel", p.IstKuechenArtikel},
              {":pistschankartikel", p.IstSchankArtikel},
              {":pkuecheninfo", nonNull(p.KuechenInfo)},
              {":pbilddatei", nonNull(p.Bilddatei)},
              {":pmarkierung", nonNull(p.Markierung)},
              {":pangestellter", nonNull(p.Angestellter)},
              {":pmwstsatz", p.MWSTSatz},
              {":plagerfuehrung", p.Lagerfuehrung}});
}

void Tdm_barverkaeufe_g::setQuantity(int table, int positionX, double menge) {
    // Writes the quantity only; the mark is left as it is.
    Sql::run(m_db, qry_position_menge,
             {{":pmenge", menge}, {":ptischnummer", table}, {":pposition_x", positionX}});
}

void Tdm_barverkaeufe_g::setMarkedQuantity(int table, int positionX, double mengeAbrechnen) {
    // Writes the marked quantity only, with no check against Menge.
    Sql::run(m_db, qry_position_abrechnen,
             {{":pmengeabrechnen", mengeAbrechnen}, {":ptischnummer", table}, {":pposition_x", positionX}});
}

void Tdm_barverkaeufe_g::setPictureFile(int table, int positionX, const QString& bilddatei) {
    Sql::run(m_db, qry_position_bilddatei,
             {{":pbilddatei", nonNull(bilddatei)}, {":ptischnummer", table}, {":pposition_x", positionX}});
}

void Tdm_barverkaeufe_g::deletePosition(int table, int positionX) {
    // Removes the row alone; any audit entry is up to the caller.
    Sql::run(m_db, qry_position_loeschen, {{":ptischnummer", table}, {":pposition_x", positionX}});
}

void Tdm_barverkaeufe_g::markNothing(int table) {
    Sql::run(m_db, qry_nichts_abrechnen, {{":ptischnummer", table}});
}

void Tdm_barverkaeufe_g::setDiscount(int table, double percent) {
    // Both or neither: a discount shown on the table is the discount its amounts carry.
    Transaction t(m_db);
    Sql::run(m_db, qry_rabatt_anzeige, {{":prabatt", percent}, {":ptischnummer", table}});
    Sql::run(m_db, qry_rabatt, {{":prabatt", percent}, {":ptischnummer", table}});
    // An exception from either statement leaves the scope before commit, so neither update is
    // committed.
    t.commit();
}

void Tdm_barverkaeufe_g::removeSettledQuantities(int table) {
    // Order matters: subtract first, then delete the rows that reached 0.
    Sql::run(m_db, qry_abgerechnete_abziehen, {{":ptischnummer", table}});
    Sql::run(m_db, qry_leere_positionen_loeschen, {{":ptischnummer", table}});
}

QList<Position> Tdm_barverkaeufe_g::visitOrders(int table, const QString& visitStamp) {
    // The visit is matched by ZeitStempelString, the stamp's text form.
    QSqlQuery q = Sql::run(m_db, qry_bestellungen, {{":ptischnummer", table}, {":pzeitstempel", visitStamp}});
    return readPositions(q);
}

void Tdm_barverkaeufe_g::movePosition(int table, int positionX, int targetTable, int targetPositionX) {
    Sql::run(m_db, qry_position_transfer,
             {{":pzieltisch", targetTable},
              {":pzielposition", targetPositionX},
              {":ptischnummer", table},
              {":pposition_x", positionX}});
}

bool Tdm_barverkaeufe_g::hasArticle(int table, const QString& article) {
    QSqlQuery q = Sql::run(m_db, qry_tip_position, {{":ptischnummer", table}, {":partikel", article}});
    // True as soon as one row exists.
    return q.next();
}

void Tdm_barverkaeufe_g::insertReceiptRow(const ReceiptRowValues& r) {
    // Both :partikelmwst and :pmwst take MwStProzent. MWSTBetrag[0..3] and NettoBetrag[0..3] go to
    // the A to D columns in order, and Training is written as 1 or 0.
    Sql::run(m_db, qry_barverkauf_einfuegen,
             {{":pid", r.ID_Barverkaufspositionen},
              {":pfirma", r.Firma},
              {":pkassa", r.Kassa},
              {":pkassenid", nonNull(r.KassenID)},
              {":pperiode", r.Periode_bv},
              {":pnummer", r.Barverkauf_nr},
              {":pposition_x", r.Position_X},
              {":perfassung", r.Erfassung},
              {":ptischnummer", r.Tischnummer},
              {":ptischbezeichnung", nonNull(r.Tischbezeichnung)},
              {":pangestellte", nonNull(r.Angestellte)},
              {":partikel", nonNull(r.Artikel)},
              {":pmenge", r.Menge},
              {":ppreis", r.Preis},
              {":ppreisoriginal", r.PreisOriginal},
              {":prabatt", r.Rabatt},
              {":prabattfueranzeige", r.RabattFuerAnzeige},
              {":peinkaufspreis", r.Einkaufspreis},
              {":partikelmwst", r.MwStProzent},
              {":pmwst", r.MwStProzent},
              {":pkuecheninfo", nonNull(r.KuechenInfo)},
              {":psatztyp", r.SatzTyp},
              {":pbenutzerdatum", r.Benutzerdatum},
              {":pbarbetrag", r.BarBetrag},
              {":pzahlungsart", r.Zahlungsart},
              {":pbarbetrag2", r.Barbetrag2},
              {":pmwsta", r.MWSTBetrag[0]},
              {":pmwstb", r.MWSTBetrag[1]},
              {":pmwstc", r.MWSTBetrag[2]},
              {":pmwstd", r.MWSTBetrag[3]},
              {":pnettoa", r.NettoBetrag[0]},
              {":pnettob", r.NettoBetrag[1]},
              {":pnettoc", r.NettoBetrag[2]},
              {":pnettod", r.NettoBetrag[3]},
              {":partikelname",
               r.ArtikelName.trimmed().isEmpty() ? QVariant() : QVariant(r.ArtikelName.left(50))},
              {":ptraining", r.Training ? 1 : 0}});
}

void Tdm_barverkaeufe_g::deleteProFormaNote(int till) {
    // The till number is negated inside the statement, so pass it positive.
    Sql::run(m_db, qry_hilfszettel_loeschen, {{":pkassa", till}});
}
