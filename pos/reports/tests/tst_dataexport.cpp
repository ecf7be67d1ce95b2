/*
 * Tests the export of table data. A fixed two-row model, or the rows of a SQL query, is wrapped in
 * an export source and handed to ExportData, which writes one of several formats to a file or to
 * the clipboard and returns the number of data rows written. Each test builds its options with the
 * helper that points the file into one temporary directory shared by the whole test object, runs
 * an export and reads the result back: raw bytes for text, substring checks for HTML, a stream
 * reader for XML, libarchive for the XLSX members and the external pdftotext for PDF. ExportText
 * is also checked on its own for how single values become German-formatted text, and a data-driven
 * test covers targets that cannot be written.
 */
#include "DataExport.h"
#include "Errors.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <archive.h>
#include <archive_entry.h>

namespace {
// Two rows with a value of every kind.
std::unique_ptr<QStandardItemModel> sampleModel() {
    // Seven header columns, but the loop below fills only columns 0 to 5, so column 6 ("Leer")
    // stays unset in both rows and every format shows how an empty cell comes out; the seventh
    // entry of each row list is never read.
    auto model = std::make_unique<QStandardItemModel>(2, 7);
    model->setHorizontalHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Erfassung"),
                                      QStringLiteral("Vorgang"), QStringLiteral("Betrag"),
                                      QStringLiteral("Bar"), QStringLiteral("Nr"), QStringLiteral("Leer")});
    // Row 1 has a date, a stored ISO date-time text, text holding the separator and quotes, a
    // fractional number, true and an int; row 2 has a date-time at midnight, non-ASCII text, a
    // negative number and false, so each value conversion is hit at least once.
    const QList<QVariantList> rows{{QDate(2024, 3, 10), QStringLiteral("2024-03-10T19:45:12.000"),
                                    QStringLiteral("Kaffee; \"extra\""), 1234.5, true, 17, QVariant()},
                                   {QDateTime(QDate(2024, 12, 31), QTime(0, 0)),
                                    QStringLiteral("2024-12-31T00:00:00.000"),
                                    QStringLiteral("Einlage Größe €"), -0.5, false, 12345, QVariant()}};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 6; ++c)
            model->setData(model->index(r, c), rows[r][c], Qt::EditRole);
    return model;
}

// An unopenable file yields an empty array, so a missing output fails the comparison instead of
// stopping the test.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The members of a zip file (an XLSX) read through libarchive.
QMap<QString, QByteArray> unzip(const QString& path) {
    QMap<QString, QByteArray> out;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    // 10240 is the block size handed to libarchive. If the open fails the map comes back empty,
    // and the XLSX test then prints the (empty) list of member names.
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 10240) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            QByteArray data;
            char buffer[8192];
            la_ssize_t n;
            // Reads each member in 8 KiB chunks until archive_read_data returns 0 at its end or a
            // negative value on error; on error the member keeps the bytes read so far.
            while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
                data.append(buffer, n);
            out.insert(QString::fromUtf8(archive_entry_pathname(entry)), data);
        }
    }
    // Frees the reader whether or not the open succeeded.
    archive_read_free(a);
    return out;
}

// With the default empty list the source exports every column in model order, as the first text
// export shows; a list such as {2, 0} picks columns and sets their order.
int exportModel(QStandardItemModel& model, const ExportOptions& o, QList<int> columns = {}) {
    ModelExportSource source(model, std::move(columns));
    return ExportData(source, o);
}
} // namespace

class TestDataExport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Starts from default options each time and sets only the format and a file inside the shared
    // temporary directory; that directory lives as long as the test object, so files of earlier
    // tests stay beside new ones.
    ExportOptions to(ExportFormat format, const QString& name) {
        ExportOptions o;
        o.format = format;
        o.fileName = dir.filePath(name);
        return o;
    }

private Q_SLOTS:
    // The kind is stored as an int so it can be a plain test column and is cast back to ExportKind
    // in the test.
    void valueTexts_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        const int autoKind = int(ExportKind::Auto);
        // With Auto the value's own type picks the format; dates come out as dd.MM.yyyy.
        QTest::newRow("date") << QVariant(QDate(2024, 3, 5)) << autoKind << "05.03.2024";
        // A date-time whose time is 00:00:00 prints as the date alone.
        QTest::newRow("date-time at midnight")
            << QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))) << autoKind << "05.03.2024";
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(7, 5, 9))) << autoKind
                                   << "05.03.2024 07:05:09";
        // An ISO date-time string, as the database stores it, is printed as a date-time rather
        // than as text.
        QTest::newRow("stored date-time")
            << QVariant(QStringLiteral("2024-03-05T07:05:09.000")) << autoKind << "05.03.2024 07:05:09";
        QTest::newRow("stored day") << QVariant(QStringLiteral("2024-03-05")) << autoKind << "05.03.2024";
        QTest::newRow("time") << QVariant(QTime(23, 59, 58)) << autoKind << "23:59:58";
        // 1234567.891 is rounded to two decimals with '.' grouping and ',' as decimal point:
        // 1.234.567,89.
        QTest::newRow("number") << QVariant(1234567.891) << autoKind << "1.234.567,89";
        QTest::newRow("negative number") << QVariant(-0.5) << autoKind << "-0,50";
        // Currency appends " €" to the number format: 1234.5 becomes 1.234,50 €.
        QTest::newRow("currency") << QVariant(1234.5) << int(ExportKind::Currency) << "1.234,50 €";
        // A qlonglong prints without grouping or decimals, unlike a double.
        QTest::newRow("whole number") << QVariant(qlonglong(123456)) << autoKind << "123456";
        QTest::newRow("true") << QVariant(true) << autoKind << "Wahr";
        QTest::newRow("false") << QVariant(false) << autoKind << "Falsch";
        // An int 1 with the Boolean kind prints Wahr, so a numeric flag column can be shown like a
        // bool.
        QTest::newRow("flag as Boolean") << QVariant(1) << int(ExportKind::Boolean) << "Wahr";
        // "12-3" looks neither like a stored date nor a number and stays as typed.
        QTest::newRow("text") << QVariant(QStringLiteral("12-3")) << autoKind << "12-3";
        // An invalid variant and a null QString both give an empty text.
        QTest::newRow("null") << QVariant() << autoKind << "";
        QTest::newRow("null text") << QVariant(QMetaType(QMetaType::QString)) << autoKind << "";
    }
    void valueTexts() {
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        QFETCH(QString, text);
        // ExportFormats{} is default-constructed, so every expected text above is the default
        // format.
        QCOMPARE(ExportText(value, ExportColumn{QStringLiteral("x"), ExportKind(kind)}, ExportFormats{}),
                 text);
    }

    // Text: ";" between fields, quotes around text only, CR LF, no title line unless asked.
    void textFile() {
        auto model = sampleModel();
        // The return value counts data rows only: 2, with no title line.
        QCOMPARE(exportModel(*model, to(ExportFormat::Text, QStringLiteral("a.csv"))), 2);
        // UTF-8 with a byte-order mark; only text fields are quoted, with inner quotes doubled;
        // dates, numbers and Booleans stay bare, and the unset "Leer" column leaves an empty field
        // after the last ';'.
        QCOMPARE(readFile(dir.filePath(QStringLiteral("a.csv"))),
                 QByteArray("\xEF\xBB\xBF"
                            "10.03.2024;10.03.2024 19:45:12;\"Kaffee; \"\"extra\"\"\";1.234,50;Wahr;17;\r\n"
                            "31.12.2024;31.12.2024;\"Einlage Gr\xC3\xB6\xC3\x9F"
                            "e \xE2\x82\xAC\";-0,50;Falsch;12345;\r\n"));

        // Second export: title line on, Windows-1252, tab separator, columns 2 then 0. The
        // expected bytes carry no byte-order mark and one byte per non-ASCII character, and the
        // header texts are quoted like other text.
        ExportOptions o = to(ExportFormat::Text, QStringLiteral("b.csv"));
        o.titleLine = true;
        o.encoding = ExportEncoding::Windows1252;
        o.separator = QStringLiteral("\t");
        exportModel(*model, o, {2, 0});
        QCOMPARE(readFile(o.fileName), QByteArray("\"Vorgang\"\t\"Datum\"\r\n"
                                                  "\"Kaffee; \"\"extra\"\"\"\t10.03.2024\r\n"
                                                  "\"Einlage Gr\xF6\xDF"
                                                  "e \x80\"\t31.12.2024\r\n"));
    }

    void htmlFile() {
        auto model = sampleModel();
        ExportOptions o = to(ExportFormat::Html, QStringLiteral("a.html"));
        exportModel(*model, o);
        QString html = QString::fromUtf8(readFile(o.fileName));
        // Without titleLine no header cells are written.
        QVERIFY(!html.contains(QStringLiteral("<th>")));
        // Numbers get a right-aligned cell, and quotes inside text are escaped as &quot;.
        QVERIFY(html.contains(
            QStringLiteral("<td>10.03.2024</td><td>10.03.2024 19:45:12</td><td>Kaffee; &quot;extra&quot;</td>"
                           "<td align=\"right\">1.234,50</td><td>Wahr</td>")));
        // The page title is the file's base name, "a".
        QVERIFY(html.contains(QStringLiteral("<title>a</title>")));
        // The options are reused with the title line switched on, so the second export overwrites
        // a.html.
        o.titleLine = true;
        exportModel(*model, o);
        html = QString::fromUtf8(readFile(o.fileName));
        QVERIFY(html.contains(QStringLiteral("<th>Datum</th><th>Erfassung</th>")));
    }

    void xmlFile() {
        auto model = sampleModel();
        const ExportOptions o = to(ExportFormat::Xml, QStringLiteral("a.xml"));
        exportModel(*model, o);
        QXmlStreamReader xml(readFile(o.fileName));
        QStringList fields;
        int records = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            // Counts every Datensatz element but collects Feld elements only while the first
            // record is open (records == 1), so the list ends with exactly the first row's seven
            // fields.
            if (xml.name() == QLatin1String("Datensatz"))
                ++records;
            else if (xml.name() == QLatin1String("Feld") && records == 1) {
                const QString name = xml.attributes().value(QLatin1String("Name")).toString();
                // readElementText consumes the element up to its end tag, so the loop continues
                // after the field.
                fields << name + '=' + xml.readElementText();
            }
        }
        // A malformed document only ends the loop early, so the error flag is checked afterwards.
        QVERIFY(!xml.hasError());
        QCOMPARE(records, 2);
        // The unset "Leer" column still gets a Feld element, with empty text.
        QCOMPARE(
            fields,
            (QStringList{QStringLiteral("Datum=10.03.2024"), QStringLiteral("Erfassung=10.03.2024 19:45:12"),
                         QStringLiteral("Vorgang=Kaffee; \"extra\""), QStringLiteral("Betrag=1.234,50"),
                         QStringLiteral("Bar=Wahr"), QStringLiteral("Nr=17"), QStringLiteral("Leer=")}));
    }

    // XLSX keeps numbers and dates as such, shown with the till's formats; Booleans as Wahr/Falsch.
    void xlsxFile() {
        auto model = sampleModel();
        const ExportOptions o = to(ExportFormat::Xlsx, QStringLiteral("a.xlsx"));
        // Built directly instead of through exportModel so column 3 (Betrag) can be given the
        // Currency kind.
        ModelExportSource source(*model);
        source.setKind(3, ExportKind::Currency);
        QCOMPARE(ExportData(source, o), 2);
        const QMap<QString, QByteArray> zip = unzip(o.fileName);
        const QString sheet = QString::fromUtf8(zip.value(QStringLiteral("xl/worksheets/sheet1.xml")));
        const QString strings = QString::fromUtf8(zip.value(QStringLiteral("xl/sharedStrings.xml")));
        const QString styles = QString::fromUtf8(zip.value(QStringLiteral("xl/styles.xml")));
        // On failure lists the member names found, which tells whether the archive was read at
        // all.
        QVERIFY2(!sheet.isEmpty(), qPrintable(zip.keys().join(',')));
        // A1 holds 10.03.2024 as the day serial 45361 rather than as text, with some style index;
        // the regex accepts any index, since the date format itself is checked in styles.xml
        // below.
        QVERIFY(
            sheet.contains(QRegularExpression(QStringLiteral("<c r=\"A1\" s=\"\\d+\"><v>45361</v></c>"))));
        // D1 keeps the raw value 1234.5 with '.' as decimal point; the currency look comes from
        // its style.
        QVERIFY(
            sheet.contains(QRegularExpression(QStringLiteral("<c r=\"D1\" s=\"\\d+\"><v>1234.5</v></c>"))));
        // F2, the int 12345, carries no s attribute: a whole number gets no style.
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"F2\"><v>12345</v></c>")));
        // Booleans are written as the shared strings Wahr and Falsch, not as spreadsheet Booleans.
        QVERIFY(strings.contains(QStringLiteral(">Wahr<")));
        QVERIFY(strings.contains(QStringLiteral(">Falsch<")));
        QVERIFY(!strings.contains(QStringLiteral(">Datum<"))); // no title line
        QVERIFY(styles.contains(QStringLiteral("formatCode=\"dd.mm.yyyy\"")));
        QVERIFY(styles.contains(QStringLiteral("formatCode=\"dd.mm.yyyy hh:mm:ss\"")));
        QVERIFY(styles.contains(QStringLiteral("formatCode=\"#,##0.00 &quot;€&quot;\"")));
        // No hidden .export-* files may remain in the target directory once the export has
        // finished.
        QVERIFY(
            QDir(dir.path()).entryList({QStringLiteral(".export-*")}, QDir::Hidden | QDir::Files).isEmpty());
    }

    void pdfFile() {
        // Fails rather than skips when pdftotext is absent, so a missing tool cannot let a broken
        // PDF export pass unnoticed.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QFAIL("pdftotext (poppler-utils) is not installed; scripts/install-deps installs it");
        auto model = sampleModel();
        const ExportOptions o = to(ExportFormat::Pdf, QStringLiteral("a.pdf"));
        exportModel(*model, o);
        QProcess p;
        // -layout keeps columns apart, and "-" sends the extracted text to standard output.
        p.start(pdftotext, {QStringLiteral("-layout"), o.fileName, QStringLiteral("-")});
        // Waits at most 30 seconds for the tool.
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // The non-ASCII row text must come back as readable text, not only the ASCII values.
        for (const char* s : {"10.03.2024 19:45:12", "1.234,50", "Wahr", "Falsch", "Einlage Größe €"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    }

    void clipboard() {
        auto model = sampleModel();
        // No file name is set; the clipboard target needs none.
        ExportOptions o;
        o.format = ExportFormat::Clipboard;
        o.titleLine = true;
        // Columns 0, 3 and 4 with a title line. Unlike the text file, the clipboard text has tab
        // separators, plain '\n' line ends, no quotes around any field and no byte-order mark.
        QCOMPARE(exportModel(*model, o, {0, 3, 4}), 2);
        QCOMPARE(
            QGuiApplication::clipboard()->text(),
            QStringLiteral("Datum\tBetrag\tBar\n10.03.2024\t1.234,50\tWahr\n31.12.2024\t-0,50\tFalsch\n"));
    }

    // A file that cannot be written: the reason is given, nothing is left behind, and an older file
    // of the name stays as it was.
    void unwritableTargets_data() {
        // Every file format is run through the same three failing targets.
        QTest::addColumn<int>("format");
        QTest::newRow("text") << int(ExportFormat::Text);
        QTest::newRow("html") << int(ExportFormat::Html);
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
        QTest::newRow("xml") << int(ExportFormat::Xml);
        QTest::newRow("pdf") << int(ExportFormat::Pdf);
    }
    void unwritableTargets() {
        QFETCH(int, format);
        // A fresh directory per data row, apart from the shared one, so the before/after listings
        // see only this test's entries.
        QTemporaryDir here;
        // A file with known content plus an empty folder: "datei/x" cannot be created because its
        // parent is a file, and "ordner" is a directory given as the target.
        QFile plain(here.filePath(QStringLiteral("datei")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("alt");
        plain.close();
        QDir(here.path()).mkdir(QStringLiteral("ordner"));
        // The listing includes hidden entries so that leftover working files would also show up.
        const QStringList before =
            QDir(here.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        auto model = sampleModel();
        // The third target is an empty file name.
        for (const QString& target :
             {here.filePath(QStringLiteral("datei/x")), here.filePath(QStringLiteral("ordner")), QString()}) {
            ExportOptions o;
            o.format = ExportFormat(format);
            o.fileName = target;
            try {
                exportModel(*model, o);
                QFAIL("no error");
            } catch (const ETestException& e) {
                // The message starts with the fixed prefix and the target; for the empty target
                // that is the prefix alone.
                QVERIFY2(e.message().startsWith(QStringLiteral("Export nicht möglich: ") + target),
                         qPrintable(e.message()));
                // A reason in parentheses is required for every target except the empty name.
                QVERIFY2(e.message().contains('(') || target.isEmpty(),
                         qPrintable(e.message())); // with the reason
            }
            // After each failure the directory holds the same entries, the old file still reads
            // "alt" and the folder is still empty.
            QCOMPARE(QDir(here.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     before);
            QCOMPARE(readFile(here.filePath(QStringLiteral("datei"))), QByteArray("alt"));
            QVERIFY(QDir(here.filePath(QStringLiteral("ordner"))).isEmpty());
        }
        // An older file of the target's name is replaced when the export succeeds.
        ExportOptions o;
        // Exporting over the existing file then succeeds; more than 100 bytes shows it now holds
        // an export instead of the three bytes "alt".
        o.format = ExportFormat(format);
        o.fileName = here.filePath(QStringLiteral("datei"));
        exportModel(*model, o);
        QVERIFY(readFile(o.fileName).size() > 100);
    }

    // A query's rows: the database's date texts as dates, a flag column marked Boolean, a scrollable
    // query read from its first row even when it was walked before.
    void queryRows() {
        TempProgramFolder folder;
        Tdm_datenbank dm;
        // The main database is opened from the temporary program folder, so the test reads its
        // known article rows.
        dm.openMain(folder.file(QStringLiteral("ZanqVelmora.mdb")));
        QSqlQuery q(dm.db());
        QVERIFY(q.exec(
            QStringLiteral("select Artikel, Name_AR, Preis1, Anlagedatum, IstKassaArtikel from Artikelstamm "
                           "where Artikel in ('101', '201') order by Artikel")));
        // Walks the query to its end first; the comparison below passes only if the source starts
        // again from the first row.
        while (q.next()) {
        }
        // The Boolean kind is keyed by the lower-case name while the query returns
        // IstKassaArtikel, so the expected Wahr shows the name match ignores case.
        SqlExportSource source(q, {{QStringLiteral("istkassaartikel"), ExportKind::Boolean}});
        ExportOptions o = to(ExportFormat::Text, QStringLiteral("q.csv"));
        o.titleLine = true;
        QCOMPARE(ExportData(source, o), 2);
        // Database text columns are quoted, Preis1 prints as a number, Anlagedatum's stored date
        // text as a date and the flag as Wahr.
        QCOMPARE(readFile(o.fileName),
                 QByteArray(
                     "\xEF\xBB\xBF\"Artikel\";\"Name_AR\";\"Preis1\";\"Anlagedatum\";\"IstKassaArtikel\"\r\n"
                     "\"101\";\"Cola 0,33l\";3,20;01.09.2023;Wahr\r\n"
                     "\"201\";\"Wiener Schnitzel\";14,50;01.09.2023;Wahr\r\n"));
    }
};

// QTEST_MAIN supplies main() with an application object, which the clipboard test needs.
QTEST_MAIN(TestDataExport)
#include "tst_dataexport.moc"
