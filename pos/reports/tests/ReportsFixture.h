/*
 * Test support for the printouts: a temporary program folder holding the delivered templates in
 * Reports/, a database opened in it, and inserts for articles, receipt rows and open table
 * positions that fill the columns the tests do not vary with fixed values. RecordingOutput
 * installs itself as the ReportOutput instance while it lives and keeps each print or preview as
 * an entry, so tests can check document name, plain text, height and print job. A test builds
 * ReportsFixture before printing, and a RecordingOutput when the output is to be captured.
 */
#pragma once
#include "ReportDocument.h"
#include "ReportOutput.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <array>

// A program folder with the delivered templates in Reports/ and helpers that write receipt rows and
// open positions the way booking and the sale window do.
struct ReportsFixture {
    // Declared before dm, so it is constructed before dm and destroyed after it.
    TempProgramFolder folder;
    Tdm_datenbank dm;

    ReportsFixture() {
        // ZV_REPORTS_DIR names the directory the delivered templates are copied from.
        folder.copyReportTemplates(QStringLiteral(ZV_REPORTS_DIR));
        // The database file is opened inside the temporary folder.
        dm.openMain(folder.file(QStringLiteral("ZanqVelmora.mdb")));
    }

    // Inserts one article master row; the flags are stored as 1 or 0, Buttontext1 defaults to the
    // name and Buttontext2 is empty.
    void addArticle(const QString& artikel, const QString& name, int mwst, bool kitchen, bool bar,
                    const QString& buttontext1 = QString()) {
        Sql::run(dm.db(),
                 QStringLiteral(
                     "insert into Artikelstamm (Artikel, Name_AR, MWST, IstKuechenArtikel, "
                     "IstSchankArtikel, Buttontext1, Buttontext2) values (:a, :n, :m, :k, :s, :b1, '')"),
                 {{":a", artikel},
                  {":n", name},
                  {":m", mwst},
                  {":k", kitchen ? 1 : 0},
                  {":s", bar ? 1 : 0},
                  {":b1", buttontext1.isEmpty() ? name : buttontext1}});
    }

    // One receipt position; discount, note and VAT rate default to 0 or empty.
    struct Line {
        QString artikel;
        double menge;
        double preis;
        double rabatt = 0;
        QString kuechenInfo = QString();
        QString name = QString(); // ArtikelName as booked; none on lines of older releases
        double mwstProzent = 0;
    };
    // A receipt's header values, repeated on the row of each of its lines; the defaults give
    // receipt 1, SatzTyp 0 and table 12.
    struct Receipt {
        int nummer = 1;
        int satzTyp = 0;
        int zahlungsart = 0;
        double rabattFuerAnzeige = 0;
        QString jwsSignatur = QStringLiteral("A");
        std::array<double, 4> mwst{}; // MWSTABetrag … MWSTDBetrag
        double total = 0;
        QList<Line> lines;
        QString hinweis = QString(); // a counter-receipt's "Storno von Barverkauf Nr. …"
        QDateTime erfassung = QDateTime(QDate(2024, 3, 10), QTime(19, 45, 12));
        QString tischbezeichnung = QStringLiteral("Tisch");
        int tischnummer = 12;
    };

    // Inserts one BarverkaeufeGastro row per line, numbering Position_X from 1 in line order;
    // company, branch, till and period are fixed in the statement, and a receipt without lines
    // writes nothing.
    void addReceipt(const Receipt& r) {
        int position = 0;
        for (const Line& l : r.lines) {
            // Read before each insert, so the id is one above the highest row so far, and 1 on an
            // empty table.
            const int id =
                Sql::scalar(dm.db(), QStringLiteral("select coalesce(max(ID_Barverkaufspositionen), 0) + 1 "
                                                    "from BarverkaeufeGastro"))
                    .toInt();
            QSqlQuery q = Sql::prepare(
                dm.db(),
                QStringLiteral(
                    "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Filiale, Kassa, "
                    "Periode_bv, Barverkauf_nr, Position_X, Erfassung, Tischnummer, Tischbezeichnung, "
                    "AngNr, Angestellte, Artikel, Menge, Preis, Rabatt, RabattFuerAnzeige, KuechenInfo, "
                    "Status, SatzTyp, BarBetrag, Zahlungsart, MWSTABetrag, MWSTBBetrag, MWSTCBetrag, "
                    "MWSTDBetrag, JWSSignatur, Hinweis, ArtikelName, MwStProzent) values (:id, 1, 0, 1, "
                    "20240101, :nr, :pos, :erf, "
                    ":tisch, :tischbez, -1, '', :art, :menge, :preis, :rabatt, :ranz, :info, 0, :satz, "
                    ":total, :zart, :ma, :mb, :mc, :md, :jws, :hinweis, :name, :rate)"));
            q.bindValue(QStringLiteral(":id"), id);
            q.bindValue(QStringLiteral(":nr"), r.nummer);
            // Position_X is 1, 2, 3 … in the order of r.lines.
            q.bindValue(QStringLiteral(":pos"), ++position);
            q.bindValue(QStringLiteral(":erf"), r.erfassung);
            q.bindValue(QStringLiteral(":tisch"), r.tischnummer);
            q.bindValue(QStringLiteral(":tischbez"), r.tischbezeichnung);
            q.bindValue(QStringLiteral(":hinweis"), r.hinweis);
            q.bindValue(QStringLiteral(":art"), l.artikel);
            q.bindValue(QStringLiteral(":menge"), l.menge);
            q.bindValue(QStringLiteral(":preis"), l.preis);
            q.bindValue(QStringLiteral(":rabatt"), l.rabatt);
            // The discount for display, total, payment type, VAT amounts and signature are the
            // same on each row of the receipt.
            q.bindValue(QStringLiteral(":ranz"), r.rabattFuerAnzeige);
            q.bindValue(QStringLiteral(":info"), l.kuechenInfo);
            q.bindValue(QStringLiteral(":satz"), r.satzTyp);
            q.bindValue(QStringLiteral(":total"), r.total);
            q.bindValue(QStringLiteral(":zart"), r.zahlungsart);
            q.bindValue(QStringLiteral(":ma"), r.mwst[0]);
            q.bindValue(QStringLiteral(":mb"), r.mwst[1]);
            q.bindValue(QStringLiteral(":mc"), r.mwst[2]);
            q.bindValue(QStringLiteral(":md"), r.mwst[3]);
            q.bindValue(QStringLiteral(":jws"), r.jwsSignatur);
            // A null name is stored as SQL NULL, as on older rows, while an empty but non-null
            // name is stored as an empty string.
            q.bindValue(QStringLiteral(":name"), l.name.isNull() ? QVariant() : QVariant(l.name));
            q.bindValue(QStringLiteral(":rate"), l.mwstProzent);
            Sql::exec(q);
        }
    }

    // One open position of a table; the defaults give one kitchen unit at table 12 with a fixed
    // stamp.
    struct Position {
        QString artikel;
        QString name;
        double menge = 1;
        bool kitchen = true;
        bool bar = false;
        QString kuechenInfo = QString();
        QString bilddatei = QString();
        QString stamp = QStringLiteral("20240310194500000");
        int table = 12;
    };

    // Inserts one GastroPositionen row with the next Position_X of that table, starting at 1;
    // Menge and MengeAbrechnen both take p.menge, and price, discount and VAT rate are fixed.
    void addPosition(const Position& p) {
        const int next = Sql::scalar(dm.db(),
                                     QStringLiteral("select coalesce(max(Position_X), 0) + 1 from "
                                                    "GastroPositionen where Tischnummer = :t"),
                                     {{":t", p.table}})
                             .toInt();
        QSqlQuery q = Sql::prepare(
            dm.db(),
            QStringLiteral("insert into GastroPositionen (Tischnummer, Position_X, Artikel, ArtikelName, "
                           "Menge, MengeAbrechnen, Preis, Rabatt, ZeitStempel, ZeitStempelString, "
                           "IstKuechenArtikel, IstSchankArtikel, KuechenInfo, Bilddatei, MWSTSatz) "
                           "values (:t, :x, :a, :n, :m, :m, 1, 0, :zeit, :s, :k, :b, :info, :bild, 1)"));
        q.bindValue(QStringLiteral(":t"), p.table);
        q.bindValue(QStringLiteral(":x"), next);
        q.bindValue(QStringLiteral(":a"), p.artikel);
        q.bindValue(QStringLiteral(":n"), p.name);
        q.bindValue(QStringLiteral(":m"), p.menge);
        // ZeitStempel is the same moment for every position, whatever p.stamp holds; p.stamp goes
        // only into ZeitStempelString.
        q.bindValue(QStringLiteral(":zeit"), QDateTime(QDate(2024, 3, 10), QTime(19, 45, 0)));
        q.bindValue(QStringLiteral(":s"), p.stamp);
        q.bindValue(QStringLiteral(":k"), p.kitchen ? 1 : 0);
        q.bindValue(QStringLiteral(":b"), p.bar ? 1 : 0);
        q.bindValue(QStringLiteral(":info"), p.kuechenInfo);
        q.bindValue(QStringLiteral(":bild"), p.bilddatei);
        Sql::exec(q);
    }
};

// Records what would have gone to the printer or the screen.
class RecordingOutput : public ReportOutput {
public:
    // One captured output; for a preview the job is a default PrintJob.
    struct Entry {
        QString documentName;
        QString text;
        double heightMm;
        bool preview;
        PrintJob job;
    };
    // Registers itself for its whole lifetime; the destructor resets the instance to null even if
    // another output was installed in the meantime.
    RecordingOutput() { ReportOutput::setInstance(this); }
    ~RecordingOutput() override { ReportOutput::setInstance(nullptr); }
    // Print entries have preview false and keep the job they were given.
    void print(const ReportDocument& d, const PrintJob& job) override {
        entries.append({d.documentName(), d.plainText(), d.heightMm(), false, job});
    }
    void preview(const ReportDocument& d) override {
        entries.append({d.documentName(), d.plainText(), d.heightMm(), true, PrintJob{}});
    }
    QList<Entry> entries;
};
