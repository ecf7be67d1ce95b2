/*
 * Plain records that hold the values of one row each from the till's tables. found is false by
 * default. Every other field starts at the value written here (-1, 0, -17, 1, true or the text
 * "0") until it is assigned.
 */
#pragma once
#include <QString>
#include <array>

// The single row of Einstellungen.
struct TEinstellungen {
    bool found = false;
    int ArtikelPreisart = -1;
    QString WebShopServerName;
    QString WebShopDatenbankname;
    QString WebShopBenutzer;
    QString WebShopPasswort;
    bool ServerFuerMobileKasseAktiv = false;
    QString KassenID;
    int RKSV = 0;
};

// One floor-plan object as booking reads it.
struct TableRecord {
    bool found = false;
    int Ort = -1;
    QString Titel;
    bool locked = false;
    bool creditActive = false;
    double Guthaben = 0;
    qint64 StartZeitUnix = 0;
    qint64 Transaktionsnummer = 0;
};

struct ArticleRecord {
    bool found = false;
    QString Artikel, Name_AR, Name_AR_e, Name_AR_f, Name_AR_s, Name_AR_n, Einheit;
    int Artikelgruppe = -1;
    bool Rabattfaehig = false;
    // These three accounts default to the text "0", not to an empty string.
    QString ErloesKontoInland = QStringLiteral("0"), ErloesKontoAusland = QStringLiteral("0"),
            ErloesKontoEU = QStringLiteral("0");
    int MWST = -1;
    double Einkaufspreis = 0, Lieferant1Einkaufspreis = 0, Lieferant2Einkaufspreis = 0;
    int Lieferant1 = -17, Lieferant2 = -17;
    QString FremdartikelnummerLieferant1, FremdartikelnummerLieferant2;
    double Lagerbestand = 0;
    int ID_GS = -1;
    // A fixed count of 30 entries, all value-initialised to 0 until assigned.
    std::array<double, 30> Lager{};
    int IstKuechenArtikel = 0, IstSchankArtikel = 0;
    bool Lagerfuehrung = false;
    std::array<double, 6> Preis{};             // Preis1 … Preis6
    std::array<double, 3> Betrag_Verminderung{}; // _1 … _3
    std::array<double, 3> Menge_Verminderung{};
    bool NichtSteuerpflichtig = false, HatSeriennummern = false;
    int PLU = 0;
    bool PreisAenderbar = true;
    int AnzahlTickets = 0;
    double UmrechnungAEHinWEH = 1;
};

struct PreviousReceiptSignature {
    bool found = false;
    QString JWSSignatur;
    QString JWSString;
    qint64 Umsatzzaehler = 0;
    QString Artikel; // of the receipt's newest row: tells the closing receipt of a register
    QString Signaturzertifikat;     // the certificate the receipt belongs to
    QString Zertifizierungsstellen;
};
