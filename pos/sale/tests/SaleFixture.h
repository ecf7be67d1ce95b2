/*
 * Shared scaffolding for the sale tests. SaleFixture opens a fresh program folder and database,
 * resets the application state and texts, and offers helpers that write groups, articles, table
 * objects and positions directly, count rows and add database triggers that refuse or duplicate
 * inserts. RecordingFiscalStep installs itself as the fiscal step for its lifetime, records every
 * order-logging call and throws when told to fail. RecordingHost stands in for the sale window and
 * records each request the screen makes of it. Members are built in declaration order, so the
 * folder and the fixed clock exist before the constructor body opens the databases.
 */
#pragma once
#include "AppState.h"
#include "Errors.h"
#include "FiscalStep.h"
#include "PostgresCluster.h"
#include "SaleScreen.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "Texts.h"
#include <QtTest>
#include <memory>

// An article as the tests write it into Artikelstamm; the defaults make a discountable till article
// of group 10 at 2.50.
struct TestArticle {
    // Key written to Artikel; addArticle also takes the default name ("Artikel " plus this key)
    // and the default first button text from it.
    QString artikel;
    // When empty, addArticle writes "Artikel <key>" as both Name_AR and Suchbegriff.
    QString name;
    int gruppe = 10;
    int reihenfolge = 1;     // ReihenfolgeInGruppe
    int favorit = 0;         // IstFavorit
    int favoritenfolge = -1; // Favoritenreihenfolge
    // Written to Preis1 to Preis3; addArticle always writes Preis4 to Preis6 as 4, 5 and 6 and the
    // purchase price as 0.8.
    double preis1 = 2.5, preis2 = 2.5, preis3 = 2.5;
    int rabattfaehig = 1;
    int kassa = 1; // IstKassaArtikel
    // Only a null string takes the fallback: a null text1 becomes the article key and a null text2
    // an empty string; an empty but non-null value is written as given.
    QString text1, text2;
    QVariant farbe = 0x00FFFF; // yellow as 0x00BBGGRR
    // Written in pairs to Menge_Verminderung_n and Betrag_Verminderung_n, n from 1 to 3.
    double mv1 = 0, bv1 = 0, mv2 = 0, bv2 = 0, mv3 = 0, bv3 = 0;
    // Written to MWST; the booking tests set it to the VAT slot, 1 to 4 for A to D.
    int mwst = 1;
    int bildAufKasse = 0;
    QString bildpfad;
};

// A program folder with an empty restaurant (no sample rows), its database open, a scripted
// prompter and a fixed clock at a Friday evening. Tests write the rows they need.
struct SaleFixture {
    TempProgramFolder folder{false};
    Tdm_datenbank dm;
    ScriptedPrompter prompter;
    // The fixed instant that tests compare stored times against, e.g. Erfassung of a booked row
    // must equal 15 March 2024 19:30:05.123.
    ScopedClock clock{QDateTime(QDate(2024, 3, 15), QTime(19, 30, 5, 123))};

    // Uses the test server's database when OpenTestServerDatabase succeeds and otherwise opens the
    // main database, then the local one; it resets AppState and the texts so settings from an
    // earlier test do not carry over.
    SaleFixture() {
        if (!OpenTestServerDatabase(dm)) dm.openMain();
        dm.openLocal();
        AppState::instance() = AppState();
        Texts::resetToDesign();
    }
    // Resets AppState again and clears the installed fiscal step, so the next test does not start
    // with this test's step.
    ~SaleFixture() {
        AppState::instance() = AppState();
        FiscalStep::setInstance(nullptr);
    }

    QSqlDatabase& db() { return dm.db(); }

    // The database refuses inserts into table while condition (on NEW) holds, with message.
    void refuseInsert(const QString& table, const QString& condition, const QString& message) {
        // Used to make a write inside a booking fail, e.g. refuseInsert("Kassenbuch", "1 = 1",
        // ...) refuses every cash-book row.
        RefuseWrites(db(), QStringLiteral("insert"), table, condition, message);
    }
    // After each insert into BarverkaeufeGastro with condition (on NEW), another row with the same
    // row id arrives: what a second till drawing the same number would write.
    void duplicateReceiptRowId(const QString& condition) {
        // The condition is pasted into the SQL as text, so it must be valid in both dialects and
        // must name the row as new. The copied row carries only the row id, so a condition such as
        // new.Position_X = 2 is not true for it and the trigger does not fire again on its own
        // insert.
        if (dm.isPostgres()) {
            // PostgreSQL needs a trigger function that does the insert, then a trigger that calls
            // it for each row.
            Sql::execute(
                db(),
                QStringLiteral("create function dup_row() returns trigger language plpgsql as $$ begin if %1 "
                               "then insert into BarverkaeufeGastro (ID_Barverkaufspositionen) values "
                               "(new.ID_Barverkaufspositionen); end if; return new; end $$")
                    .arg(condition));
            Sql::execute(db(),
                         QStringLiteral("create trigger dup_row after insert on BarverkaeufeGastro for each "
                                        "row execute function dup_row()"));
        } else {
            // The other dialect takes the condition as the trigger's WHEN clause and the insert as
            // its body.
            Sql::execute(db(),
                         QStringLiteral("create trigger dup_row after insert on BarverkaeufeGastro when %1 "
                                        "begin insert into BarverkaeufeGastro (ID_Barverkaufspositionen) "
                                        "values (new.ID_Barverkaufspositionen); end")
                             .arg(condition));
        }
    }
    QVariant scalar(const QString& sql) { return Sql::scalar(db(), sql); }
    // The where clause is pasted in as raw SQL; the default 1=1 counts every row of
    // GastroPositionen.
    int count(const QString& where = QStringLiteral("1=1")) {
        return scalar(QStringLiteral("select count(*) from GastroPositionen where ") + where).toInt();
    }

    void addGroup(int gruppe, const QString& name, int reihenfolge, int kassa = 1) {
        Sql::run(
            db(),
            QStringLiteral("insert into Artikelgruppen (Artikelgruppe, Name_AG, IstKassaGruppe, Reihenfolge) "
                           "values (:g, :n, :k, :r)"),
            {{":g", gruppe}, {":n", name}, {":k", kassa}, {":r", reihenfolge}});
    }

    // Writes one Artikelstamm row with the unit Stk, kitchen article on, bar article off and
    // Lagerfuehrung 0; name and search term come from the same fallback.
    void addArticle(const TestArticle& a) {
        Sql::run(
            db(),
            QStringLiteral(
                "insert into Artikelstamm (Artikel, Name_AR, Suchbegriff, Einheit, Artikelgruppe, MWST, "
                "Preis1, "
                "Preis2, Preis3, Preis4, Preis5, Preis6, Einkaufspreis, Rabattfaehig, IstKuechenArtikel, "
                "IstSchankArtikel, IstKassaArtikel, IstFavorit, Favoritenreihenfolge, ReihenfolgeInGruppe, "
                "Buttontext1, Buttontext2, ButtonFarbe, BildAufKasse, Bildpfad, Lagerfuehrung, "
                "Menge_Verminderung_1, Betrag_Verminderung_1, Menge_Verminderung_2, Betrag_Verminderung_2, "
                "Menge_Verminderung_3, Betrag_Verminderung_3) values (:a, :n, :s, 'Stk', :g, :m, :p1, :p2, "
                ":p3, 4, 5, 6, 0.8, :r, 1, 0, :k, :f, :ff, :o, :t1, :t2, :c, :b, :bp, 0, :mv1, :bv1, :mv2, "
                ":bv2, :mv3, :bv3)"),
            {{":a", a.artikel},
             {":n", a.name.isEmpty() ? QStringLiteral("Artikel ") + a.artikel : a.name},
             {":s", a.name.isEmpty() ? QStringLiteral("Artikel ") + a.artikel : a.name},
             {":g", a.gruppe},
             {":m", a.mwst},
             {":p1", a.preis1},
             {":p2", a.preis2},
             {":p3", a.preis3},
             {":r", a.rabattfaehig},
             {":k", a.kassa},
             {":f", a.favorit},
             {":ff", a.favoritenfolge},
             {":o", a.reihenfolge},
             {":t1", a.text1.isNull() ? a.artikel : a.text1},
             {":t2", a.text2.isNull() ? QString(QLatin1String("")) : a.text2},
             {":c", a.farbe},
             {":b", a.bildAufKasse},
             {":bp", a.bildpfad},
             {":mv1", a.mv1},
             {":bv1", a.bv1},
             {":mv2", a.mv2},
             {":bv2", a.bv2},
             {":mv3", a.mv3},
             {":bv3", a.bv3}});
    }

    // Writes the table object with the title "Tisch <n>" and GuthabenAktiv, Guthaben,
    // StartZeitUnix and Transaktionsnummer all 0.
    void addObject(int table, int kind = 1, int room = 1, int x = 100, int y = 100) {
        Sql::run(db(),
                 QStringLiteral(
                     "insert into GastroObjekte (Tischnummer, ID_TypNr, Ort, XPosition, YPosition, Titel, "
                     "GuthabenAktiv, Guthaben, StartZeitUnix, Transaktionsnummer) values (:t, :k, :o, :x, "
                     ":y, :n, 0, 0, 0, 0)"),
                 {{":t", table},
                  {":k", kind},
                  {":o", room},
                  {":x", x},
                  {":y", y},
                  {":n", QStringLiteral("Tisch %1").arg(table)}});
    }

    // A position written directly, as an earlier visit left it.
    void addPosition(int table, int positionX, const QString& artikel, double preis, double menge,
                     double marked, const QDateTime& zeit = QDateTime(QDate(2024, 3, 15), QTime(18, 0)),
                     double rabatt = 0) {
        // Every position gets an empty Markierung, the kitchen note "ohne Zwiebel", the picture
        // note.bmp and the name "Artikel <key>"; PreisOriginal equals Preis and RabattFuerAnzeige
        // equals Rabatt. ZeitStempelString is the time as yyyyMMddHHmmsszzz, e.g. the default
        // 18:00 on 15 March 2024 gives 20240315180000000, so a position counts as this visit's
        // only when a test rewrites the stamp.
        Sql::run(
            db(),
            QStringLiteral(
                "insert into GastroPositionen (Tischnummer, Position_X, Artikel, ArtikelName, Preis, "
                "PreisOriginal, Menge, MengeAbrechnen, Rabatt, RabattFuerAnzeige, ZeitStempel, "
                "ZeitStempelString, Markierung, KuechenInfo, Bilddatei) values (:t, :x, :a, :n, :p, :po, :m, "
                ":ma, :r, :ra, :z, :zs, '', 'ohne Zwiebel', 'note.bmp')"),
            {{":t", table},
             {":x", positionX},
             {":a", artikel},
             {":n", QStringLiteral("Artikel ") + artikel},
             {":p", preis},
             {":po", preis},
             {":m", menge},
             {":ma", marked},
             {":r", rabatt},
             {":ra", rabatt},
             {":z", zeit},
             {":zs", zeit.toString(QStringLiteral("yyyyMMddHHmmsszzz"))}});
    }
};

// A fiscal step that records every call; it can be told to fail.
struct RecordingFiscalStep : FiscalStep {
    bool logging = true;
    // When set, startTable and every logging call throw after the call has been recorded, so calls
    // still shows it.
    bool fail = false;
    QStringList calls;
    // The order lines of all logging calls, appended in call order.
    QList<OrderLine> lines;

    // Installs itself on construction and clears the instance on destruction, so it must live as
    // long as the code that calls it.
    RecordingFiscalStep() { FiscalStep::setInstance(this); }
    ~RecordingFiscalStep() override { FiscalStep::setInstance(nullptr); }

    bool logsOrders() const override { return logging; }
    void logVisitOrders(int table, const QList<OrderLine>& l) override {
        record(QStringLiteral("visit %1").arg(table), l);
    }
    void logCancelledOrder(int table, const OrderLine& line) override {
        record(QStringLiteral("cancel %1").arg(table), {line});
    }
    void logMovedOrders(int table, const QList<OrderLine>& l) override {
        record(QStringLiteral("moved %1").arg(table), l);
    }
    // Recorded as "start <table>" before the optional failure.
    void startTable(int table) override {
        calls << QStringLiteral("start %1").arg(table);
        if (fail) throw ETestException(QStringLiteral("TSE-Transaktion abschließen fehlgeschlagen!5"));
    }
    // Appends the call name and its lines, then throws when fail is set.
    void record(const QString& call, const QList<OrderLine>& l) {
        calls << call;
        lines += l;
        if (fail) throw ETestException(QStringLiteral("TSE-Transaktion abschließen fehlgeschlagen!5"));
    }
};

// Records what the screen asks of its window.
struct RecordingHost : SaleScreenHost {
    // Answers to the mode queries: both fiscal modes off, kitchen and bar tickets on.
    bool rksv = false, kassenSichV = false, kitchen = true, bar = true;
    // One short entry per request in the order asked, e.g. "rksv on", "currency", "refresh 5".
    QStringList calls;
    QString tillId;
    QString currency;

    bool rksvMode() const override { return rksv; }
    void switchRksvOn() override {
        rksv = true;
        calls << "rksv on";
    }
    void showTillId(const QString& id) override {
        tillId = id;
        calls << "till id";
    }
    bool kassenSichVMode() const override { return kassenSichV; }
    bool showArticlePictures() const override { return true; }
    bool printKitchenTickets() const override { return kitchen; }
    bool printBarTickets() const override { return bar; }
    void showRksvButtons(bool shown) override { calls << (shown ? "rksv buttons" : "no rksv buttons"); }
    void prepareControls() override { calls << "controls"; }
    void showSalePage() override { calls << "page"; }
    void focusPositions() override { calls << "focus"; }
    void setCurrencyFormat(const QString& c) override {
        currency = c;
        calls << "currency";
    }
    void closePageDatasets() override { calls << "datasets"; }
    void refreshTableObject(int table) override { calls << QStringLiteral("refresh %1").arg(table); }
};
