-- The local scratch database.

CREATE TABLE Artikelpositionen (
  ID_Artikelposition INTEGER,
  Artikel VARCHAR(15),
  Menge DOUBLE PRECISION,
  Preis DOUBLE PRECISION
);

CREATE TABLE ArtikelpositionMerken (
  Tischnummer INTEGER,
  Position_X INTEGER,
  Artikel VARCHAR(15),
  ArtikelName VARCHAR(50),
  Menge DOUBLE PRECISION,
  Preis DOUBLE PRECISION,
  Einkaufspreis DOUBLE PRECISION,
  Rabatt DOUBLE PRECISION,
  Text VARCHAR(200),
  Gesamt DOUBLE PRECISION,
  Einheit VARCHAR(10),
  Info VARCHAR(50),
  MengeAbrechnen DOUBLE PRECISION,
  RabattFuerAnzeige DOUBLE PRECISION,
  BonBetrag DOUBLE PRECISION,
  ZeitStempel TIMESTAMP,
  Erledigt INTEGER,
  IstKuechenArtikel INTEGER,
  IstSchankArtikel INTEGER,
  PreisOriginal DOUBLE PRECISION,
  KuechenInfo TEXT,
  Abrechnen INTEGER,
  Markierung VARCHAR(1),
  Bildnummer INTEGER,
  Bilddatei VARCHAR(50),
  ZeitStempelString VARCHAR(50),
  Angestellter VARCHAR(100),
  MWSTSatz INTEGER,
  Lagerfuehrung INTEGER
);
