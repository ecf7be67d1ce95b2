-- The delivered main database: every table of the till and the tables of the larger product

-- that the till only empties. One statement per block, each ending with ";" at the end of a line.


CREATE TABLE GastroObjekte (
  Tischnummer INTEGER NOT NULL,
  ID_TypNr INTEGER,
  Ort INTEGER,
  XPosition INTEGER,
  YPosition INTEGER,
  XPositionMobile INTEGER,
  YPositionMobile INTEGER,
  Titel VARCHAR(255) COLLATE NOCASE,
  Gesperrt INTEGER,
  Geblockt INTEGER,
  IstAktiv INTEGER,
  GuthabenAktiv INTEGER,
  Guthaben DOUBLE PRECISION,
  StartZeitUnix INTEGER,
  Transaktionsnummer INTEGER,
  GeblocktSeit INTEGER,
  PRIMARY KEY (Tischnummer)
);

CREATE TABLE GastroObjektTypen (
  ID_TypNr INTEGER NOT NULL,
  Bezeichnung VARCHAR(255) COLLATE NOCASE,
  Bild INTEGER,
  PRIMARY KEY (ID_TypNr)
);

CREATE TABLE GastroPositionen (
  Tischnummer INTEGER,
  Position_X INTEGER,
  Artikel VARCHAR(15) COLLATE NOCASE,
  ArtikelName VARCHAR(50) COLLATE NOCASE,
  Menge DOUBLE PRECISION,
  Preis DOUBLE PRECISION,
  Einkaufspreis DOUBLE PRECISION,
  Rabatt DOUBLE PRECISION,
  Text VARCHAR(200) COLLATE NOCASE,
  Gesamt DOUBLE PRECISION,
  Einheit VARCHAR(10) COLLATE NOCASE,
  Info VARCHAR(50) COLLATE NOCASE,
  MengeAbrechnen DOUBLE PRECISION,
  RabattFuerAnzeige DOUBLE PRECISION,
  BonBetrag DOUBLE PRECISION,
  ZeitStempel TIMESTAMP,
  Erledigt INTEGER,
  IstKuechenArtikel INTEGER,
  IstSchankArtikel INTEGER,
  PreisOriginal DOUBLE PRECISION,
  KuechenInfo TEXT COLLATE NOCASE,
  Abrechnen INTEGER,
  Markierung VARCHAR(1) COLLATE NOCASE,
  Bildnummer INTEGER,
  Bilddatei VARCHAR(50) COLLATE NOCASE,
  ZeitStempelString VARCHAR(50) COLLATE NOCASE,
  Angestellter VARCHAR(100) COLLATE NOCASE,
  MWSTSatz INTEGER,
  Lagerfuehrung INTEGER
);

CREATE TABLE BarverkaeufeGastro (
  ID_Barverkaufspositionen INTEGER,
  Firma INTEGER,
  Filiale INTEGER,
  Kassa INTEGER,
  KassenID VARCHAR(255) COLLATE NOCASE,
  Periode_bv INTEGER,
  Barverkauf_nr INTEGER,
  Position_X INTEGER,
  Erfassung TIMESTAMP,
  Tischnummer INTEGER,
  Tischbezeichnung VARCHAR(50) COLLATE NOCASE,
  Kunde INTEGER,
  KundeBruttoNetto INTEGER,
  AngNr INTEGER,
  Angestellte VARCHAR(50) COLLATE NOCASE,
  Artikel VARCHAR(15) COLLATE NOCASE,
  Menge DOUBLE PRECISION,
  Menge1 DOUBLE PRECISION,
  Menge2 DOUBLE PRECISION,
  Menge3 DOUBLE PRECISION,
  Menge4 DOUBLE PRECISION,
  Menge5 DOUBLE PRECISION,
  Menge6 DOUBLE PRECISION,
  Menge7 DOUBLE PRECISION,
  Menge8 DOUBLE PRECISION,
  Menge9 DOUBLE PRECISION,
  Menge10 DOUBLE PRECISION,
  Menge11 DOUBLE PRECISION,
  Menge12 DOUBLE PRECISION,
  Menge13 DOUBLE PRECISION,
  Menge14 DOUBLE PRECISION,
  Menge15 DOUBLE PRECISION,
  Menge16 DOUBLE PRECISION,
  Menge17 DOUBLE PRECISION,
  Menge18 DOUBLE PRECISION,
  Menge19 DOUBLE PRECISION,
  Menge20 DOUBLE PRECISION,
  Menge21 DOUBLE PRECISION,
  Menge22 DOUBLE PRECISION,
  Menge23 DOUBLE PRECISION,
  Menge24 DOUBLE PRECISION,
  Menge25 DOUBLE PRECISION,
  Menge26 DOUBLE PRECISION,
  Menge27 DOUBLE PRECISION,
  Menge28 DOUBLE PRECISION,
  Menge29 DOUBLE PRECISION,
  Menge30 DOUBLE PRECISION,
  Preis DOUBLE PRECISION,
  PreisOriginal DOUBLE PRECISION,
  Rabatt DOUBLE PRECISION,
  RabattFuerAnzeige DOUBLE PRECISION,
  Einkaufspreis DOUBLE PRECISION,
  ArtikelMwSt DOUBLE PRECISION,
  AusserhausMwSt DOUBLE PRECISION,
  MwStProzent DOUBLE PRECISION,
  KuechenInfo TEXT COLLATE NOCASE,
  Hinweis VARCHAR(150) COLLATE NOCASE,
  Status INTEGER,
  SatzTyp INTEGER,
  Tagesabrechnung TIMESTAMP,
  TagesabrechnungNummer INTEGER,
  Benutzer VARCHAR(50) COLLATE NOCASE,
  Benutzerdatum TIMESTAMP,
  BarBetrag DOUBLE PRECISION,
  Zahlungsart INTEGER,
  Barbetrag2 DOUBLE PRECISION,
  Zahlungsart2 INTEGER,
  MWSTABetrag DOUBLE PRECISION,
  MWSTBBetrag DOUBLE PRECISION,
  MWSTCBetrag DOUBLE PRECISION,
  MWSTDBetrag DOUBLE PRECISION,
  NettoABetrag DOUBLE PRECISION,
  NettoBBetrag DOUBLE PRECISION,
  NettoCBetrag DOUBLE PRECISION,
  NettoDBetrag DOUBLE PRECISION,
  Anfangsbestand DOUBLE PRECISION,
  Entnahme1 DOUBLE PRECISION,
  Entnahme2 DOUBLE PRECISION,
  Entnahme3 DOUBLE PRECISION,
  Entnahme4 DOUBLE PRECISION,
  Entnahme5 DOUBLE PRECISION,
  Entnahme6 DOUBLE PRECISION,
  Entnahme7 DOUBLE PRECISION,
  Entnahme8 DOUBLE PRECISION,
  Entnahme9 DOUBLE PRECISION,
  Entnahme10 DOUBLE PRECISION,
  Einlage1 DOUBLE PRECISION,
  Einlage2 DOUBLE PRECISION,
  Einlage3 DOUBLE PRECISION,
  Einlage4 DOUBLE PRECISION,
  Einlage5 DOUBLE PRECISION,
  Einlage6 DOUBLE PRECISION,
  Einlage7 DOUBLE PRECISION,
  Einlage8 DOUBLE PRECISION,
  Einlage9 DOUBLE PRECISION,
  Einlage10 DOUBLE PRECISION,
  Signaturzertifikat TEXT COLLATE NOCASE DEFAULT 'A',
  Zertifizierungsstellen TEXT COLLATE NOCASE DEFAULT 'A',
  JWSSignatur TEXT COLLATE NOCASE DEFAULT 'A',
  JWSString TEXT COLLATE NOCASE DEFAULT 'A',
  Umsatzzaehler INTEGER,
  hashTransactionItems VARCHAR(255) COLLATE NOCASE,
  sig VARCHAR(255) COLLATE NOCASE,
  SeqNoTransaction INTEGER,
  SteuerID VARCHAR(254) COLLATE NOCASE,
  SteuerIDNr INTEGER,
  ArtikelName VARCHAR(50) COLLATE NOCASE,
  Training INTEGER DEFAULT 0
);

CREATE TABLE BarverkaeufeGastroVerschieben (
  ID_Barverkaufspositionen INTEGER,
  Firma INTEGER,
  Filiale INTEGER,
  Kassa INTEGER,
  KassenID VARCHAR(255) COLLATE NOCASE,
  Periode_bv INTEGER,
  Barverkauf_nr INTEGER,
  Position_X INTEGER,
  Erfassung TIMESTAMP,
  Tischnummer INTEGER,
  Tischbezeichnung VARCHAR(50) COLLATE NOCASE,
  Kunde INTEGER,
  KundeBruttoNetto INTEGER,
  AngNr INTEGER,
  Angestellte VARCHAR(50) COLLATE NOCASE,
  Artikel VARCHAR(15) COLLATE NOCASE,
  Menge DOUBLE PRECISION,
  Menge1 DOUBLE PRECISION,
  Menge2 DOUBLE PRECISION,
  Menge3 DOUBLE PRECISION,
  Menge4 DOUBLE PRECISION,
  Menge5 DOUBLE PRECISION,
  Menge6 DOUBLE PRECISION,
  Menge7 DOUBLE PRECISION,
  Menge8 DOUBLE PRECISION,
  Menge9 DOUBLE PRECISION,
  Menge10 DOUBLE PRECISION,
  Menge11 DOUBLE PRECISION,
  Menge12 DOUBLE PRECISION,
  Menge13 DOUBLE PRECISION,
  Menge14 DOUBLE PRECISION,
  Menge15 DOUBLE PRECISION,
  Menge16 DOUBLE PRECISION,
  Menge17 DOUBLE PRECISION,
  Menge18 DOUBLE PRECISION,
  Menge19 DOUBLE PRECISION,
  Menge20 DOUBLE PRECISION,
  Menge21 DOUBLE PRECISION,
  Menge22 DOUBLE PRECISION,
  Menge23 DOUBLE PRECISION,
  Menge24 DOUBLE PRECISION,
  Menge25 DOUBLE PRECISION,
  Menge26 DOUBLE PRECISION,
  Menge27 DOUBLE PRECISION,
  Menge28 DOUBLE PRECISION,
  Menge29 DOUBLE PRECISION,
  Menge30 DOUBLE PRECISION,
  Preis DOUBLE PRECISION,
  PreisOriginal DOUBLE PRECISION,
  Rabatt DOUBLE PRECISION,
  RabattFuerAnzeige DOUBLE PRECISION,
  Einkaufspreis DOUBLE PRECISION,
  ArtikelMwSt DOUBLE PRECISION,
  AusserhausMwSt DOUBLE PRECISION,
  MwStProzent DOUBLE PRECISION,
  KuechenInfo TEXT COLLATE NOCASE,
  Hinweis VARCHAR(150) COLLATE NOCASE,
  Status INTEGER,
  SatzTyp INTEGER,
  Tagesabrechnung TIMESTAMP,
  TagesabrechnungNummer INTEGER,
  Benutzer VARCHAR(50) COLLATE NOCASE,
  Benutzerdatum TIMESTAMP,
  BarBetrag DOUBLE PRECISION,
  Zahlungsart INTEGER,
  Barbetrag2 DOUBLE PRECISION,
  Zahlungsart2 INTEGER,
  MWSTABetrag DOUBLE PRECISION,
  MWSTBBetrag DOUBLE PRECISION,
  MWSTCBetrag DOUBLE PRECISION,
  MWSTDBetrag DOUBLE PRECISION,
  NettoABetrag DOUBLE PRECISION,
  NettoBBetrag DOUBLE PRECISION,
  NettoCBetrag DOUBLE PRECISION,
  NettoDBetrag DOUBLE PRECISION,
  Anfangsbestand DOUBLE PRECISION,
  Entnahme1 DOUBLE PRECISION,
  Entnahme2 DOUBLE PRECISION,
  Entnahme3 DOUBLE PRECISION,
  Entnahme4 DOUBLE PRECISION,
  Entnahme5 DOUBLE PRECISION,
  Entnahme6 DOUBLE PRECISION,
  Entnahme7 DOUBLE PRECISION,
  Entnahme8 DOUBLE PRECISION,
  Entnahme9 DOUBLE PRECISION,
  Entnahme10 DOUBLE PRECISION,
  Einlage1 DOUBLE PRECISION,
  Einlage2 DOUBLE PRECISION,
  Einlage3 DOUBLE PRECISION,
  Einlage4 DOUBLE PRECISION,
  Einlage5 DOUBLE PRECISION,
  Einlage6 DOUBLE PRECISION,
  Einlage7 DOUBLE PRECISION,
  Einlage8 DOUBLE PRECISION,
  Einlage9 DOUBLE PRECISION,
  Einlage10 DOUBLE PRECISION,
  Signaturzertifikat TEXT COLLATE NOCASE DEFAULT 'A',
  Zertifizierungsstellen TEXT COLLATE NOCASE DEFAULT 'A',
  JWSSignatur TEXT COLLATE NOCASE DEFAULT 'A',
  JWSString TEXT COLLATE NOCASE DEFAULT 'A',
  Umsatzzaehler INTEGER,
  hashTransactionItems VARCHAR(255) COLLATE NOCASE,
  sig VARCHAR(255) COLLATE NOCASE,
  SeqNoTransaction INTEGER,
  SteuerID VARCHAR(254) COLLATE NOCASE,
  SteuerIDNr INTEGER,
  ArtikelName VARCHAR(50) COLLATE NOCASE,
  Training INTEGER DEFAULT 0
);

CREATE TABLE BarverkaufNummernGastro (
  Firma INTEGER,
  Periode INTEGER,
  Letzte_BV_Nummer INTEGER
);

CREATE TABLE Artikelstamm (
  Artikel VARCHAR(15) COLLATE NOCASE NOT NULL,
  Name_AR VARCHAR(50) COLLATE NOCASE,
  Name_AR_e VARCHAR(255) COLLATE NOCASE,
  Name_AR_f VARCHAR(255) COLLATE NOCASE,
  Name_AR_s VARCHAR(255) COLLATE NOCASE,
  Name_AR_n VARCHAR(255) COLLATE NOCASE,
  Beschreibung_AR TEXT COLLATE NOCASE,
  Beschreibung_AR_e VARCHAR(255) COLLATE NOCASE,
  Beschreibung_AR_f VARCHAR(255) COLLATE NOCASE,
  Beschreibung_AR_s VARCHAR(255) COLLATE NOCASE,
  Beschreibung_AR_n VARCHAR(255) COLLATE NOCASE,
  Suchbegriff VARCHAR(255) COLLATE NOCASE,
  Einheit VARCHAR(10) COLLATE NOCASE,
  Artikelgruppe INTEGER,
  MWST INTEGER,
  Preis1 DOUBLE PRECISION,
  Preis2 DOUBLE PRECISION,
  Preis3 DOUBLE PRECISION,
  Preis4 DOUBLE PRECISION,
  Preis5 DOUBLE PRECISION,
  Preis6 DOUBLE PRECISION,
  Einkaufspreis DOUBLE PRECISION,
  Rabattfaehig INTEGER,
  Skontofaehig INTEGER,
  PreisAenderbar INTEGER,
  NichtSteuerpflichtig INTEGER,
  IstKuechenArtikel INTEGER,
  IstSchankArtikel INTEGER,
  IstKassaArtikel INTEGER,
  Aktiv INTEGER,
  IstFavorit INTEGER,
  Favoritenreihenfolge INTEGER,
  ReihenfolgeInGruppe INTEGER,
  Buttontext1 VARCHAR(255) COLLATE NOCASE,
  Buttontext2 VARCHAR(255) COLLATE NOCASE,
  ButtonFarbe INTEGER,
  OrderManFarbe INTEGER,
  BildAufKasse INTEGER,
  Bildpfad VARCHAR(255) COLLATE NOCASE,
  BildAufRechnung INTEGER,
  BildAufLieferschein INTEGER,
  BildAufAuftrag INTEGER,
  BildAufAngebot INTEGER,
  BildAufBestellung INTEGER,
  IstBeilage INTEGER,
  PLU INTEGER,
  AnzahlTickets INTEGER,
  Lagerfuehrung INTEGER,
  Lagerbestand DOUBLE PRECISION,
  Lager1 DOUBLE PRECISION,
  Lager2 DOUBLE PRECISION,
  Lager3 DOUBLE PRECISION,
  Lager4 DOUBLE PRECISION,
  Lager5 DOUBLE PRECISION,
  Lager6 DOUBLE PRECISION,
  Lager7 DOUBLE PRECISION,
  Lager8 DOUBLE PRECISION,
  Lager9 DOUBLE PRECISION,
  Lager10 DOUBLE PRECISION,
  Lager11 DOUBLE PRECISION,
  Lager12 DOUBLE PRECISION,
  Lager13 DOUBLE PRECISION,
  Lager14 DOUBLE PRECISION,
  Lager15 DOUBLE PRECISION,
  Lager16 DOUBLE PRECISION,
  Lager17 DOUBLE PRECISION,
  Lager18 DOUBLE PRECISION,
  Lager19 DOUBLE PRECISION,
  Lager20 DOUBLE PRECISION,
  Lager21 DOUBLE PRECISION,
  Lager22 DOUBLE PRECISION,
  Lager23 DOUBLE PRECISION,
  Lager24 DOUBLE PRECISION,
  Lager25 DOUBLE PRECISION,
  Lager26 DOUBLE PRECISION,
  Lager27 DOUBLE PRECISION,
  Lager28 DOUBLE PRECISION,
  Lager29 DOUBLE PRECISION,
  Lager30 DOUBLE PRECISION,
  Lagerort VARCHAR(255) COLLATE NOCASE,
  Mindestbestand DOUBLE PRECISION,
  Betrag_Verminderung_1 DOUBLE PRECISION,
  Betrag_Verminderung_2 DOUBLE PRECISION,
  Betrag_Verminderung_3 DOUBLE PRECISION,
  Menge_Verminderung_1 DOUBLE PRECISION,
  Menge_Verminderung_2 DOUBLE PRECISION,
  Menge_Verminderung_3 DOUBLE PRECISION,
  SammelArtikelUmrechnung DOUBLE PRECISION,
  SammelArtikelUmrechnung2 DOUBLE PRECISION,
  SammelArtikelUmrechnung3 DOUBLE PRECISION,
  SammelArtikelUmrechnung4 DOUBLE PRECISION,
  SammelArtikelUmrechnung5 DOUBLE PRECISION,
  BestandSammelArtikel DOUBLE PRECISION,
  BestandSammelArtikel2 DOUBLE PRECISION,
  BestandSammelArtikel3 DOUBLE PRECISION,
  BestandSammelArtikel4 DOUBLE PRECISION,
  BestandSammelArtikel5 DOUBLE PRECISION,
  UmrechnungAEHinWEH DOUBLE PRECISION,
  HatSeriennummern INTEGER,
  ID_GS INTEGER,
  Lieferant1 INTEGER,
  Lieferant2 INTEGER,
  Lieferant1Name VARCHAR(255) COLLATE NOCASE,
  Lieferant2Name VARCHAR(255) COLLATE NOCASE,
  FremdartikelnummerLieferant1 VARCHAR(255) COLLATE NOCASE,
  FremdartikelnummerLieferant2 VARCHAR(255) COLLATE NOCASE,
  Lieferant1Einkaufspreis DOUBLE PRECISION,
  Lieferant2Einkaufspreis DOUBLE PRECISION,
  ErloesKontoInland VARCHAR(255) COLLATE NOCASE,
  ErloesKontoAusland VARCHAR(255) COLLATE NOCASE,
  ErloesKontoEU VARCHAR(255) COLLATE NOCASE,
  Seriennummer VARCHAR(255) COLLATE NOCASE,
  EANCode VARCHAR(255) COLLATE NOCASE,
  Hauptnummer VARCHAR(255) COLLATE NOCASE,
  Subnummer VARCHAR(255) COLLATE NOCASE,
  Sonstiges1 VARCHAR(255) COLLATE NOCASE,
  Sonstiges2 VARCHAR(255) COLLATE NOCASE,
  Sonstiges3 VARCHAR(255) COLLATE NOCASE,
  Sonstiges4 VARCHAR(255) COLLATE NOCASE,
  Sonstiges5 VARCHAR(255) COLLATE NOCASE,
  Markierung INTEGER,
  Preiskalkulation INTEGER,
  Anlagedatum TIMESTAMP,
  BenutzerSession VARCHAR(255) COLLATE NOCASE,
  PRIMARY KEY (Artikel)
);

CREATE TABLE Artikelgruppen (
  Artikelgruppe INTEGER NOT NULL,
  Name_AG VARCHAR(50) COLLATE NOCASE,
  IstKassaGruppe INTEGER,
  Reihenfolge INTEGER,
  PRIMARY KEY (Artikelgruppe)
);

CREATE TABLE Kassenbuch (
  Firma INTEGER,
  ID_Kassenbuch INTEGER,
  Periode INTEGER,
  Datum TIMESTAMP,
  Vorgang VARCHAR(50) COLLATE NOCASE,
  EinnahmenBrutto DOUBLE PRECISION,
  Umsatzsteuer DOUBLE PRECISION,
  EnthalteneUmsatzsteuer DOUBLE PRECISION,
  AusgabenBrutto DOUBLE PRECISION,
  EnthalteneVorsteuer DOUBLE PRECISION,
  AusgabenNetto DOUBLE PRECISION,
  Sonstiges1 VARCHAR(100) COLLATE NOCASE,
  Sonstiges2 VARCHAR(100) COLLATE NOCASE,
  Sonstiges3 VARCHAR(100) COLLATE NOCASE,
  Sonstiges4 VARCHAR(100) COLLATE NOCASE,
  Markierung INTEGER,
  Sperrung INTEGER,
  Zahlungsart INTEGER,
  Belegnummer VARCHAR(50) COLLATE NOCASE,
  TSEDaten TEXT
);

CREATE TABLE KassenbuchVerschieben (
  Firma INTEGER,
  ID_Kassenbuch INTEGER,
  Periode INTEGER,
  Datum TIMESTAMP,
  Vorgang VARCHAR(50) COLLATE NOCASE,
  EinnahmenBrutto DOUBLE PRECISION,
  Umsatzsteuer DOUBLE PRECISION,
  EnthalteneUmsatzsteuer DOUBLE PRECISION,
  AusgabenBrutto DOUBLE PRECISION,
  EnthalteneVorsteuer DOUBLE PRECISION,
  AusgabenNetto DOUBLE PRECISION,
  Sonstiges1 VARCHAR(100) COLLATE NOCASE,
  Sonstiges2 VARCHAR(100) COLLATE NOCASE,
  Sonstiges3 VARCHAR(100) COLLATE NOCASE,
  Sonstiges4 VARCHAR(100) COLLATE NOCASE,
  Markierung INTEGER,
  Sperrung INTEGER,
  Zahlungsart INTEGER,
  Belegnummer VARCHAR(50) COLLATE NOCASE,
  TSEDaten TEXT
);

CREATE TABLE Einstellungen (
  ArtikelPreisart INTEGER,
  WebShopServerName VARCHAR(255) COLLATE NOCASE,
  WebShopDatenbankname VARCHAR(255) COLLATE NOCASE,
  WebShopBenutzer VARCHAR(255) COLLATE NOCASE,
  WebShopPasswort VARCHAR(255) COLLATE NOCASE,
  ServerFuerMobileKasseAktiv INTEGER,
  KassenID VARCHAR(255) COLLATE NOCASE,
  RKSV INTEGER
);

CREATE TABLE Protokoll (
  DatumZeit TIMESTAMP,
  Aufzeichnung VARCHAR(150) COLLATE NOCASE,
  Benutzer VARCHAR(50) COLLATE NOCASE
);

CREATE TABLE Angestellte (
  ID_Ang INTEGER,
  Name VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE Reservierungen (
  Tisch INTEGER,
  Tag TIMESTAMP
);

CREATE TABLE LieferscheinNummern (
  Firma INTEGER,
  Periode INTEGER,
  Letzte_LS_Nummer INTEGER
);

CREATE TABLE Angebotsnummern (
  Firma INTEGER,
  Periode INTEGER,
  Letzte_AN_Nummer INTEGER
);

CREATE TABLE AuftragsNummern (
  Firma INTEGER,
  Periode INTEGER,
  Letzte_AT_Nummer INTEGER
);

CREATE TABLE RechnungsNummern (
  Firma INTEGER,
  Periode INTEGER,
  Letzte_RE_Nummer INTEGER
);

CREATE TABLE RechnungsNummernIntern (
  Firma INTEGER,
  Periode INTEGER,
  Letzte_RE_Nummer_Int INTEGER
);

CREATE TABLE BarverkaufNummern (
  Firma INTEGER,
  Periode INTEGER,
  Letzte_BV_Nummer INTEGER
);

CREATE TABLE BestellNummern (
  Firma INTEGER,
  Periode INTEGER,
  Letzte_BE_Nummer INTEGER
);

CREATE TABLE Artikelpositionen (
  ID INTEGER
);

CREATE TABLE Angebotspositionen (
  ID INTEGER
);

CREATE TABLE Angebotevorlagen (
  ID INTEGER
);

CREATE TABLE ArtikelpositionenVorschau (
  ID INTEGER
);

CREATE TABLE Barverkaeufe (
  ID INTEGER
);

CREATE TABLE Journal (
  ID INTEGER
);

CREATE TABLE Sammelfakturen (
  ID INTEGER
);

CREATE TABLE Textbausteine (
  ID INTEGER
);

CREATE TABLE KundenbriefeVorlagen (
  ID INTEGER
);

CREATE TABLE Kundenbriefe (
  ID INTEGER
);

CREATE TABLE Ausgaben (
  ID INTEGER
);

CREATE TABLE Bestellungen (
  ID INTEGER
);

CREATE TABLE Kundenstatistik (
  ID INTEGER
);

CREATE TABLE Artikelstatistik (
  ID INTEGER
);

CREATE TABLE LagerChronologie (
  ID INTEGER
);

CREATE TABLE Seriennummern (
  ID INTEGER
);

CREATE TABLE Stuecklisten (
  ID INTEGER
);

CREATE TABLE Lieferanten (
  ID INTEGER
);

CREATE TABLE Kundenstamm (
  Kunde INTEGER,
  Name VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE Kundengruppen (
  Kundengruppe INTEGER,
  Name_KG VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE Sonderkonditionen (
  ID INTEGER
);

CREATE TABLE Lagerstamm (
  ID INTEGER
);

CREATE TABLE Lagerorte (
  ID INTEGER
);


-- Lookups and MAX+1 numbering stay cheap as the tables grow.
CREATE UNIQUE INDEX ux_bvg_id ON BarverkaeufeGastro (ID_Barverkaufspositionen);
CREATE UNIQUE INDEX ux_bvg_beleg_position ON BarverkaeufeGastro (Barverkauf_nr, Position_X);
CREATE INDEX ix_bvg_nr ON BarverkaeufeGastro (Barverkauf_nr);
CREATE INDEX ix_bvg_beleg ON BarverkaeufeGastro (Firma, Periode_bv, Barverkauf_nr);
CREATE INDEX ix_bvg_status ON BarverkaeufeGastro (Status, Erfassung);
CREATE INDEX ix_bvg_abschluss ON BarverkaeufeGastro (Firma, TagesabrechnungNummer);
CREATE INDEX ix_bvg_tagesabrechnung ON BarverkaeufeGastro (Tagesabrechnung, Status);
CREATE INDEX ix_bvg_erfassung ON BarverkaeufeGastro (Erfassung);
-- The open rows of a register (open-day list, X-BON, the closing) without reading closed ones.
CREATE INDEX ix_bvg_offen ON BarverkaeufeGastro (Firma, Kassa, Status, Erfassung) WHERE Status = 0;
-- The receipt lines of a register in a time span (article journal).
CREATE INDEX ix_bvg_kasse_erfassung ON BarverkaeufeGastro (Firma, Kassa, Erfassung);
-- The closings of a register by closing time (closings list, a closing's receipts and totals).
CREATE INDEX ix_bvg_kasse_abschluss ON BarverkaeufeGastro (Firma, Kassa, Tagesabrechnung, Status, TagesabrechnungNummer);
CREATE INDEX ix_bvgv_id ON BarverkaeufeGastroVerschieben (ID_Barverkaufspositionen);
CREATE UNIQUE INDEX ux_gp_position ON GastroPositionen (Tischnummer, Position_X);
CREATE INDEX ix_gp_zeitstempel ON GastroPositionen (ZeitStempelString);
CREATE UNIQUE INDEX ux_kb_id ON Kassenbuch (Firma, ID_Kassenbuch);
CREATE INDEX ix_kb_datum ON Kassenbuch (Datum);
CREATE INDEX ix_protokoll_datum ON Protokoll (DatumZeit);
CREATE INDEX ix_artikel_gruppe ON Artikelstamm (Artikelgruppe, ReihenfolgeInGruppe);
CREATE INDEX ix_artikel_name ON Artikelstamm (Name_AR);

INSERT INTO GastroObjektTypen (ID_TypNr, Bezeichnung, Bild) VALUES (1, 'Tisch', 1);
INSERT INTO GastroObjektTypen (ID_TypNr, Bezeichnung, Bild) VALUES (2, 'Barhock.', 2);
INSERT INTO GastroObjektTypen (ID_TypNr, Bezeichnung, Bild) VALUES (3, 'Zimmer', 3);
INSERT INTO GastroObjektTypen (ID_TypNr, Bezeichnung, Bild) VALUES (4, 'Person', 4);
INSERT INTO GastroObjektTypen (ID_TypNr, Bezeichnung, Bild) VALUES (5, 'Abfall', 5);
INSERT INTO GastroObjektTypen (ID_TypNr, Bezeichnung, Bild) VALUES (6, 'Werbung', 6);
INSERT INTO GastroObjektTypen (ID_TypNr, Bezeichnung, Bild) VALUES (7, 'Personal', 7);
INSERT INTO Einstellungen (ArtikelPreisart, WebShopServerName, WebShopDatenbankname, WebShopBenutzer, WebShopPasswort, ServerFuerMobileKasseAktiv, KassenID, RKSV)
  VALUES (1, 'VELMORA 01.09.2023', '', '', '', 0, '', 0);
INSERT INTO Artikelgruppen (Artikelgruppe, Name_AG, IstKassaGruppe, Reihenfolge) VALUES (1, 'Allgemein', 0, -1);

