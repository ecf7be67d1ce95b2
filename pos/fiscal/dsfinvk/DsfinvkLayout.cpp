/*
 * Defines the nineteen export files in the order they are written, with their headers, key columns
 * and references. Every header column is typed from a column table that is read once from the Qt
 * resources, and index.xml is built from both. IndexXml walks Files(), asks Columns() for each
 * file's typed columns, and writes one Table element per file with its period, CSV format, primary
 * key and foreign key. A header column the table lacks makes Columns throw, and IndexXml with it,
 * so no index is produced that disagrees with the headers.
 */
#include "DsfinvkLayout.h"
#include "Errors.h"
#include "Version.h"
#include <QFile>
#include <QHash>

namespace Dsfinvk {

namespace {
QByteArray resource(const QString& name) {
    // Read from the Qt resource prefix ":/dsfinvk/". A missing resource throws ETestException
    // naming it, rather than yielding empty content.
    QFile f(QStringLiteral(":/dsfinvk/") + name);
    if (!f.open(QIODevice::ReadOnly)) throw ETestException(QStringLiteral("Ressource fehlt: ") + name);
    return f.readAll();
}

// The closing time and the other local date-times of the files: "YYYY-MM-DDTHH:MM:SS".
const QString LocalDateTimeFormat = QStringLiteral("YYYY-MM-DD\"T\"hh:mm:ss");

// file → column → its definition, from the taxonomy's column table (file, table, column, type,
// accuracy, max_length, description; tab-separated, one header line).
const QHash<QString, QHash<QString, Column>>& taxonomy() {
    // A function-local static, so the lambda runs on the first call only: the resource is parsed
    // once and every later call returns the same table.
    static const QHash<QString, QHash<QString, Column>> table = [] {
        QHash<QString, QHash<QString, Column>> t;
        const QStringList lines =
            QString::fromUtf8(resource(QStringLiteral("columns.tsv"))).split(QLatin1Char('\n'));
        // Starting at 1 skips the header line.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList f = lines.at(i).split(QLatin1Char('\t'));
            // Lines with fewer than seven fields are skipped, such as the empty line after a final
            // line break.
            if (f.size() < 7) continue;
            Column c;
            // Columns are grouped by the file name in field 0; the table name in field 1 is not
            // read.
            c.name = f.at(2);
            const QString type = f.at(3);
            if (type == QLatin1String("NumericField")) {
                c.kind = Column::Kind::Number;
                // Field 4 gives the decimals, so a NumericField with 2 is written as Accuracy 2.
                c.accuracy = f.at(4).toInt();
            } else if (type == QLatin1String("BooleanField")) {
                // Booleans are declared as numbers with accuracy 0.
                c.kind = Column::Kind::Number; // "0" / "1"
            } else if (type == QLatin1String("LocalDateTimeField")) {
                c.kind = Column::Kind::Date;
                c.format = LocalDateTimeFormat;
            } else {
                // Every other type is text. An empty or non-numeric max_length reads as 0, which
                // leaves out MaxLength.
                c.maxLength = f.at(5).toInt();
            }
            // Trimming drops a trailing CR when the resource has CR LF line ends; the other fields
            // are not trimmed.
            c.description = f.at(6).trimmed();
            // A second row for the same file and column replaces the first.
            t[f.at(0)].insert(c.name, c);
        }
        return t;
    }();
    return table;
}

QString esc(const QString& s) {
    // Escapes &, <, > and double quotes, so supplier texts, descriptions and file names keep the
    // XML well formed.
    return s.toHtmlEscaped();
}
} // namespace

const QList<FileLayout>& Files() {
    // Every file starts with the three columns of its closing. The trailing ";" joins this prefix
    // to the rest, so the split header has no empty column.
    static const QString Z = QStringLiteral("Z_KASSE_ID;Z_ERSTELLUNG;Z_NR;");
    static const QString Closing = QStringLiteral("Stamm_Abschluss");
    static const QString Receipt = QStringLiteral("Bonkopf");
    // Each entry gives the file, header, taxonomy table, key column count, referenced table and
    // referring column count. For example, lines.csv is keyed by its first five columns (the
    // closing, BON_ID, POS_ZEILE), and its first four refer to Bonkopf, whose key is the closing
    // plus BON_ID. cashpointclosing.csv is the only file that refers to no table.
    static const QList<FileLayout> files{
        {QStringLiteral("lines.csv"),
         Z + QStringLiteral("BON_ID;POS_ZEILE;GUTSCHEIN_NR;ARTIKELTEXT;POS_TERMINAL_ID;GV_TYP;GV_NAME;INHAUS;"
                            "P_STORNO;AGENTUR_ID;ART_NR;GTIN;WARENGR_ID;WARENGR;MENGE;FAKTOR;EINHEIT;STK_BR"),
         QStringLiteral("Bonpos"), 5, Receipt, 4},
        {QStringLiteral("itemamounts.csv"),
         Z + QStringLiteral("BON_ID;POS_ZEILE;TYP;UST_SCHLUESSEL;PF_BRUTTO;PF_NETTO;PF_UST"),
         QStringLiteral("Bonpos_Preisfindung"), 7, QStringLiteral("Bonpos"), 5},
        {QStringLiteral("subitems.csv"),
         Z + QStringLiteral("BON_ID;POS_ZEILE;ZI_ART_NR;ZI_GTIN;ZI_NAME;ZI_WARENGR_ID;ZI_WARENGR;ZI_MENGE;"
                            "ZI_FAKTOR;ZI_EINHEIT;ZI_UST_SCHLUESSEL;ZI_BASISPREIS_BRUTTO;ZI_BASISPREIS_NETTO;"
                            "ZI_BASISPREIS_UST"),
         QStringLiteral("Bonpos_Zusatzinfo"), 6, QStringLiteral("Bonpos"), 5},
        {QStringLiteral("transactions.csv"),
         Z + QStringLiteral(
                 "BON_ID;BON_NR;BON_TYP;BON_NAME;TERMINAL_ID;BON_STORNO;BON_START;BON_ENDE;BEDIENER_ID;"
                 "BEDIENER_NAME;UMS_BRUTTO;KUNDE_NAME;KUNDE_ID;KUNDE_TYP;KUNDE_STRASSE;KUNDE_PLZ;"
                 "KUNDE_ORT;KUNDE_LAND;KUNDE_USTID;BON_NOTIZ"),
         Receipt, 4, Closing, 3},
        {QStringLiteral("transactions_vat.csv"),
         Z + QStringLiteral("BON_ID;UST_SCHLUESSEL;BON_BRUTTO;BON_NETTO;BON_UST"),
         QStringLiteral("Bonkopf_USt"), 5, Receipt, 4},
        {QStringLiteral("allocation_groups.csv"), Z + QStringLiteral("BON_ID;ABRECHNUNGSKREIS"),
         QStringLiteral("Bonkopf_AbrKreis"), 5, Receipt, 4},
        {QStringLiteral("datapayment.csv"),
         Z + QStringLiteral("BON_ID;ZAHLART_TYP;ZAHLART_NAME;ZAHLWAEH_CODE;ZAHLWAEH_BETRAG;BASISWAEH_BETRAG"),
         QStringLiteral("Bonkopf_Zahlarten"), 7, Receipt, 4},
        {QStringLiteral("references.csv"),
         Z + QStringLiteral("BON_ID;POS_ZEILE;REF_TYP;REF_NAME;REF_DATUM;REF_Z_KASSE_ID;REF_Z_NR;REF_BON_ID"),
         QStringLiteral("Bon_Referenzen"), 6, Receipt, 4},
        {QStringLiteral("transactions_tse.csv"),
         Z + QStringLiteral("BON_ID;TSE_ID;TSE_TANR;TSE_TA_START;TSE_TA_ENDE;TSE_TA_VORGANGSART;TSE_TA_SIGZ;"
                            "TSE_TA_SIG;TSE_TA_FEHLER;TSE_TA_VORGANGSDATEN"),
         QStringLiteral("TSE_Transaktionen"), 6, Receipt, 4},
        {QStringLiteral("cashpointclosing.csv"),
         Z + QStringLiteral(
                 "Z_BUCHUNGSTAG;TAXONOMIE_VERSION;Z_START_ID;Z_ENDE_ID;NAME;STRASSE;PLZ;ORT;LAND;STNR;"
                 "USTID;Z_SE_ZAHLUNGEN;Z_SE_BARZAHLUNGEN"),
         Closing, 3, QString(), 0},
        {QStringLiteral("location.csv"),
         Z + QStringLiteral("LOC_NAME;LOC_STRASSE;LOC_PLZ;LOC_ORT;LOC_LAND;LOC_USTID"),
         QStringLiteral("Stamm_Orte"), 3, Closing, 3},
        {QStringLiteral("cashregister.csv"),
         Z + QStringLiteral("KASSE_BRAND;KASSE_MODELL;KASSE_SERIENNR;KASSE_SW_BRAND;KASSE_SW_VERSION;"
                            "KASSE_BASISWAEH_CODE;KEINE_UST_ZUORDNUNG"),
         QStringLiteral("Stamm_Kassen"), 3, Closing, 3},
        {QStringLiteral("slaves.csv"),
         Z + QStringLiteral("TERMINAL_ID;TERMINAL_BRAND;TERMINAL_MODELL;TERMINAL_SERIENNR;TERMINAL_SW_BRAND;"
                            "TERMINAL_SW_VERSION"),
         QStringLiteral("Stamm_Terminals"), 4, Closing, 3},
        {QStringLiteral("pa.csv"),
         Z + QStringLiteral("AGENTUR_ID;AGENTUR_NAME;AGENTUR_STRASSE;AGENTUR_PLZ;AGENTUR_ORT;AGENTUR_LAND;"
                            "AGENTUR_STNR;AGENTUR_USTID"),
         QStringLiteral("Stamm_Agenturen"), 4, Closing, 3},
        {QStringLiteral("vat.csv"), Z + QStringLiteral("UST_SCHLUESSEL;UST_SATZ;UST_BESCHR"),
         QStringLiteral("Stamm_USt"), 4, Closing, 3},
        {QStringLiteral("tse.csv"),
         Z + QStringLiteral("TSE_ID;TSE_SERIAL;TSE_SIG_ALGO;TSE_ZEITFORMAT;TSE_PD_ENCODING;TSE_PUBLIC_KEY;"
                            "TSE_ZERTIFIKAT_I;TSE_ZERTIFIKAT_II"),
         QStringLiteral("Stamm_TSE"), 4, Closing, 3},
        {QStringLiteral("businesscases.csv"),
         Z + QStringLiteral("GV_TYP;GV_NAME;AGENTUR_ID;UST_SCHLUESSEL;Z_UMS_BRUTTO;Z_UMS_NETTO;Z_UST"),
         QStringLiteral("Z_GV_Typ"), 7, Closing, 3},
        {QStringLiteral("payment.csv"), Z + QStringLiteral("ZAHLART_TYP;ZAHLART_NAME;Z_ZAHLART_BETRAG"),
         QStringLiteral("Z_Zahlart"), 5, Closing, 3},
        {QStringLiteral("cash_per_currency.csv"), Z + QStringLiteral("ZAHLART_WAEH;ZAHLART_BETRAG_WAEH"),
         QStringLiteral("Z_Waehrungen"), 4, Closing, 3},
    };
    return files;
}

QList<Column> Columns(const FileLayout& file) {
    // Looked up once per file. An unknown file fails at its first column, not silently.
    const auto table = taxonomy().constFind(file.file);
    QList<Column> out;
    for (const QString& name : file.columns()) {
        if (table == taxonomy().constEnd() || !table->contains(name))
            throw ETestException(QStringLiteral("Spalte %1 von %2 ist unbekannt").arg(name, file.file));
        Column c = table->value(name);
        // The receipt's start and end are the TSE's UTC texts ("…T12:05:00.000Z"), not local times.
        if (file.file == QLatin1String("transactions.csv") &&
            (name == QLatin1String("BON_START") || name == QLatin1String("BON_ENDE"))) {
            // A column the table types as a date has maxLength 0, so IndexXml declares it
            // AlphaNumeric without a MaxLength.
            c.kind = Column::Kind::Text;
            c.format.clear();
        }
        out << c;
    }
    return out;
}

QByteArray IndexXml(const QDate& from, const QDate& to, const QString& supplierName,
                    const QString& supplierLocation) {
    QString x;
    // The multi-argument arg fills %1 to %4 in one pass, so a "%" inside the supplier's name or
    // location is not read as a further placeholder.
    x += QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE DataSet SYSTEM \"%1\">\n<DataSet>\n"
             "  <Version>1.0</Version>\n  <DataSupplier>\n    <Name>%2</Name>\n"
             "    <Location>%3</Location>\n    <Comment>%4</Comment>\n  </DataSupplier>\n"
             "  <Media>\n    <Name>DSFinV-K</Name>\n")
             .arg(DtdFileName, esc(supplierName), esc(supplierLocation),
                  esc(QStringLiteral("DSFinV-K %1, %2").arg(TaxonomyVersion, kVersionText)));
    // Matches the DD.MM.YYYY Format written into each Validity.
    const QString day = QStringLiteral("dd.MM.yyyy");
    for (const FileLayout& file : Files()) {
        // URL is the CSV file name, and the taxonomy table name serves as both Name and
        // Description. Range From 2 starts the data after each header line, and ANSI, the CR LF
        // record delimiter and the quote encapsulator describe what TextField and Row produce.
        x += QStringLiteral(
                 "    <Table>\n      <URL>%1</URL>\n      <Name>%2</Name>\n"
                 "      <Description>%2</Description>\n"
                 "      <Validity>\n        <Range>\n          <From>%3</From>\n          <To>%4</To>\n"
                 "        </Range>\n        <Format>DD.MM.YYYY</Format>\n      </Validity>\n"
                 "      <ANSI/>\n      <DecimalSymbol>.</DecimalSymbol>\n"
                 "      <DigitGroupingSymbol>,</DigitGroupingSymbol>\n"
                 "      <Range>\n        <From>2</From>\n      </Range>\n"
                 "      <VariableLength>\n        <ColumnDelimiter>;</ColumnDelimiter>\n"
                 "        <RecordDelimiter>&#13;&#10;</RecordDelimiter>\n"
                 "        <TextEncapsulator>&quot;</TextEncapsulator>\n")
                 .arg(esc(file.file), esc(file.table), from.toString(day), to.toString(day));
        const QList<Column> columns = Columns(file);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const Column& c = columns.at(i);
            // The first keyColumns columns form the primary key: five for lines.csv, that is
            // Z_KASSE_ID through POS_ZEILE.
            const QString element =
                i < file.keyColumns ? QStringLiteral("VariablePrimaryKey") : QStringLiteral("VariableColumn");
            // Column names come from the fixed headers and are written without escaping.
            x += QStringLiteral("        <%1>\n          <Name>%2</Name>\n").arg(element, c.name);
            if (!c.description.isEmpty())
                x += QStringLiteral("          <Description>%1</Description>\n").arg(esc(c.description));
            switch (c.kind) {
            case Column::Kind::Number:
                x += QStringLiteral(
                         "          <Numeric>\n            <Accuracy>%1</Accuracy>\n          </Numeric>\n")
                         .arg(c.accuracy);
                break;
            case Column::Kind::Date:
                x += QStringLiteral("          <Date>\n            <Format>%1</Format>\n          </Date>\n")
                         .arg(esc(c.format));
                break;
            case Column::Kind::Text:
                x += QStringLiteral("          <AlphaNumeric/>\n");
                if (c.maxLength > 0)
                    x += QStringLiteral("          <MaxLength>%1</MaxLength>\n").arg(c.maxLength);
                break;
            }
            x += QStringLiteral("        </%1>\n").arg(element);
        }
        // A file with no referenced table gets no ForeignKey element.
        if (!file.references.isEmpty()) {
            x += QStringLiteral("        <ForeignKey>\n");
            // The referring columns are the leading ones by position, so referenceColumns must not
            // exceed the file's column count.
            for (int i = 0; i < file.referenceColumns; ++i)
                x += QStringLiteral("          <Name>%1</Name>\n").arg(columns.at(i).name);
            x += QStringLiteral("          <References>%1</References>\n        </ForeignKey>\n")
                     .arg(file.references);
        }
        x += QStringLiteral("      </VariableLength>\n    </Table>\n");
    }
    x += QStringLiteral("  </Media>\n</DataSet>\n");
    // Encoded as UTF-8, as the declaration at the top states; the ANSI element of each Table
    // describes the CSV files, not this one.
    return x.toUtf8();
}

QByteArray Dtd() {
    // Returned unchanged from the resource, under the same name the DOCTYPE gives.
    return resource(DtdFileName);
}

} // namespace Dsfinvk
