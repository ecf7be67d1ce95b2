/*
 * SQL text of the Austrian mode, kept as constant strings that callers prepare and bind by their
 * colon-prefixed names. Each statement addresses rows in one of three ways: one receipt through
 * the triple Firma, Periode_bv and Barverkauf_nr; a register and date range; or an article.
 */
#include "Tdm_rksv.h"

// The where clause matches every row of the receipt, so afterwards all of its rows carry the same
// five fiscal values; a key that matches no row updates nothing.
const QString Tdm_rksv::qry_BarverkaufGastro_RKSVUpdaten =
    QStringLiteral("update BarverkaeufeGastro\n"
                   "set Signaturzertifikat =:pSignaturzertifikat,\n"
                   "Zertifizierungsstellen =:pZertifizierungsstellen,\n"
                   "JWSString =:pJWSString,\n"
                   "Umsatzzaehler =:pUmsatzzaehler,\n"
                   "JWSSignatur =:pJWSSignatur\n"
                   "where\n"
                   "Firma =:pfirma and\n"
                   "Periode_bv =:pperiode and\n"
                   "Barverkauf_nr =:pbarverkauf");

// The amounts repeat on each row, so limit 1 over the lowest row ID reads them from the first row;
// a receipt without rows yields an empty result.
const QString Tdm_rksv::qry_BelegBetraege =
    QStringLiteral("select BarBetrag, MWSTABetrag, MWSTBBetrag, MWSTCBetrag, MWSTDBetrag,\n"
                   "NettoABetrag, NettoBBetrag, NettoCBetrag, NettoDBetrag\n"
                   "from BarverkaeufeGastro\n"
                   "where\n"
                   "Firma =:pfirma and\n"
                   "Periode_bv =:pperiode and\n"
                   "Barverkauf_nr =:pbarverkauf\n"
                   "order by ID_Barverkaufspositionen\n"
                   "limit 1");

// Grouped per receipt; the receipt's first row gives the chain's order, so the receipts of two
// cards follow each other as they were booked.
const QString Tdm_rksv::qry_tagesabrechnung_details_dep = QStringLiteral(
    "select Signaturzertifikat, Zertifizierungsstellen, Periode_bv, Barverkauf_nr, JWSSignatur,\n"
    "min(ID_Barverkaufspositionen) as ErsteZeile\n"
    "from BarverkaeufeGastro\n"
    "where\n"
    "Firma =:pfirma and\n"
    "Kassa >=:pvonkassa and Kassa <=:pbiskassa and\n"
    "Erfassung >=:pvondatum and Erfassung <:pbisdatum and\n"
    "Signaturzertifikat <> '' and Signaturzertifikat <> 'A' and\n"
    "(Zahlungsart =:pz1 or Zahlungsart =:pz2 or Zahlungsart =:pz3 or\n"
    "Zahlungsart =:pz4 or Zahlungsart =:pz5 or Zahlungsart =:pz6)\n"
    "group by Signaturzertifikat, Zertifizierungsstellen, Periode_bv, Barverkauf_nr, JWSSignatur\n"
    "order by ErsteZeile");

// Distinct collapses the rows of one receipt that share code and counter into one line. There is
// no Firma or period filter, so receipts of every period that hold the article are returned, and
// rows whose code is still 'A' are left out.
const QString Tdm_rksv::qry_belege_des_artikels = QStringLiteral("select distinct JWSString, Umsatzzaehler\n"
                                                                 "from BarverkaeufeGastro\n"
                                                                 "where\n"
                                                                 "Artikel =:partikel and\n"
                                                                 "JWSString <> 'A'");

// No where clause: the whole table, newest row ID first.
const QString Tdm_rksv::qry_dep_export =
    QStringLiteral("select * from Barverkaeufegastro order by ID_Barverkaufspositionen desc ");

// The column list and the values list pair up by position, so a new column needs a value at the
// same place. Only five values are bound: article key, name, search term, button colour and
// creation date. Group and VAT code are fixed at 1, the revenue accounts and serial number get the
// text '0', and ID_GS and both ordering columns get -1.
const QString Tdm_rksv::qry_nullbelegartikel_anlegen = QStringLiteral(
    "insert into Artikelstamm (Artikel, Name_AR, Suchbegriff, Artikelgruppe, MWST, Einheit,\n"
    "Name_AR_e, Name_AR_f, Name_AR_s, Name_AR_n, Buttontext1, Buttontext2, Bildpfad,\n"
    "Preis1, Preis2, Preis3, Preis4, Preis5, Preis6, Einkaufspreis, Lagerbestand,\n"
    "Lieferant1Einkaufspreis, Lieferant2Einkaufspreis,\n"
    "Betrag_Verminderung_1, Betrag_Verminderung_2, Betrag_Verminderung_3,\n"
    "Menge_Verminderung_1, Menge_Verminderung_2, Menge_Verminderung_3,\n"
    "Lagerfuehrung, Lieferant1, Lieferant2, IstKuechenArtikel, IstSchankArtikel, IstFavorit, IstBeilage,\n"
    "NichtSteuerpflichtig, HatSeriennummern, PLU, AnzahlTickets,\n"
    "Skontofaehig, Rabattfaehig, Aktiv, IstKassaArtikel, PreisAenderbar, BildAufKasse,\n"
    "ErloesKontoInland, ErloesKontoAusland, ErloesKontoEU, Seriennummer,\n"
    "Mindestbestand, UmrechnungAEHinWEH, ID_GS, Favoritenreihenfolge, ReihenfolgeInGruppe, ButtonFarbe, "
    "Anlagedatum)\n"
    "values (:partikel, :pname, :psuchbegriff, 1, 1, '',\n"
    "'', '', '', '', '', '', '',\n"
    "0, 0, 0, 0, 0, 0, 0, 0,\n"
    "0, 0,\n"
    "0, 0, 0,\n"
    "0, 0, 0,\n"
    "0, 0, 0, 0, 0, 0, 0,\n"
    "0, 0, 0, 0,\n"
    "1, 1, 1, 1, 1, 1,\n"
    "'0', '0', '0', '0',\n"
    "1, 1, -1, -1, -1, :pbuttonfarbe, :panlagedatum)");
