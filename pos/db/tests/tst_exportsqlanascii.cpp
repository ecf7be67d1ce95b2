#include "Sql.h"
#include "TExportSqlAnAscii.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

namespace {
class RecordingProgress : public ExportProgress {
public:
    void setStatus(const QString& text) override { statuses << text; }
    void setTotal(qint64 records) override { total = records; }
    void setCurrent(qint64 record) override { current = record; }
    QStringList statuses;
    qint64 total = -1;
    qint64 current = -1;
};

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString Articles =
    QStringLiteral("select Artikel, Name_AR from Artikelstamm where Artikel >= :pvon order by Artikel");
} // namespace

class TestExportSqlAnAscii : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> folder;
    std::unique_ptr<Tdm_datenbank> dm;

    QString target() const { return folder->file(QStringLiteral("Finanzpruefung/artikel.csv")); }

    void addArticles(int n) {
        Transaction t(dm->db());
        for (int i = 1; i <= n; ++i)
            Sql::run(dm->db(), QStringLiteral("insert into Artikelstamm (Artikel, Name_AR) values (:a, :n)"),
                     {{":a", QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0'))},
                      {":n", QStringLiteral("Artikel %1").arg(i)}});
        t.commit();
    }

    TExportSqlAnAscii exporter(bool withConnection) {
        TExportSqlAnAscii e;
        e.SetExportFile(target());
        e.setHeaderLine(QStringLiteral("ARTIKEL;NAME"));
        if (withConnection) e.setConnection(dm->db());
        e.setDataSet(dm->db(), Articles, {{QStringLiteral(":pvon"), QStringLiteral("A")}});
        e.setLineCallback([](QObject*, const QSqlQuery& q, qint64, QString& line) {
            line = q.value(0).toString() + ';' + q.value(1).toString();
        });
        return e;
    }

private Q_SLOTS:
    void init() {
        folder = std::make_unique<TempProgramFolder>(false);
        dm = std::make_unique<Tdm_datenbank>();
        dm->openMain();
    }
    void cleanup() {
        dm.reset();
        folder.reset();
    }

    // Records numbered from 1, header first, progress and status texts in their order.
    void writesEveryRecordWithHeaderAndProgress() {
        addArticles(3);
        ScriptedPrompter prompter;
        prompter.expectMessage();
        RecordingProgress progress;
        TExportSqlAnAscii e = exporter(true);
        QList<qint64> numbers;
        e.setLineCallback([&](QObject*, const QSqlQuery& q, qint64 n, QString& line) {
            numbers << n;
            line = q.value(0).toString() + ';' + q.value(1).toString();
        });
        e.setProgress(&progress);
        e.setFinishedMessage(true);
        QVERIFY(e.Run());
        QCOMPARE(contents(target()),
                 QByteArray("ARTIKEL;NAME\nA001;Artikel 1\nA002;Artikel 2\nA003;Artikel 3\n"));
        QCOMPARE(numbers, (QList<qint64>{1, 2, 3}));
        QCOMPARE(e.recordsWritten(), 3);
        QCOMPARE(progress.total, 3);
        QCOMPARE(progress.current, 3);
        QCOMPARE(progress.statuses, (QStringList{QStringLiteral("Datenexport wird gestartet"),
                                                 QStringLiteral("Datenexport fertig")}));
        QCOMPARE(prompter.shown(), QStringList{QStringLiteral("Datenexport fertig !")});
        QVERIFY(prompter.unexpected().isEmpty());
    }

    void emptyQueryGivesTheHeaderOnly() {
        ScriptedPrompter prompter;
        TExportSqlAnAscii e = exporter(false);
        QVERIFY(e.Run());
        QCOMPARE(contents(target()), QByteArray("ARTIKEL;NAME\n"));
        QVERIFY(prompter.shown().isEmpty());
    }

    void windows1252WithCrLf() {
        Sql::run(dm->db(),
                 QStringLiteral("insert into Artikelstamm (Artikel, Name_AR) values ('B1', 'Käse')"));
        ScriptedPrompter prompter;
        TExportSqlAnAscii e = exporter(false);
        e.setHeaderLine(QString());
        e.setEncoding(TExportSqlAnAscii::Encoding::Windows1252);
        e.setLineBreak("\r\n");
        QVERIFY(e.Run());
        QCOMPARE(contents(target()), QByteArray("B1;K\xE4se\r\n"));
    }

    void failureAtRecord17_data() {
        QTest::addColumn<bool>("withConnection");
        QTest::newRow("with connection") << true;
        QTest::newRow("without connection") << false;
    }
    // The message names the record; the file is not left behind (an older one stays as it was) and
    // the export's own transaction is rolled back.
    void failureAtRecord17() {
        QFETCH(bool, withConnection);
        addArticles(20);
        {
            QFile old(target());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older export\n");
        }
        ScriptedPrompter prompter;
        prompter.expectMessage();
        RecordingProgress progress;
        TExportSqlAnAscii e = exporter(withConnection);
        e.setProgress(&progress);
        e.setLineCallback([](QObject*, const QSqlQuery& q, qint64 n, QString& line) {
            if (n == 17) throw ETestException(QStringLiteral("Wert fehlt"));
            line = q.value(0).toString();
        });
        QVERIFY(!e.Run());
        QCOMPARE(prompter.shown().size(), 1);
        const QString shown = prompter.shown().first();
        QVERIFY2(shown.endsWith(QStringLiteral("Fehler : Wert fehlt\n\nBei Zeile : 17")), qPrintable(shown));
        QCOMPARE(shown.startsWith(QStringLiteral("Ein Fehler ist aufgetreten. Daten werden zurückgesetzt. Dies "
                                                 "kann einige Minuten dauern.")),
                 withConnection);
        QCOMPARE(contents(target()), QByteArray("older export\n"));
        QCOMPARE(QDir(folder->file(QStringLiteral("Finanzpruefung"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("artikel.csv")});
        QCOMPARE(e.lastError(), QStringLiteral("Wert fehlt"));
        if (withConnection)
            QCOMPARE(progress.statuses.mid(1),
                     (QStringList{QStringLiteral("Daten werden zurückgesetzt (Rollback)"),
                                  QStringLiteral("Daten wurden zurückgesetzt !")}));
        QVERIFY(dm->db().transaction()); // nothing left running
        dm->db().rollback();
    }

    void failingQueryIsReported() {
        ScriptedPrompter prompter;
        prompter.expectMessage();
        TExportSqlAnAscii e = exporter(true);
        e.setDataSet(dm->db(), QStringLiteral("select Nichtda from Artikelstamm"));
        QVERIFY(!e.Run());
        QVERIFY(prompter.shown().first().endsWith(QStringLiteral("Bei Zeile : 0")));
        QVERIFY(!QFile::exists(target()));
    }

    void missingFolderIsRefusedBeforeAnyFile() {
        TExportSqlAnAscii e;
        try {
            e.SetExportFile(folder->file(QStringLiteral("fehlt/artikel.csv")));
            QFAIL("no error");
        } catch (const EDatencheck& error) {
            QCOMPARE(error.message(), QStringLiteral("Exportpfad existiert nicht !"));
            QCOMPARE(error.className(), QStringLiteral("EDatencheck"));
        }
        QVERIFY(!QDir(folder->file(QStringLiteral("fehlt"))).exists());
        QVERIFY(e.exportFile().isEmpty());
    }

    // A folder that vanished after the check is an error of the file: raised, not shown.
    void vanishedFolderIsRaised() {
        QDir().mkpath(folder->file(QStringLiteral("weg")));
        ScriptedPrompter prompter;
        TExportSqlAnAscii e = exporter(true);
        e.SetExportFile(folder->file(QStringLiteral("weg/artikel.csv")));
        QDir(folder->file(QStringLiteral("weg"))).removeRecursively();
        QVERIFY_THROWS_EXCEPTION(ETestException, e.Run());
        QVERIFY(prompter.shown().isEmpty());
        QVERIFY(dm->db().transaction());
        dm->db().rollback();
    }

    // Inside the caller's transaction the export neither commits nor rolls back the caller's work.
    void callersTransactionStaysTheCallers() {
        {
            Transaction t(dm->db());
            Sql::run(dm->db(),
                     QStringLiteral("insert into Artikelstamm (Artikel, Name_AR) values ('C1', 'neu')"));
            ScriptedPrompter prompter;
            TExportSqlAnAscii e = exporter(true);
            QVERIFY(e.Run());
            QCOMPARE(contents(target()), QByteArray("ARTIKEL;NAME\nC1;neu\n"));
            QVERIFY(!dm->db().transaction()); // still the caller's transaction
        }                                     // the caller rolls back: the export committed nothing of it
        QCOMPARE(Sql::scalar(dm->db(), QStringLiteral("select count(*) from Artikelstamm")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestExportSqlAnAscii)
#include "tst_exportsqlanascii.moc"
