/*
 * Sets up a test environment for the closing code and offers helpers that write receipt rows as
 * booking does. Members are built in declaration order: the fixed clock exists before the program
 * folder and the database object. The constructor copies the report templates, opens a test server
 * database or else the database file in the folder, and resets the text table. addReceipt writes
 * one row per line with the receipt-level amounts, cash figures and closing columns repeated on
 * each. count and firstRow read results back for checks.
 */
#pragma once
#include "DailyClosing.h"
#include "Errors.h"
#include "PostgresCluster.h"
#include "ReportDocument.h"
#include "ReportOutput.h"
#include "ReportsFixture.h" // RecordingOutput
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "Texts.h"
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

// A program folder with the delivered report templates, an open database without sample data, a
// fixed clock (Sunday 10 March 2024, 23:30) and helpers that write receipt and cash-book rows the way
// booking and the closing do.
struct ClosingFixture {
    static QDateTime now() { return QDateTime(QDate(2024, 3, 10), QTime(23, 30)); }

    // Declared first, so every later member and helper runs under the fixed time of now().
    ScopedClock clock{now()};
    TempProgramFolder folder{false};
    Tdm_datenbank dm;

    ClosingFixture() {
        folder.copyReportTemplates(QStringLiteral(ZV_REPORTS_DIR));
        // A test server database is used when one opens. Otherwise the database file in the
        // temporary program folder is opened.
        if (!OpenTestServerDatabase(dm)) dm.openMain(folder.file(QStringLiteral("ZanqVelmora.mdb")));
        // Titles and messages read through Texts then come from the design values, not from an
        // earlier test's changes.
        Texts::resetToDesign();
    }

    // Any single-value query as an int. A null or non-numeric result gives 0.
    int count(const QString& sql) { return Sql::scalar(dm.db(), sql).toInt(); }
    // The first row of a query (columns found without regard to case); empty when there is none.
    QSqlRecord firstRow(const QString& sql) {
        QSqlQuery q = Sql::run(dm.db(), sql);
        // A query without rows gives an empty record, whose fields all read as invalid values.
        return q.next() ? q.record() : QSqlRecord();
    }

    void addGroup(int id, const QString& name) {
        Sql::run(dm.db(),
                 QStringLiteral("insert into Artikelgruppen (Artikelgruppe, Name_AG) values (:g, :n)"),
                 {{":g", id}, {":n", name}});
    }
    void addArticle(const QString& artikel, const QString& name, int group,
                    const QString& unit = QStringLiteral("Stk")) {
        Sql::run(dm.db(),
                 QStringLiteral(
                     "insert into Artikelstamm (Artikel, Name_AR, Artikelgruppe, Einheit) values (:a, :n, "
                     ":g, :e)"),
                 {{":a", artikel}, {":n", name}, {":g", group}, {":e", unit}});
    }

    struct Line {
        QString artikel;
        // Defaults: one piece at price 0, no discount, 19 % VAT.
        double menge = 1;
        double preis = 0;
        double rabatt = 0;
        double mwstProzent = 19;
        QString name = QString(); // ArtikelName as booked; none on lines of older releases
    };
    struct Receipt {
        // The defaults describe an open-day cash receipt of till 1 with one line of article A1, no
        // closing number and zero amounts.
        int nummer = 1;
        int kassa = 1;
        int zahlungsart = 0;
        QDateTime erfassung = QDateTime(QDate(2024, 3, 10), QTime(19, 0));
        SlotAmounts amounts{};
        QList<Line> lines{Line{QStringLiteral("A1")}};
        int status = 0;
        // Invalid by default, which addReceipt writes as null, as for a receipt not yet closed.
        QDateTime tagesabrechnung{};
        int tagesabrechnungNummer = 0;
        CashFigures cash{};
    };

    // One row per line with the receipt-level columns repeated, as booking writes them.
    void addReceipt(const Receipt& r) {
        // Lines are numbered 1, 2 and so on in Position_X, in list order.
        int position = 0;
        for (const Line& l : r.lines) {
            // The next line id is read before each insert, so ids continue after any rows already
            // in the table, one per line.
            const int id = count(QStringLiteral("select coalesce(max(ID_Barverkaufspositionen), 0) + 1 from "
                                                "BarverkaeufeGastro"));
            QSqlQuery q = Sql::prepare(
                dm.db(), QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, "
                                        "Filiale, Kassa, Periode_bv, "
                                        "Barverkauf_nr, Position_X, Erfassung, Tischnummer, "
                                        "Tischbezeichnung, Kunde, KundeBruttoNetto, "
                                        "AngNr, Angestellte, Artikel, Menge, Preis, Rabatt, MwStProzent, "
                                        "ArtikelMwSt, AusserhausMwSt, "
                                        "Status, SatzTyp, Tagesabrechnung, TagesabrechnungNummer, BarBetrag, "
                                        "Zahlungsart, Barbetrag2, "
                                        "MWSTABetrag, MWSTBBetrag, MWSTCBetrag, MWSTDBetrag, NettoABetrag, "
                                        "NettoBBetrag, NettoCBetrag, "
                                        "NettoDBetrag, Anfangsbestand, Entnahme1, Entnahme2, Einlage1, "
                                        "Einlage2, ArtikelName) values (:id, 1, 0, "
                                        ":kassa, 20240101, :nr, :pos, :erf, 12, 'Tisch 12', 0, 0, 0, "
                                        "'ZanqPro', :art, :menge, :preis, "
                                        ":rabatt, :mwst, :mwst, 0, :status, 0, :tag, :tagnr, :total, :zart, "
                                        ":bar2, :ma, :mb, :mc, :md, "
                                        ":na, :nb, :nc, :nd, :anf, :e1, :e2, :ei1, :ei2, :name)"));
            q.bindValue(QStringLiteral(":id"), id);
            q.bindValue(QStringLiteral(":kassa"), r.kassa);
            q.bindValue(QStringLiteral(":nr"), r.nummer);
            q.bindValue(QStringLiteral(":pos"), ++position);
            q.bindValue(QStringLiteral(":erf"), r.erfassung);
            q.bindValue(QStringLiteral(":art"), l.artikel);
            q.bindValue(QStringLiteral(":menge"), l.menge);
            q.bindValue(QStringLiteral(":preis"), l.preis);
            q.bindValue(QStringLiteral(":rabatt"), l.rabatt);
            q.bindValue(QStringLiteral(":mwst"), l.mwstProzent);
            // A null name leaves ArtikelName null. An empty but non-null name is written as an
            // empty string.
            q.bindValue(QStringLiteral(":name"), l.name.isNull() ? QVariant() : QVariant(l.name));
            q.bindValue(QStringLiteral(":status"), r.status);
            q.bindValue(QStringLiteral(":tag"),
                        r.tagesabrechnung.isValid() ? QVariant(r.tagesabrechnung) : QVariant());
            q.bindValue(QStringLiteral(":tagnr"), r.tagesabrechnungNummer);
            q.bindValue(QStringLiteral(":total"), r.amounts.gross);
            q.bindValue(QStringLiteral(":zart"), r.zahlungsart);
            // As SetPaymentType writes it: the gross for cash (payment type 0) and 0 for any other
            // type.
            q.bindValue(QStringLiteral(":bar2"), r.zahlungsart == 0 ? r.amounts.gross : 0.0);
            const char* vat[4] = {":ma", ":mb", ":mc", ":md"};
            const char* net[4] = {":na", ":nb", ":nc", ":nd"};
            for (int i = 0; i < 4; ++i) {
                // All four slots are written on every row, including the unused zeros.
                q.bindValue(QLatin1String(vat[i]), r.amounts.vat[i]);
                q.bindValue(QLatin1String(net[i]), r.amounts.net[i]);
            }
            // Only the first two withdrawals and the first two deposits of the cash figures are
            // written.
            q.bindValue(QStringLiteral(":anf"), r.cash.anfangsbestand);
            q.bindValue(QStringLiteral(":e1"), r.cash.entnahmen[0]);
            q.bindValue(QStringLiteral(":e2"), r.cash.entnahmen[1]);
            q.bindValue(QStringLiteral(":ei1"), r.cash.einlagen[0]);
            q.bindValue(QStringLiteral(":ei2"), r.cash.einlagen[1]);
            Sql::exec(q);
        }
    }

    // A receipt of one slot-A line (19 %) of the given gross amount.
    static SlotAmounts slotA(double gross, double vat) {
        SlotAmounts a;
        // Only slot A is filled, and net is derived: slotA(11.90, 1.90) gives net 10.00, with
        // slots B to D left at their defaults.
        a.gross = gross;
        a.vat[0] = vat;
        a.net[0] = gross - vat;
        return a;
    }
};
