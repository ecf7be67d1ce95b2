// Prints a receipt, kitchen or bar ticket of a till's program folder on its printer, shows it on
// screen or writes it as PDF: for trying a printer or an edited template without the till.
//
//   zanqvelmora-report [--home DIR] [--drucker NAME] [--vorschau | --pdf FILE] bon [PERIODE NUMMER]
//   zanqvelmora-report [--home DIR] [--drucker NAME] [--vorschau | --pdf FILE] kueche|schank TISCH [STEMPEL]
//
// Without a number the newest receipt is printed; without a stamp the table's newest visit. The
// printer, paper, bin and the receipt's texts come from the till's settings, as in the till.
#include "AppState.h"
#include "DatabaseConnection.h"
#include "Errors.h"
#include "MainWindowSettings.h"
#include "PrinterReportOutput.h"
#include "ProgramFolder.h"
#include "ReportPrinter.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "VatRates.h"
#include <QApplication>
#include <cstdio>

namespace {
int usage() {
    std::fprintf(stderr, "usage: zanqvelmora-report [--home DIR] [--drucker NAME] [--vorschau | --pdf FILE] "
                         "bon [PERIODE NUMMER] | kueche TISCH [STEMPEL] | schank TISCH [STEMPEL]\n");
    return 2;
}

// Writes the one printout to a file instead of a printer.
class PdfFileOutput : public ReportOutput {
public:
    explicit PdfFileOutput(QString path) : m_path(std::move(path)) {}
    void print(const ReportDocument& document, const PrintJob&) override { document.writePdf(m_path); }
    void preview(const ReportDocument& document) override { document.writePdf(m_path); }

private:
    QString m_path;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ProgramFolder::initFromArguments(app.arguments());
    QStringList args = app.arguments().mid(1);
    QString printerName, pdf;
    bool preview = false;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--home") && i + 1 < args.size())
            ++i;
        else if (a.startsWith(QLatin1String("--home=")))
            continue;
        else if (a == QLatin1String("--drucker") && i + 1 < args.size())
            printerName = args[++i];
        else if (a == QLatin1String("--pdf") && i + 1 < args.size())
            pdf = args[++i];
        else if (a == QLatin1String("--vorschau"))
            preview = true;
        else
            rest << a;
    }
    if (rest.isEmpty()) return usage();
    const QString kind = rest.takeFirst();

    try {
        Tdm_datenbank dm;
        dm.openMain(ConfiguredDatabase()); // the till's database: its file or its server
        WindowSettings& main = mainWindowSettings();
        RestoreEmptyPrinterChoices();
        const VatRates rates = ReadVatRates();
        const QString currency = main.text(QStringLiteral("ed_waehrung.Text")).trimmed();
        AppState::instance().CurrencySymbol = currency;
        ReportPrinter printer(dm.db(),
                              ReceiptSettings::fromSettings(main, saleWindowSettings(),
                                                            {rates.A, rates.B, rates.C, rates.D}, currency));
        PrinterReportOutput printers;
        PdfFileOutput file(pdf);
        ReportOutput::setInstance(pdf.isEmpty() ? static_cast<ReportOutput*>(&printers) : &file);

        bool printed = false;
        if (kind == QLatin1String("bon")) {
            PrintJob job = PrinterFromSettings(main, 1);
            if (!printerName.isEmpty()) job.printerName = printerName;
            int periode = 0, nummer = 0;
            if (rest.size() >= 2) {
                periode = rest[0].toInt();
                nummer = rest[1].toInt();
            } else {
                QSqlQuery q = Sql::run(
                    dm.db(), QStringLiteral("select Periode_bv, Barverkauf_nr from BarverkaeufeGastro "
                                            "order by ID_Barverkaufspositionen desc limit 1"));
                if (!q.next()) throw ETestException(QStringLiteral("keine Daten für Barverkauf gefunden"));
                periode = q.value(0).toInt();
                nummer = q.value(1).toInt();
            }
            printed = printer.PrintReceipt(AppState::instance().CompanyNumber, periode, nummer, true, preview,
                                           1, job.paperBin, job.paperName, job.printerName);
            std::printf("Bon %d/%d: %s\n", periode, nummer, printed ? "gedruckt" : "keine Daten");
        } else if (kind == QLatin1String("kueche") || kind == QLatin1String("schank")) {
            if (rest.isEmpty()) return usage();
            const bool kitchen = kind == QLatin1String("kueche");
            PrintJob job = PrinterFromSettings(main, kitchen ? 2 : 1);
            if (!printerName.isEmpty()) job.printerName = printerName;
            const int table = rest[0].toInt();
            QString stamp = rest.value(1);
            if (stamp.isEmpty())
                stamp = Sql::scalar(dm.db(),
                                    QStringLiteral("select max(ZeitStempelString) from GastroPositionen "
                                                   "where Tischnummer = :t"),
                                    {{":t", table}})
                            .toString();
            printed = kitchen ? printer.PrintKitchenTicket(table, stamp, job.printerName, preview, job.copies,
                                                           job.paperBin, job.paperName)
                              : printer.PrintBarTicket(table, stamp, job.printerName, preview, job.copies,
                                                       job.paperBin, job.paperName);
            std::printf("%s Tisch %d %s: %s\n", kitchen ? "Küchenbon" : "Schankbon", table, qPrintable(stamp),
                        printed ? "gedruckt" : "nichts zu drucken");
        } else {
            return usage();
        }
        ReportOutput::setInstance(nullptr);
        return printed ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(errorClassName(e)), qPrintable(errorMessage(e)));
        return 1;
    }
}
