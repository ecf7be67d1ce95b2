// Fills a table with three positions and books it with "SPEICH." (cash book on), again and again,
// printing the receipt number after every booking, until it is killed.
// Usage: bookingwriter PROGRAMFOLDER TABLE
#include "MainWindowSettings.h"
#include "ProgramFolder.h"
#include "ReceiptBooking.h"
#include "SaleScreen.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "WindowSettings.h"
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Returns 2 when the folder or the table is missing.
    if (argc < 3) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    ProgramFolder::set(folder);
    // Points the settings at writer.ini in the given folder before WindowSettings::reload() reads
    // them.
    qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(folder + QStringLiteral("/writer.ini")));
    WindowSettings::reload();
    // With the cash book on, each booking also writes a Kassenbuch row, which the kill test
    // expects once per receipt.
    saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), true);
    Tdm_datenbank dm;
    dm.openMain();
    const int table = atoi(argv[2]);
    SaleScreen screen(dm.db());
    screen.setTable(table, QStringLiteral("Tisch"));
    ReceiptBooking booking;
    for (;;) {
        {
            // The three positions commit together, so a kill leaves none or all three on the
            // table.
            Transaction t(dm.db());
            for (int x = 1; x <= 3; ++x)
                Sql::run(dm.db(),
                         QStringLiteral(
                             "insert into GastroPositionen (Tischnummer, Position_X, Artikel, ArtikelName, "
                             "Preis, PreisOriginal, Menge, MengeAbrechnen, Rabatt, RabattFuerAnzeige, "
                             "MWSTSatz, Markierung) values (:t, :x, 'K1', 'Kill', 2.5, 2.5, 2, 2, 0, 0, 1, "
                             "'N')"),
                         {{":t", table}, {":x", x}});
            t.commit();
        }
        // Reloads the table so the booking sees the positions just written.
        screen.positions().open(table);
        // A refused booking ends the program with exit code 3.
        if (!booking.book(kBookingButtons[1], screen)) return 3;
        // Printed and flushed only after book() returned true, so every number the test reads
        // belongs to a booking that finished.
        std::printf("%d\n", booking.lastReceiptNumber());
        std::fflush(stdout);
    }
}
