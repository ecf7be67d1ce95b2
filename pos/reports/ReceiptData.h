#pragma once
#include "ReceiptFiscal.h"
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <array>
#include <optional>

class WindowSettings;

// What the receipt takes from the settings: the head and farewell lines with their print options,
// the four VAT rates, the currency text and the malfunction option. The caller fills it.
struct ReceiptSettings {
    QString firma = QStringLiteral("Company");
    QString strasse = QStringLiteral("Your Streetname");
    QString ort = QStringLiteral("Your ZIP/Village");
    QString telefon = QStringLiteral("Tel.: Your number here");
    QString firmennummer;
    QString floskel1 = QStringLiteral("Thanks for visiting us");
    QString floskel2 = QStringLiteral("See you again");
    bool printFirma = true, printStrasse = true, printOrt = true, printTelefon = true,
         printFirmennummer = true, printFloskel = true;
    std::array<double, 4> vatRates{19, 7, 10.7, 0}; // slots A to D in percent
    QString currency = QStringLiteral("€");
    bool printMalfunction = false; // "Fehlfunktion andrucken"

    // From the main window's settings (ed_firma.Text, cb_firma.Checked, … ed_floskel2.Text,
    // cb_floskel.Checked) and the sale window's (cb_fehlfunktionaufrechnung.Checked). The rates come
    // from ReadVatRates, the currency from the program-wide currency text ("€" when empty).
    static ReceiptSettings fromSettings(const WindowSettings& mainWindow, const WindowSettings& saleWindow,
                                        const std::array<double, 4>& vatRates, const QString& currency);
};

// One row of the receipt query: a receipt line joined with its article.
struct ReceiptRow {
    int Firma = 1, Periode_bv = 0, Barverkauf_nr = 0, Kassa = 0, Tischnummer = 0, AngNr = -1, SatzTyp = 0,
        Zahlungsart = 0;
    QDateTime Erfassung;
    QString Tischbezeichnung, Angestellte, Artikel, Name_AR, KuechenInfo, JWSSignatur;
    QString Hinweis; // a counter-receipt's "Storno von Barverkauf Nr. " and the cancelled number
    bool Training = false; // booked in training
    double Menge = 0, Preis = 0, Rabatt = 0, RabattFuerAnzeige = 0, BarBetragGesamt = 0;
    std::array<double, 4> MWSTBetrag{}; // MWSTABetrag … MWSTDBetrag of the receipt
    int MWST = 1;                       // the article's VAT slot 1 to 4
    bool IstSchankArtikel = false;
};

// One printed line: the rows of one article in a run of equal drinks flag, note and article.
struct ReceiptLine {
    QString gruppenkopf; // drinks/food header where a new drinks-flag group starts (reg_schank)
    QString Name_AR, Menge, Preis, Betrag, KuechenInfo, lbl_mwst2;
    bool reg_kuecheninforechnung = false;
};

// Every text and region of the receipt, as printed; names as in the template.
struct ReceiptData {
    ReceiptKey key;
    bool reg_firma = false, reg_strasse = false, reg_ort = false, reg_telefon = false,
         reg_firmennummer = false, reg_floskel_e = false;
    QString lbl_firma, lbl_strasse, lbl_ort, lbl_telefon, lbl_firmennummer, lbl_floskel1, lbl_floskel2;
    QString Erfassung;             // dd.MM.yyyy hh:mm:ss
    QString ed_barverkaufnummer_e; // "Beleg Nr.: " and the number; empty for number −1
    QString ppDBText1;             // the table (ReceiptTableText)
    // Marks that keep a printout from passing for what it is not (texts lg_bon1 … lg_bon4):
    bool reg_hilfszettel = false; // pro-forma note: "Hilfszettel – kein Beleg"
    QString lbl_hilfszettel;
    bool reg_storno = false; // counter-receipt: "Storno zu Beleg Nr. N vom dd.MM.yyyy"
    QString lbl_storno;
    bool reg_kopie = false; // reprint: "Kopie"
    QString lbl_kopie;
    bool reg_training = false; // booked in training: "Trainingsbuchung" (lg_bon4)
    QString lbl_training;
    bool reg_ausfall = false;      // "Sicherheitseinrichtung" / "ausgefallen !!!"
    bool reg_tseausfall = false;   // a German receipt the TSE could not log: "TSE ausgefallen" (lg_tse1)
    QString lbl_tseausfall;
    QList<ReceiptLine> lines;
    bool reg_line1 = false;         // VAT head
    std::array<bool, 4> reg_mwst{}; // slot lines A to D
    std::array<QString, 4> lbl_mwst, sum_betrag, MWSTBetrag;
    bool reg_rabatt = false;
    QString ppDBText4; // discount text
    QString BarBetragGesamt;
    bool reg_qrcode = false;
    QImage im_qrcode;
    bool reg_kassensichv = false;
    QString lbl_transaktion, lbl_snkasse, lbl_signaturzaehler, lbl_transvon, lbl_transbis, me_pruefwert;
    QString ppDBText8, ppDBText9; // staff, till (hidden region)
    QString ed_zahlungsart_e;     // payment text (hidden region)
};

// What a printout says beyond its rows: a reprint is a copy, not a second original; a counter-receipt
// names the receipt it cancels with that receipt's booking time (invalid when it is no longer stored:
// the counter-receipt then prints its Hinweis).
struct ReceiptMarks {
    bool copy = false;
    QDateTime cancelledErfassung;
};

// The receipt from its rows (in query order; at least one) with every rule of the printed receipt.
// Asks the provider for the QR picture when the receipt is signed and a fiscal mode is on; its
// errors propagate.
ReceiptData BuildReceipt(const QList<ReceiptRow>& rows, const ReceiptSettings& settings,
                         ReceiptFiscalProvider& fiscal, int roundingMode, const ReceiptMarks& marks = {});

// The number of the receipt a counter-receipt cancels, read from its Hinweis
// ("Storno von Barverkauf Nr. 17" → 17); nothing for any other Hinweis.
std::optional<int> CancelledReceiptNumber(const QString& hinweis);

// The table as the receipt names it: the name when it already holds the number ("Tisch 1", "T1";
// "Tisch 11" does not hold 1), else the name and the number ("Bar 3"); the number without a name.
QString ReceiptTableText(const QString& tischbezeichnung, int tischnummer);

// Printed name of a payment type: 0 "BARZAHLUNG" … 5 "SONSTIGES", other values empty.
QString PaymentTypeText(int zahlungsart);
