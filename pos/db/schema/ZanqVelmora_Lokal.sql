-- The local scratch database.

CREATE TABLE Artikelpositionen (
  ID_Artikelposition INTEGER,
  Artikel VARCHAR(15) COLLATE NOCASE,
  Menge DOUBLE PRECISION,
  Preis DOUBLE PRECISION
);

CREATE TABLE ArtikelpositionMerken (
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
