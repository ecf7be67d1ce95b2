/*
 * This is the database side of table management: fixed SQL for floor objects, object types and
 * open positions, and mapping of rows into FloorObjectRow and ObjectKind. It also holds the
 * checked operations behind the floor plan's actions. Those taking typed table text run it through
 * parseNumber and the 1..1000 range, tell the user through Prompter, and return an empty or
 * refusing result instead of raising. createObject alone raises its own error, for a number in
 * use. Opening a table claims it through TableClaims before its marks are cleared.
 */
#include "Tdm_tischeverwaltung.h"
#include "AppState.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "FloorPlanRules.h"
#include "Prompter.h"
#include "Sql.h"
#include "TableClaims.h"
#include "Tdm_datenbank.h"
#include <QSqlRecord>

// Ordered by number, so objects() returns rows in table-number order.
const QString Tdm_tischeverwaltung::qry_tische =
    QStringLiteral("select * from GastroObjekte\norder by Tischnummer");
const QString Tdm_tischeverwaltung::qry_tischtypen =
    QStringLiteral("select * from GastroObjektTypen\norder by ID_TypNr");
const QString Tdm_tischeverwaltung::qry_gastroobjekt =
    QStringLiteral("select * from GastroObjekte\nwhere\nTischnummer =:ptischnummer");
// Only the three columns the amount needs: the sum runs over every open position of the table.
const QString Tdm_tischeverwaltung::qry_tischbetrag = QStringLiteral(
    "select Preis, MengeAbrechnen, Rabatt\nfrom GastroPositionen\nwhere\nTischnummer =:ptischnummer");
// All positions at once, so TableAmounts sums every table in one pass instead of one query per
// table.
const QString Tdm_tischeverwaltung::qry_alle_betraege =
    QStringLiteral("select Tischnummer, Preis, MengeAbrechnen, Rabatt\nfrom GastroPositionen");
// Sets the quantity to settle to the full quantity on every position of the table.
const QString Tdm_tischeverwaltung::qry_abrechnen_alles =
    QStringLiteral("update Gastropositionen\nset MengeAbrechnen = Menge\nwhere\nTischnummer = :ptischnummer");
const QString Tdm_tischeverwaltung::qry_markierung_loeschen =
    QStringLiteral("update GastroPositionen\nset Markierung = ''\nwhere\nTischnummer =:ptischnummer");
const QString Tdm_tischeverwaltung::qry_gastroposdel =
    QStringLiteral("delete from GastroPositionen\nwhere\nTischnummer =:ptischnummer");
const QString Tdm_tischeverwaltung::qry_gastroobjektdel =
    QStringLiteral("delete from GastroObjekte\nwhere\nTischnummer =:ptischnummer");
const QString Tdm_tischeverwaltung::qry_titel =
    QStringLiteral("update GastroObjekte\nset Titel = :ptitel\nwhere\nTischnummer =:ptischnummer");
// Every flag and counter gets its 0 like the delivered rows: the fiscal flow reads StartZeitUnix.
const QString Tdm_tischeverwaltung::qry_gastroobjekt_neu = QStringLiteral(
    "insert into GastroObjekte (Tischnummer, Ort, XPosition, YPosition, XPositionMobile, YPositionMobile,\n"
    "ID_TypNr, Titel, Gesperrt, Geblockt, IstAktiv, GuthabenAktiv, Guthaben, StartZeitUnix, "
    "Transaktionsnummer)\n"
    "values (:ptischnummer, :port, 0, 0, 0, 0, :pid_typnr, :ptitel, 0, 0, 0, 0, 0, 0, 0)");
const QString Tdm_tischeverwaltung::qry_xposition =
    QStringLiteral("update GastroObjekte\nset XPosition = :pxposition\nwhere\nTischnummer =:ptischnummer");
const QString Tdm_tischeverwaltung::qry_yposition =
    QStringLiteral("update GastroObjekte\nset YPosition = :pyposition\nwhere\nTischnummer =:ptischnummer");

namespace {
// A column missing from the record and a NULL value both read as 0, so a record lacking a column
// still maps.
int intOf(const QSqlRecord& r, const char* name) {
    const int i = r.indexOf(QLatin1String(name));
    return i < 0 || r.isNull(i) ? 0 : r.value(i).toInt();
}
FloorObjectRow objectRow(const QSqlRecord& r) {
    FloorObjectRow o;
    o.Tischnummer = intOf(r, "Tischnummer");
    o.ID_TypNr = intOf(r, "ID_TypNr");
    o.Ort = intOf(r, "Ort");
    o.XPosition = intOf(r, "XPosition");
    o.YPosition = intOf(r, "YPosition");
    // Titel and Guthaben are read by name without that check, so a missing column gives an empty
    // text and 0.
    o.Titel = r.value(QStringLiteral("Titel")).toString();
    o.GuthabenAktiv = intOf(r, "GuthabenAktiv");
    o.Guthaben = r.value(QStringLiteral("Guthaben")).toDouble();
    return o;
}

// A NULL price, quantity or discount counts as 0 in the sums.
double doubleOf(const QSqlQuery& q, int column) {
    return q.isNull(column) ? 0.0 : q.value(column).toDouble();
}

// Text of the number check, depending on which operation asks.
struct NumberTexts {
    QString notANumber;
    QString outOfRange;
};

// Text that does not parse gets notANumber. Numbers outside 1..1000 get outOfRange, so "0" and
// "-5" parse but then get the range text.
std::optional<int> checkedNumber(const QString& text, const NumberTexts& texts) {
    const auto n = Tdm_tischeverwaltung::parseNumber(text);
    if (!n) {
        Prompter::instance().message(texts.notANumber);
        return std::nullopt;
    }
    if (!FloorPlanRules::isTableNumber(*n)) {
        Prompter::instance().message(texts.outOfRange);
        return std::nullopt;
    }
    return n;
}
} // namespace

// Uses the shared data module's connection; the other constructor accepts any connection.
Tdm_tischeverwaltung::Tdm_tischeverwaltung() : m_db(Tdm_datenbank::instance().db()) {}

Tdm_tischeverwaltung::Tdm_tischeverwaltung(QSqlDatabase db) : m_db(std::move(db)) {}

QList<FloorObjectRow> Tdm_tischeverwaltung::objects() {
    QList<FloorObjectRow> rows;
    QSqlQuery q = Sql::run(m_db, qry_tische);
    while (q.next())
        rows << objectRow(q.record());
    return rows;
}

QList<ObjectKind> Tdm_tischeverwaltung::kinds() {
    QList<ObjectKind> list;
    QSqlQuery q = Sql::run(m_db, qry_tischtypen);
    while (q.next()) {
        const QSqlRecord r = q.record();
        list << ObjectKind{intOf(r, "ID_TypNr"), r.value(QStringLiteral("Bezeichnung")).toString(),
                           intOf(r, "Bild")};
    }
    return list;
}

// Returns the first row for the number, or no value when the table has no object.
std::optional<FloorObjectRow> Tdm_tischeverwaltung::findObject(int tableNumber) {
    QSqlQuery q = Sql::run(m_db, qry_gastroobjekt, {{":ptischnummer", tableNumber}});
    if (!q.next()) return std::nullopt;
    return objectRow(q.record());
}

// Uses the rounding mode currently set in AppState.
double Tdm_tischeverwaltung::TableAmount(int tableNumber) {
    return TableAmount(tableNumber, AppState::instance().RoundingMode);
}

// The rounding mode goes to each position. When it is nonzero, RoundToFiveCents is applied once to
// the table's total rather than to each position.
double Tdm_tischeverwaltung::TableAmount(int tableNumber, int roundingMode) {
    QSqlQuery q = Sql::run(m_db, qry_tischbetrag, {{":ptischnummer", tableNumber}});
    double sum = 0;
    while (q.next())
        sum += PositionAmount(doubleOf(q, 0), doubleOf(q, 1), doubleOf(q, 2), roundingMode);
    return roundingMode != 0 ? RoundToFiveCents(sum) : sum;
}

std::vector<double> Tdm_tischeverwaltung::TableAmounts(int roundingMode) {
    // Indexed by table number: 1001 entries, and entry 0 is never filled. Positions numbered
    // outside 1..1000 are left out, and a table without positions keeps 0.
    std::vector<double> sums(FloorPlanRules::MaxTableNumber + 1, 0.0);
    QSqlQuery q = Sql::run(m_db, qry_alle_betraege);
    while (q.next()) {
        const int n = q.value(0).toInt();
        if (FloorPlanRules::isTableNumber(n))
            sums[n] += PositionAmount(doubleOf(q, 1), doubleOf(q, 2), doubleOf(q, 3), roundingMode);
    }
    // Every entry is rounded, empty tables included, giving the same value TableAmount gives for
    // one table.
    if (roundingMode != 0)
        for (double& s : sums)
            s = RoundToFiveCents(s);
    return sums;
}

void Tdm_tischeverwaltung::markAllForSettlement(int tableNumber) {
    Sql::run(m_db, qry_abrechnen_alles, {{":ptischnummer", tableNumber}});
}

void Tdm_tischeverwaltung::clearMarks(int tableNumber) {
    Sql::run(m_db, qry_markierung_loeschen, {{":ptischnummer", tableNumber}});
}

// Positions are deleted before the object, with the audit entry written between them. All three
// run under one Transaction whose commit is reached only if none of them throws.
void Tdm_tischeverwaltung::deleteObject(int tableNumber) {
    Transaction t(m_db);
    Sql::run(m_db, qry_gastroposdel, {{":ptischnummer", tableNumber}});
    Tdm_datenbank::instance().audit(QStringLiteral("Gastroobjekt: %1 wurde gelöscht").arg(tableNumber));
    Sql::run(m_db, qry_gastroobjektdel, {{":ptischnummer", tableNumber}});
    t.commit();
}

void Tdm_tischeverwaltung::renameObject(int tableNumber, const QString& titel) {
    // An empty name is stored as empty text, not as NULL.
    Sql::run(
        m_db, qry_titel,
        {{":ptitel", titel.isNull() ? QString(QLatin1String("")) : titel}, {":ptischnummer", tableNumber}});
}

// The existence check runs first so that a duplicate number gets this two-language message. The
// new object starts at 0,0, takes the kind's Bezeichnung as its title, and has every flag at 0.
void Tdm_tischeverwaltung::createObject(int tableNumber, int room, const ObjectKind& kind) {
    // The usual refusal, said in words rather than in the database's terms.
    if (findObject(tableNumber))
        throw EDatabaseError(
            QStringLiteral("Tischnummer %1 ist schon vergeben!\rtablenumber %1 already exists!")
                .arg(tableNumber));
    Sql::run(m_db, qry_gastroobjekt_neu,
             {{":ptischnummer", tableNumber},
              {":port", room},
              {":pid_typnr", kind.ID_TypNr},
              {":ptitel", kind.Bezeichnung}});
}

// Each coordinate is checked and written on its own. Left 0 with top 150 writes only YPosition,
// and a value of 3000 or more is never written, so the stored one stays.
void Tdm_tischeverwaltung::storePosition(int tableNumber, int left, int top) {
    if (FloorPlanRules::isStorablePosition(left))
        Sql::run(m_db, qry_xposition, {{":pxposition", left}, {":ptischnummer", tableNumber}});
    if (FloorPlanRules::isStorablePosition(top))
        Sql::run(m_db, qry_yposition, {{":pyposition", top}, {":ptischnummer", tableNumber}});
}

// Surrounding blanks are trimmed, so " 12 " gives 12, while empty text or "12a" gives no value.
// The range is not checked here.
std::optional<int> Tdm_tischeverwaltung::parseNumber(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<int> Tdm_tischeverwaltung::prepareOpening(const QString& currentTableNumber) {
    // TableClaims built with till 0 claims for this till's identity. On success the claim stays
    // held after this returns, since nothing here releases it.
    const auto n =
        checkedNumber(currentTableNumber, {QStringLiteral("No allowed tablenumber!"),
                                           QStringLiteral("Tablenumber must be between 1 and 1000!")});
    if (!n) return std::nullopt;
    // Another till has the table open: its marks are left alone.
    if (!TableClaims(m_db).claim(*n)) {
        Prompter::instance().message(TableClaims::MsgHeldElsewhere.arg(*n));
        return std::nullopt;
    }
    clearMarks(*n);
    return n;
}

// Checks run in order: the number, the occupied callback (skipped when empty), the object's
// existence, then the user's confirmation. Each stop has its own outcome, and only a confirmed,
// existing object is deleted.
Tdm_tischeverwaltung::DeleteOutcome
Tdm_tischeverwaltung::deleteTable(const QString& currentTableNumber,
                                  const std::function<bool(int)>& occupied) {
    const auto n =
        checkedNumber(currentTableNumber, {QStringLiteral("no allowed Tablenumber!"),
                                           QStringLiteral("Tablenumber must be between 1 and 1000!")});
    if (!n) return DeleteOutcome::Refused;
    if (occupied && occupied(*n)) {
        Prompter::instance().message(QStringLiteral("Table is activ and cannot be deleted!"));
        return DeleteOutcome::Refused;
    }
    if (!findObject(*n)) {
        Prompter::instance().message(QStringLiteral("Cannot find table or object!"));
        return DeleteOutcome::NotFound;
    }
    if (!Prompter::instance().confirm(QStringLiteral("Delete Table or object?")))
        return DeleteOutcome::Declined;
    deleteObject(*n);
    return DeleteOutcome::Deleted;
}

std::optional<QString> Tdm_tischeverwaltung::renameTable(const QString& currentTableNumber) {
    const auto n = checkedNumber(
        currentTableNumber, {QStringLiteral("keine gültige Tischnummer!\rno allowed tablenumber!"),
                             QStringLiteral("Tischnummer muß zwischen 1 und 1000 sein!\rtablenumber must be "
                                            "between 1 and 1000")});
    if (!n) return std::nullopt;
    const auto row = findObject(*n);
    if (!row) {
        Prompter::instance().message(QStringLiteral("Gastroobjekt wurde nicht gefunden!\rObject not found!"));
        return std::nullopt;
    }
    // An unchanged or cancelled input returns no value and writes nothing. A changed text, even an
    // empty one, is stored and returned.
    bool ok = false;
    QString entered =
        Prompter::instance().input(QStringLiteral("neue Bezeichnung"),
                                   QStringLiteral("bitte neue Bezeichnung eingeben"), row->Titel, &ok);
    if (!ok) entered = row->Titel; // a cancelled input answers the pre-filled text
    if (entered == row->Titel) return std::nullopt;
    renameObject(*n, entered);
    return entered;
}

Tdm_tischeverwaltung::CreateCheck Tdm_tischeverwaltung::checkNewTable(const QString& numberText,
                                                                      const QString& kindText) {
    // Unlike checkedNumber, the kind is checked between parsing and the range check. So "abc"
    // gives NotANumber, while "0" with no kind gives NoKind.
    const auto n = parseNumber(numberText);
    if (!n) {
        Prompter::instance().message(
            QStringLiteral("no allowed number!\r\rtablenumber must be between 1 and 1000!"));
        return CreateCheck::NotANumber;
    }
    if (kindText.isEmpty()) {
        Prompter::instance().message(QStringLiteral("please select tabletyp!"));
        return CreateCheck::NoKind;
    }
    if (!FloorPlanRules::isTableNumber(*n)) {
        Prompter::instance().message(QStringLiteral("tablenumber must be between 1 and 1000!"));
        return CreateCheck::OutOfRange;
    }
    return CreateCheck::Ok;
}
