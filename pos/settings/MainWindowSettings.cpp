/*
 * Declares the keys and default values of the two persistent settings objects, for the main window
 * and the sale window, each built once on first use from these lists. Keys are
 * "<control>.<property>" strings, and the type of each default (string, bool, int, double, QTime
 * or QStringList) follows the property. The remaining functions read the till number, copy sale
 * settings into the database, and put the printer defaults back where fields were left empty.
 */
#include "MainWindowSettings.h"
#include "Tdm_datenbank.h"
#include <QStringList>
#include <QTime>

namespace {
// Literals are decoded as UTF-8, so non-ASCII defaults such as the currency sign keep their
// characters.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

std::vector<SettingKey> mainKeys() {
    std::vector<SettingKey> k = {
        {s("ed_mwst_a.Text"), s("19")},
        {s("ed_mwst_b.Text"), s("7")},
        {s("ed_mwst_c.Text"), s("10,7")},
        {s("ed_mwst_d.Text"), s("0")},
        {s("ed_waehrung.Text"), s("€")},
        {s("cb_login.Checked"), false},
        // PBKDF2 hash of the delivered PIN "1234"; SetConfiguredPin replaces it.
        {s("ed_login.Hash"), s("pbkdf2-sha256$100000$5a56206c6f67696e2064656661756c74$"
                               "3de7bb70b939bf203fd05406d6ef7b2bf293388e5f827b365dbf2ccdecdb501f")},
        // PBKDF2 hash of the delivered master PIN.
        {s("master_pin.Hash"), s("pbkdf2-sha256$100000$5a56206d61737465722070696e$"
                                 "ce1c7f1e1a86a5e5647a25d4c9a6cc7ac2ce8d153fce26b9823376df96f826fd")},
        {s("cb_drucker1.Text"), s("Default")},
        {s("cb_papier1.Text"), s("Custom")},
        {s("cb_zufuhr1.Text"), s("Default")},
        {s("ed_anzahl_1.Value"), 1},
        {s("cb_drucker2.Text"), s("Default")},
        {s("cb_papier2.Text"), s("Custom")},
        {s("cb_zufuhr2.Text"), s("Default")},
        {s("ed_anzahl_2.Value"), 1},
        {s("ed_firma.Text"), s("Company")},
        {s("cb_firma.Checked"), true},
        {s("ed_strasse.Text"), s("Your Streetname")},
        {s("cb_strasse.Checked"), true},
        {s("ed_ort.Text"), s("Your ZIP/Village")},
        {s("cb_ort.Checked"), true},
        {s("ed_telefon.Text"), s("Tel.: Your number here")},
        {s("cb_telefon.Checked"), true},
        {s("ed_firmennummer.Text"), QString()},
        {s("cb_firmennummer.Checked"), true},
        // Postcode and tax number of the company, for the tax authorities' export.
        {s("ed_plz.Text"), QString()},
        {s("ed_steuernummer.Text"), QString()},
        {s("ed_floskel1.Text"), s("Thanks for visiting us")},
        {s("ed_floskel2.Text"), s("See you again")},
        {s("cb_floskel.Checked"), true},
        {s("ed_periode_bv.Text"), s("20120101")},
        {s("cb_rappernrundung.Checked"), false},
        {s("cb_ersterstart.Checked"), true},
        {s("rg_sprache.ItemIndex"), 0},
        {s("ed_itemtip.Text"), QString()},
        {s("sp_tip.Value"), 10},
        {s("cb_intransaktion.Checked"), false},
        // A PostgreSQL server shared by several tills; no server: the SQLite file of the program folder.
        {s("ed_dbserver.Text"), QString()},
        {s("ed_dbport.Text"), QString()},
        {s("ed_dbname.Text"), QString()},
        {s("ed_dbuser.Text"), QString()},
    };
    // Three rooms, each with four keys: room 2 gives "cb_g2_1.Checked", "fe_2_1.Text",
    // "im_hintergrund_2_1.Left" (4) and "im_hintergrund_2_1.Top" (3).
    for (int room = 1; room <= 3; ++room) {
        k.push_back({QStringLiteral("cb_g%1_1.Checked").arg(room), false});
        k.push_back({QStringLiteral("fe_%1_1.Text").arg(room), QString()});
        k.push_back({QStringLiteral("im_hintergrund_%1_1.Left").arg(room), 4});
        k.push_back({QStringLiteral("im_hintergrund_%1_1.Top").arg(room), 3});
    }
    return k;
}

std::vector<SettingKey> saleKeys() {
    std::vector<SettingKey> k = {
        {s("cb_fenster.Checked"), false},
        {s("ed_vonzeit.Time"), QTime(0, 0, 0)},
        {s("ed_biszeit.Time"), QTime(23, 59, 59)},
        {s("cbs_bar.Checked"), true},
        {s("cbs_bankomat.Checked"), true},
        {s("cbs_kreditkarte.Checked"), true},
        {s("cbs_rechnung.Checked"), true},
        {s("cbs_scheck.Checked"), true},
        {s("cbs_sonstiges.Checked"), true},
        {s("ed_anfangsbestand.Value"), 0.0},
        {s("cb_artikelbilder.Checked"), true},
        {s("cb_kuechenbon.Checked"), true},
        {s("cb_schankbon.Checked"), true},
        {s("ed_periode_bv.Text"), s("20120101")},
        {s("cb_artikeljournalnurgruppensumme.Checked"), true},
        {s("ed_datenbanksichern.Text"), QString()},
        {s("rg_qrcodetext.ItemIndex"), 0},
        {s("tb_qrcode.Position"), 2},
        {s("tb_qrcode2.Position"), 2},
        {s("cb_errorlevel.ItemIndex"), 1},
        {s("ed_kassenID.Text"), QString()},
        {s("ed_kassenID.Enabled"), true},
        {s("sw_rksv2017.StateOn"), false},
        {s("ed_zertifikatseriennummer.Text"), QString()},
        {s("ed_zertifikatseriennummerhex.Text"), QString()},
        {s("ed_benutzerschluessel.Text"), QString()},
        {s("ed_zda.Text"), QString()},
        {s("sw_kassensichv.StateOn"), false},
        {s("ed_kassenID2.Text"), s("KASSE1")},
        {s("ed_algorithmus.Text"), s("ecdsa-plain-SHA384")},
        {s("ed_laufwerk.Text"), s("E")},
        {s("ed_zeitaktualisieren.Value"), 3600000},
        {s("cb_zeitaktualisieren.Checked"), true},
        {s("ed_tar.Text"), QString()},
        {s("ed_dsfinv.Text"), QString()},
        {s("ed_dsfinv_von.Text"), QString()},
        {s("ed_dsfinv_bis.Text"), QString()},
        {s("cb_fehlfunktionaufrechnung.Checked"), false},
        {s("sw_kassenbuch.StateOn"), false},
        {s("sw_kassenbuch.Enabled"), true},
        {s("cb_barverkaeufe.Checked"), true},
        {s("me_vorgangeinlagen.Lines"),
         QStringList{s("Anfangsbestand"), s("Privateinlage"), s("Einzahlung"), s("DifferenzSollIst"),
                     s("TrinkgeldAG"), s("TrinkgeldAN")}},
        {s("me_vorgangentnahmen.Lines"), QStringList{s("Privatentnahme"), s("Geldtransit"), s("Lohnzahlung"),
                                                     s("Auszahlung"), s("DifferenzSollIst")}},
    };
    // Ten numbered pairs give twenty keys, ed_e1 … ed_e10 and ed_ei1 … ed_ei10, all starting at
    // 0.0.
    for (int i = 1; i <= 10; ++i) {
        k.push_back({QStringLiteral("ed_e%1.Value").arg(i), 0.0});
        k.push_back({QStringLiteral("ed_ei%1.Value").arg(i), 0.0});
    }
    return k;
}
} // namespace

WindowSettings& mainWindowSettings() {
    // Constructed on the first call and shared for the rest of the program; the first argument is
    // the name handed to WindowSettings with its key list.
    static WindowSettings settings(QStringLiteral("Tfrm_tischeverwaltung"), mainKeys());
    return settings;
}

WindowSettings& saleWindowSettings() {
    static WindowSettings settings(QStringLiteral("Tfrm_barverkauf_g"), saleKeys());
    return settings;
}

int SaleWindowTillNumber() {
    bool ok = false;
    // Blanks are trimmed before parsing: " 3 " gives till 3, while an empty or non-numeric value
    // gives 1.
    const int till = saleWindowSettings().text(QStringLiteral("ed_kassanummer.Text")).trimmed().toInt(&ok);
    return ok ? till : 1;
}

void SaveSaleWindowSettings(Tdm_datenbank& dm) {
    const WindowSettings& sale = saleWindowSettings();
    // The shared store is synced first, then the till ID and the RKSV switch are written through
    // dm in that order.
    WindowSettings::store().sync();
    dm.WriteTillId(sale.text(QStringLiteral("ed_kassenID.Text")));
    dm.WriteRksvFlag(sale.checked(QStringLiteral("sw_rksv2017.StateOn")));
}

void RestoreEmptyPrinterChoices() {
    WindowSettings& m = mainWindowSettings();
    // The same three fields for printer 1 and printer 2. Only empty values are replaced, with the
    // defaults mainKeys gives them.
    for (const char* n : {"1", "2"}) {
        const QString printer = QStringLiteral("cb_drucker%1.Text").arg(QLatin1String(n));
        const QString paper = QStringLiteral("cb_papier%1.Text").arg(QLatin1String(n));
        const QString bin = QStringLiteral("cb_zufuhr%1.Text").arg(QLatin1String(n));
        if (m.text(printer).isEmpty()) m.setValue(printer, QStringLiteral("Default"));
        if (m.text(paper).isEmpty()) m.setValue(paper, QStringLiteral("Custom"));
        if (m.text(bin).isEmpty()) m.setValue(bin, QStringLiteral("Default"));
    }
}
