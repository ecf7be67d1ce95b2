/*
 * Owns the till's two connections, a main one on SQLite or PostgreSQL and a local one always on
 * SQLite, registered under names unique to each instance, and gives the rest of the till its reads
 * and writes on them. A SQLite file is checked for its header and a required table before a
 * writing connection touches it. A PostgreSQL session is watched so that one the server ended is
 * opened again with the same lock time-out. Next numbers are read as MAX plus one behind an
 * advisory lock on PostgreSQL. Audit entries fall back to a text file when the database refuses
 * them and are written back later, and UpgradeSchema brings older databases up to the current
 * columns and indexes.
 */
#include "Tdm_datenbank.h"
#include "AppState.h"
#include "Clock.h"
#include "DatabaseFile.h"
#include "Errors.h"
#include "Logging.h"
#include "ProgramFolder.h"
#include "Reconnection.h"
#include "Schema.h"
#include "Sql.h"
#include "TextComparison.h"
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <atomic>

const QString Tdm_datenbank::qry_einstellungen = QStringLiteral("select * from Einstellungen");
const QString Tdm_datenbank::qry_protokoll =
    QStringLiteral("insert into Protokoll (DatumZeit, Aufzeichnung, Benutzer)\nvalues (:pdatumzeit, "
                   ":paufzeichnung, :pbenutzer)");
const QString Tdm_datenbank::qry_protokoll_loeschen =
    QStringLiteral("delete from Protokoll\nwhere\nDatumZeit <:pdatum");
const QString Tdm_datenbank::qry_barverkaeufegastro_aelter_loeschen =
    QStringLiteral("delete \nfrom BarverkaeufeGastro\nwhere\nErfassung < :pdatum");
// The condition matches no row: the query yields only the table's field list.
const QString Tdm_datenbank::qry_barverkaeufefelderGastro =
    QStringLiteral("select * from BarverkaeufeGastro where 1=0");
// The MAX queries feed nextFromMax, which adds one.
const QString Tdm_datenbank::qry_Barverkaufspositionen_Neue_ID_Ermitteln =
    QStringLiteral("SELECT MAX(ID_Barverkaufspositionen)  AS MaxNummer\nFROM BarverkaeufeGastro");
const QString Tdm_datenbank::qry_Kassenbuch_Neue_ID_Ermitteln =
    QStringLiteral("SELECT MAX(ID_Kassenbuch)  AS MaxNummer\nFROM Kassenbuch\nwhere\nFirma=:pfirma");
const QString Tdm_datenbank::qry_Artikelpositionen_Lokal_Neue_ID_Ermitteln =
    QStringLiteral("select MAX(ID_Artikelposition) as MaxNummer\nfrom Artikelpositionen");
const QString Tdm_datenbank::qry_artikel =
    QStringLiteral("select * from Artikelstamm\nwhere\nArtikel =:partikel");
const QString Tdm_datenbank::qry_artikelLike =
    QStringLiteral("select * from Artikelstamm\nwhere\nName_AR like :partikel");
const QString Tdm_datenbank::qry_tischtypen = QStringLiteral("select * from GastroObjektTypen");
const QString Tdm_datenbank::qry_naechste_belegnummer =
    QStringLiteral("select Max(Barverkauf_nr) as LetzteNummer\nfrom BarverkaeufeGastro");
const QString Tdm_datenbank::qry_naechste_tagesabrechnung = QStringLiteral(
    "select Max(TagesabrechnungNummer) as MaxID\nfrom BarverkaeufeGastro\nwhere\nFirma =:pfirma");
const QString Tdm_datenbank::qry_tisch =
    QStringLiteral("Select * from GastroObjekte\nwhere\nTischnummer =:ptischnummer");
const QString Tdm_datenbank::qry_tisch_start =
    QStringLiteral("update GastroObjekte\nset StartZeitUnix = :pStartZeitUnix,\nTransaktionsnummer "
                   "=:pTransaktionsnummer\nwhere\n"
                   "Tischnummer = :ptischnummer");
const QString Tdm_datenbank::qry_tisch_nicht_gestartet = QStringLiteral(
    "select StartZeitUnix,Transaktionsnummer\nfrom GastroObjekte\nwhere\nTischnummer =:ptischnummer");

namespace {
// The instance built last; the destructor clears it only when it still points to that instance.
Tdm_datenbank* g_current = nullptr;
// Numbers the connection and probe names, so several instances and probes never share a Qt
// connection name.
std::atomic<int> g_serial{0};

// True when file holds a database of the till: an SQLite file (by its header, so an empty or foreign
// file is never opened for writing) with the table every till database of this kind has. The table
// is looked up through a read-only connection of its own that leaves no files behind.
bool isTillDatabase(const QString& file, const QString& requiredTable) {
    QFile f(file);
    // The first 16 bytes of every SQLite file are this fixed header; an empty, short or foreign
    // file fails here without any connection being opened.
    if (!f.open(QIODevice::ReadOnly) || f.read(16) != QByteArray("SQLite format 3\0", 16)) return false;
    f.close();
    const QString name = QStringLiteral("probe_%1").arg(++g_serial);
    bool found = false;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // immutable: no locks, no journal or WAL files, nothing beside the file is created.
        probe.setDatabaseName(
            QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
            QStringLiteral("?immutable=1"));
        probe.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (probe.open()) {
            QSqlQuery q(probe);
            // Exactly one table of that name, compared without regard to case; the comma
            // expression binds the parameter and then runs the query.
            found = q.prepare(QStringLiteral("select count(*) from sqlite_master where type = 'table' and "
                                             "lower(name) = lower(:ptable)")) &&
                    (q.bindValue(QStringLiteral(":ptable"), requiredTable), q.exec()) && q.next() &&
                    q.value(0).toInt() == 1;
            q.finish();
            probe.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return found;
}

QSqlDatabase openSqlite(const QString& name, const QString& file, const QString& requiredTable) {
    // A folder or a missing path is refused before the probe, with a message of its own.
    if (!QFileInfo(file).isFile())
        throw EDatabaseError(QStringLiteral("Datenbankdatei nicht gefunden: ") + file);
    // Checked before the connection that writes: WAL mode and the journal would change the file.
    if (!isTillDatabase(file, requiredTable))
        throw EDatabaseError(QStringLiteral("Keine Datenbank der Kasse: ") + file);
    DatabaseFile::KeepPrivate(file); // it holds every sale: its user's alone, its log files as well
    // The connection registered in the constructor or in resetMainConnection, taken without
    // opening it.
    QSqlDatabase db = QSqlDatabase::database(name, false);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Tdm_datenbank::NormalBusyTimeoutMs));
    if (!db.open()) throw EDatabaseError(Sql::errorText(db, db.lastError()) + QStringLiteral(": ") + file);
    // A failure after opening closes the connection again, so it is never left open without WAL,
    // synchronous=FULL or the text comparison.
    try {
        RegisterTextComparison(db);
        Sql::run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        Sql::run(db, QStringLiteral("PRAGMA synchronous=FULL"));
    } catch (...) {
        db.close();
        throw;
    }
    return db;
}

// PostgreSQL names a row's place ctid where SQLite says rowid.
QString firstSettingsRow(const QSqlDatabase& db, QString sql) {
    // Every occurrence is replaced, so both the filter and the subquery name ctid.
    return DatabaseTarget::isPostgres(db) ? sql.replace(QStringLiteral("rowid"), QStringLiteral("ctid"))
                                          : sql;
}

// These three helpers give the default for a column that is missing or NULL, so a record of an
// older schema still reads.
QString str(const QSqlRecord& r, const char* name, const QString& def = QString()) {
    const int i = r.indexOf(QLatin1String(name));
    if (i < 0 || r.isNull(i)) return def;
    return r.value(i).toString();
}
double dbl(const QSqlRecord& r, const QString& name, double def = 0) {
    const int i = r.indexOf(name);
    if (i < 0 || r.isNull(i)) return def;
    return r.value(i).toDouble();
}
qint64 num(const QSqlRecord& r, const char* name, qint64 def = 0) {
    const int i = r.indexOf(QLatin1String(name));
    if (i < 0 || r.isNull(i)) return def;
    return r.value(i).toLongLong();
}
} // namespace

// Both connections are registered but not opened; the main one takes the driver of the engine, the
// local one is always SQLite.
Tdm_datenbank::Tdm_datenbank(DatabaseTarget::Engine engine) {
    const int n = ++g_serial;
    m_mainName = QStringLiteral("Datenbank_Verbindung_%1").arg(n);
    m_localName = QStringLiteral("Datenbank_Verbindung_Lokal_%1").arg(n);
    m_main = QSqlDatabase::addDatabase(engine == DatabaseTarget::Engine::Postgres ? QStringLiteral("QPSQL")
                                                                                  : QStringLiteral("QSQLITE"),
                                       m_mainName);
    m_local = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_localName);
    g_current = this;
}

Tdm_datenbank::~Tdm_datenbank() {
    closeAll();
    // The member handles are reset before removeDatabase, which refuses connections still
    // referenced.
    m_main = QSqlDatabase();
    m_local = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_mainName);
    QSqlDatabase::removeDatabase(m_localName);
    if (g_current == this) g_current = nullptr;
}

// Throws rather than returning a null reference when no instance exists.
Tdm_datenbank& Tdm_datenbank::instance() {
    if (!g_current) throw EDatabaseError(QStringLiteral("Keine Verbindung zur Datenbank"));
    return *g_current;
}

bool Tdm_datenbank::exists() {
    return g_current != nullptr;
}

// A connection already of this driver keeps its registration and only closes; another driver needs
// the name removed and registered again.
void Tdm_datenbank::resetMainConnection(const QString& driver) {
    closeMain();
    if (m_main.driverName() == driver) return;
    m_main = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_mainName);
    m_main = QSqlDatabase::addDatabase(driver, m_mainName);
}

// A SQLite target goes to the file overload; PostgreSQL resets the lock time-out to the normal
// value before opening.
void Tdm_datenbank::openMain(const DatabaseTarget& target) {
    if (!target.isPostgres()) return openMain(target.file());
    resetMainConnection(QStringLiteral("QPSQL"));
    m_mainFile.clear();
    m_target = target;
    m_lockTimeoutMs = NormalBusyTimeoutMs;
    target.openPostgres(m_main);
    try {
        Sql::execute(m_main, QStringLiteral("SET lock_timeout = %1").arg(m_lockTimeoutMs));
        // Unquoted names are folded to lower case on PostgreSQL, so the settings table is looked
        // up as einstellungen; without it the database is not the till's and the connection is
        // closed.
        if (Sql::scalar(m_main, QStringLiteral("select to_regclass('einstellungen') is not null")).toBool()) {
            // From now on a session the server ended is opened again by the next step.
            Reconnection::watch(m_mainName, [this] { reopenMain(); });
            return;
        }
    } catch (...) {
        m_main.close();
        throw;
    }
    m_main.close();
    throw EDatabaseError(QStringLiteral("Keine Datenbank der Kasse: ") + target.describe());
}

// Uses the stored target and the last lock time-out, so a time-out changed through setBusyTimeout
// survives the new session.
void Tdm_datenbank::reopenMain() {
    // The same connection object: the windows' copies of its handle reach the new session too.
    m_target.openPostgres(m_main, ReconnectTimeoutSeconds);
    Sql::execute(m_main, QStringLiteral("SET lock_timeout = %1").arg(m_lockTimeoutMs));
}

void Tdm_datenbank::openMain(const QString& file) {
    resetMainConnection(QStringLiteral("QSQLITE"));
    // An empty name selects the default file in the program folder.
    m_mainFile = file.isEmpty() ? ProgramFolder::file(QStringLiteral("ZanqVelmora.mdb")) : file;
    m_target = DatabaseTarget::sqlite(m_mainFile);
    // The main database must hold Einstellungen; the local one below must hold
    // ArtikelpositionMerken.
    m_main = openSqlite(m_mainName, m_mainFile, QStringLiteral("Einstellungen"));
}

void Tdm_datenbank::openLocal(const QString& file) {
    m_local = openSqlite(m_localName,
                         file.isEmpty() ? ProgramFolder::file(QStringLiteral("ZanqVelmora_Lokal.mdb")) : file,
                         QStringLiteral("ArtikelpositionMerken"));
}

void Tdm_datenbank::closeMain() {
    // The watch is dropped first, so a connection closed on purpose is not reopened.
    Reconnection::forget(m_mainName);
    if (m_main.isOpen()) m_main.close();
}

void Tdm_datenbank::closeAll() {
    closeMain();
    if (m_local.isOpen()) m_local.close();
}

bool Tdm_datenbank::isConnected() const {
    // A PostgreSQL session the server ended still counts as connected while it is watched, because
    // the next step opens it again.
    return m_main.isOpen() || Reconnection::isWatched(m_mainName);
}

// Reads the first row only; with no row, found stays false and every field keeps its default.
// ArtikelPreisart reads -1 when missing or NULL.
TEinstellungen Tdm_datenbank::ReadSettingsRecord() {
    TEinstellungen s;
    QSqlQuery q = Sql::run(m_main, qry_einstellungen);
    if (!q.next()) return s;
    const QSqlRecord r = q.record();
    s.found = true;
    s.ArtikelPreisart = static_cast<int>(num(r, "ArtikelPreisart", -1));
    s.WebShopServerName = str(r, "WebShopServerName");
    s.WebShopDatenbankname = str(r, "WebShopDatenbankname");
    s.WebShopBenutzer = str(r, "WebShopBenutzer");
    s.WebShopPasswort = str(r, "WebShopPasswort");
    s.ServerFuerMobileKasseAktiv = num(r, "ServerFuerMobileKasseAktiv") == 1;
    s.KassenID = str(r, "KassenID");
    s.RKSV = static_cast<int>(num(r, "RKSV"));
    return s;
}

void Tdm_datenbank::WriteTillId(const QString& tillId) {
    // Einstellungen holds one row; rowid picks the first should a copy ever hold more.
    Sql::run(m_main,
             firstSettingsRow(m_main,
                              QStringLiteral("update Einstellungen set KassenID = :pkassenid\nwhere rowid = "
                                             "(select min(rowid) from Einstellungen)")),
             {{":pkassenid", tillId}});
}

void Tdm_datenbank::WriteRksvFlag(bool on) {
    Sql::run(m_main,
             firstSettingsRow(m_main,
                              QStringLiteral("update Einstellungen set RKSV = :prksv\nwhere rowid = (select "
                                             "min(rowid) from Einstellungen)")),
             {{":prksv", on ? 1 : 0}});
}

TableRecord Tdm_datenbank::ReadTableRecord(int tableNumber) {
    TableRecord t;
    QSqlQuery q = Sql::run(m_main, qry_tisch, {{":ptischnummer", tableNumber}});
    if (!q.next()) return t;
    const QSqlRecord r = q.record();
    t.found = true;
    t.Ort = static_cast<int>(num(r, "Ort", -1));
    t.Titel = str(r, "Titel");
    t.locked = num(r, "Gesperrt") == 1;
    t.creditActive = num(r, "GuthabenAktiv") == 1;
    t.Guthaben = dbl(r, QStringLiteral("Guthaben"));
    t.StartZeitUnix = num(r, "StartZeitUnix");
    t.Transaktionsnummer = num(r, "Transaktionsnummer");
    return t;
}

// The table number is trimmed and read as an integer; text that is no number reads as 0.
void Tdm_datenbank::SetTableStart(const QString& tableNumber, qint64 transactionNumber,
                                  qint64 startTimeUnix) {
    Sql::run(m_main, qry_tisch_start,
             {{":pStartZeitUnix", startTimeUnix},
              {":pTransaktionsnummer", transactionNumber},
              {":ptischnummer", tableNumber.trimmed().toInt()}});
}

bool Tdm_datenbank::IsTableNotStarted(const QString& tableNumber) {
    QSqlQuery q =
        Sql::run(m_main, qry_tisch_nicht_gestartet, {{":ptischnummer", tableNumber.trimmed().toInt()}});
    // A table without a row counts as not started, as does one whose StartZeitUnix is 0, negative
    // or NULL (read as 0).
    if (!q.next()) return true;
    return q.value(0).toLongLong() <= 0;
}

namespace {
// Only the first row of the query counts; with no row, found stays false.
ArticleRecord articleFrom(QSqlQuery& q) {
    ArticleRecord a;
    if (!q.next()) return a;
    const QSqlRecord r = q.record();
    a.found = true;
    a.Artikel = str(r, "Artikel");
    a.Name_AR = str(r, "Name_AR");
    a.Name_AR_e = str(r, "Name_AR_e");
    a.Name_AR_f = str(r, "Name_AR_f");
    a.Name_AR_s = str(r, "Name_AR_s");
    a.Name_AR_n = str(r, "Name_AR_n");
    a.Einheit = str(r, "Einheit");
    a.Artikelgruppe = static_cast<int>(num(r, "Artikelgruppe", -1));
    a.Rabattfaehig = num(r, "Rabattfaehig") == 1;
    a.ErloesKontoInland = str(r, "ErloesKontoInland", QStringLiteral("0"));
    a.ErloesKontoAusland = str(r, "ErloesKontoAusland", QStringLiteral("0"));
    a.ErloesKontoEU = str(r, "ErloesKontoEU", QStringLiteral("0"));
    a.MWST = static_cast<int>(num(r, "MWST", -1));
    a.Einkaufspreis = dbl(r, QStringLiteral("Einkaufspreis"));
    a.Lieferant1Einkaufspreis = dbl(r, QStringLiteral("Lieferant1Einkaufspreis"));
    a.Lieferant2Einkaufspreis = dbl(r, QStringLiteral("Lieferant2Einkaufspreis"));
    a.Lieferant1 = static_cast<int>(num(r, "Lieferant1", -17));
    a.Lieferant2 = static_cast<int>(num(r, "Lieferant2", -17));
    a.FremdartikelnummerLieferant1 = str(r, "FremdartikelnummerLieferant1");
    a.FremdartikelnummerLieferant2 = str(r, "FremdartikelnummerLieferant2");
    a.Lagerbestand = dbl(r, QStringLiteral("Lagerbestand"));
    a.ID_GS = static_cast<int>(num(r, "ID_GS", -1));
    // Columns Lager1 to Lager30 go to indexes 0 to 29; Preis1 to Preis6 and the two Verminderung
    // columns below follow the same shift by one.
    for (int i = 0; i < 30; ++i)
        a.Lager[i] = dbl(r, QStringLiteral("Lager%1").arg(i + 1));
    a.IstKuechenArtikel = static_cast<int>(num(r, "IstKuechenArtikel"));
    a.IstSchankArtikel = static_cast<int>(num(r, "IstSchankArtikel"));
    a.Lagerfuehrung = num(r, "Lagerfuehrung") == 1;
    for (int i = 0; i < 6; ++i)
        a.Preis[i] = dbl(r, QStringLiteral("Preis%1").arg(i + 1));
    for (int i = 0; i < 3; ++i) {
        a.Betrag_Verminderung[i] = dbl(r, QStringLiteral("Betrag_Verminderung_%1").arg(i + 1));
        a.Menge_Verminderung[i] = dbl(r, QStringLiteral("Menge_Verminderung_%1").arg(i + 1));
    }
    a.NichtSteuerpflichtig = num(r, "NichtSteuerpflichtig") == 1;
    a.HatSeriennummern = num(r, "HatSeriennummern") == 1;
    a.PLU = static_cast<int>(num(r, "PLU"));
    // A missing column leaves the price changeable, and a missing conversion factor below reads as
    // 1.
    a.PreisAenderbar = num(r, "PreisAenderbar", 1) == 1;
    a.AnzahlTickets = static_cast<int>(num(r, "AnzahlTickets"));
    a.UmrechnungAEHinWEH = dbl(r, QStringLiteral("UmrechnungAEHinWEH"), 1);
    return a;
}
} // namespace

ArticleRecord Tdm_datenbank::ReadArticleRecord(const QString& article) {
    QSqlQuery q = Sql::run(m_main, qry_artikel, {{":partikel", article}});
    return articleFrom(q);
}

ArticleRecord Tdm_datenbank::ReadArticleRecordByName(const QString& pattern) {
    QSqlQuery q = Sql::run(m_main, qry_artikelLike, {{":partikel", pattern}});
    return articleFrom(q);
}

namespace {
// The Kassen-ID of an Austrian receipt code "_R1-<ZDA>_<Kassen-ID>_…"; empty for any other text.
QString codeKassenId(const QString& code) {
    // Example: "_R1-X_K7_123" splits at '_' into "", "R1-X", "K7", "123", and field 2 gives "K7".
    // Text without the prefix, or with fewer than three fields, gives an empty ID.
    if (!code.startsWith(QLatin1String("_R1-"))) return QString();
    const QStringList fields = code.split(QLatin1Char('_'));
    return fields.size() > 2 ? fields[2] : QString();
}
} // namespace

PreviousReceiptSignature Tdm_datenbank::ReadPreviousReceiptSignature(const QString& kassenId) {
    PreviousReceiptSignature p;
    // An empty own ID accepts any row.
    const QString own = kassenId.trimmed();
    // Pages of the newest rows: with one register the first row is the one.
    for (qint64 offset = 0;; offset += 50) {
        QSqlQuery q =
            Sql::run(m_main,
                     QStringLiteral("select JWSSignatur, JWSString, Umsatzzaehler, Artikel,\n"
                                    "Signaturzertifikat, Zertifizierungsstellen\n"
                                    "from BarverkaeufeGastro\n"
                                    "order by ID_Barverkaufspositionen desc\nlimit 50 offset :poffset"),
                     {{":poffset", offset}});
        bool any = false;
        while (q.next()) {
            any = true;
            const QSqlRecord r = q.record();
            const QString other = codeKassenId(str(r, "JWSString").trimmed());
            // A row without a code, or with no own ID to compare, is accepted. Example: own "K7",
            // newest row of "K8" is skipped, the next row of "K7" is returned.
            if (!own.isEmpty() && !other.isEmpty() && other != own) continue; // another register's chain
            p.found = true;
            p.JWSSignatur = str(r, "JWSSignatur");
            p.JWSString = str(r, "JWSString");
            p.Umsatzzaehler = num(r, "Umsatzzaehler");
            p.Artikel = str(r, "Artikel");
            p.Signaturzertifikat = str(r, "Signaturzertifikat");
            p.Zertifizierungsstellen = str(r, "Zertifizierungsstellen");
            return p;
        }
        // The search ends at the first empty page; with an empty own ID the first row is always
        // taken, so the first page settles it.
        if (!any || own.isEmpty()) return p;
    }
}

// The cursor must come from an executed query. Example: MAX of 41 gives 42; on an empty table MAX
// is NULL, read as 0, giving 1; noRow is returned only when the query yields no row at all.
int Tdm_datenbank::nextFromMax(QSqlQuery& executed, int noRow) {
    if (!executed.next()) return noRow;
    return executed.value(0).toInt() + 1; // NULL reads as 0
}

void Tdm_datenbank::LockNumberSequence(NumberSequence sequence, int key) {
    LockNumberSequence(m_main, sequence, key);
}

void Tdm_datenbank::LockNumberSequence(const QSqlDatabase& db, NumberSequence sequence, int key) {
    // On SQLite nothing is locked.
    if (!DatabaseTarget::isPostgres(db)) return;
    // Two-part key: the till's own range (0x5a56….) and the sequence, then the company or table.
    Sql::run(db, QStringLiteral("select pg_advisory_xact_lock(:psequence, :pkey)"),
             {{":psequence", 0x5a560000 + static_cast<int>(sequence)}, {":pkey", key}});
}

int Tdm_datenbank::NextReceiptLineId() {
    LockNumberSequence(NumberSequence::ReceiptLineId);
    QSqlQuery q = Sql::run(m_main, qry_Barverkaufspositionen_Neue_ID_Ermitteln);
    return nextFromMax(q, -1);
}

int Tdm_datenbank::NextReceiptNumber() {
    LockNumberSequence(NumberSequence::ReceiptNumber);
    QSqlQuery q = Sql::run(m_main, qry_naechste_belegnummer);
    return nextFromMax(q, -1);
}

int Tdm_datenbank::NextDailyClosingNumber(int company) {
    LockNumberSequence(NumberSequence::DailyClosingNumber, company);
    QSqlQuery q = Sql::run(m_main, qry_naechste_tagesabrechnung, {{":pfirma", company}});
    // With no row at all the first daily closing number is 1; the other sequences give -1.
    return nextFromMax(q, 1);
}

int Tdm_datenbank::NextCashBookId(int company) {
    LockNumberSequence(NumberSequence::CashBookId, company);
    QSqlQuery q = Sql::run(m_main, qry_Kassenbuch_Neue_ID_Ermitteln, {{":pfirma", company}});
    return nextFromMax(q, -1);
}

void Tdm_datenbank::setBusyTimeout(int milliseconds) {
    // Stored before the loop so a PostgreSQL session opened later by reopenMain takes the new
    // value even when no connection is open now.
    if (isPostgres()) m_lockTimeoutMs = milliseconds; // kept for a session opened again
    for (QSqlDatabase* db : {&m_main, &m_local}) {
        if (!db->isOpen()) continue;
        try {
            if (DatabaseTarget::isPostgres(*db))
                Sql::execute(*db, QStringLiteral("SET lock_timeout = %1").arg(milliseconds));
            else
                Sql::run(*db, QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds));
        } catch (const std::exception& e) {
            // A connection that refuses the setting keeps its old time-out; the failure is only
            // logged, and the other connection is still set.
            qCWarning(lcDb) << "busy time-out not set:" << e.what();
        }
    }
}

void Tdm_datenbank::WriteAuditLog(const QString& user, const QString& message, const QDateTime& time) {
    try {
        Sql::run(
            m_main, qry_protokoll,
            {{":pdatumzeit", time}, {":paufzeichnung", message.left(150)}, {":pbenutzer", user.left(50)}});
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "audit entry not written:" << e.what();
        if (m_auditFallback.isEmpty()) return;
        QFile f(m_auditFallback);
        if (!f.open(QIODevice::Append | QIODevice::Text)) return;
        // Tabs become spaces and line breaks collapse, so each entry stays one line of exactly
        // three tab-separated fields, as WritePendingAudit reads them.
        const auto oneLine = [](QString t) {
            return t.replace(QLatin1Char('\t'), QLatin1Char(' ')).simplified();
        };
        f.write((time.toString(Qt::ISODateWithMs) + QLatin1Char('\t') + oneLine(user.left(50)) +
                 QLatin1Char('\t') + oneLine(message.left(150)) + QLatin1Char('\n'))
                    .toUtf8());
    }
}

void Tdm_datenbank::WritePendingAudit(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    // Empty lines are dropped; lines without exactly three fields are skipped in the loop.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    f.close();
    try {
        // All entries go in one transaction: either every readable line is written or none, and
        // the file is removed only after the commit.
        Transaction tx(m_main);
        for (const QString& line : lines) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            if (parts.size() != 3) continue;
            // The mark stays readable however long the entry: the entry's own text is cut instead.
            const QString mark = QStringLiteral(" (nachgetragen)");
            // The mark is 15 characters, so the text is cut to 135 and the entry never exceeds
            // 150.
            const QString message = parts[2].left(150 - mark.size()) + mark;
            Sql::run(m_main, qry_protokoll,
                     {{":pdatumzeit", QDateTime::fromString(parts[0], Qt::ISODateWithMs)},
                      {":paufzeichnung", message.left(150)},
                      {":pbenutzer", parts[1].left(50)}});
        }
        tx.commit();
        QFile::remove(path);
    } catch (const std::exception& e) {
        // On failure the file stays as it was, for a later attempt.
        qCWarning(lcDb) << "pending audit entries not written:" << e.what();
    }
}

void Tdm_datenbank::audit(const QString& message) {
    // Every entry carries the current audit user and the till's clock time.
    WriteAuditLog(AppState::instance().AuditUser, message.left(150), Clock::instance().now());
}

void Tdm_datenbank::DeleteAuditOlderThan(const QDateTime& before) {
    Sql::run(m_main, qry_protokoll_loeschen, {{":pdatum", before}});
}

QSqlRecord Tdm_datenbank::tableColumns(const QSqlDatabase& db, const QString& table) {
    // PostgreSQL stores unquoted names in lower case; a missing table gives an empty record.
    return db.record(DatabaseTarget::isPostgres(db) ? table.toLower() : table);
}

QStringList Tdm_datenbank::UpgradeSchema() {
    static const std::pair<const char*, const char*> steps[] = {
        {"Signaturzertifikat",
         "ALTER TABLE BarverkaeufeGastro ADD Signaturzertifikat TEXT COLLATE NOCASE Default 'A'"},
        {"Zertifizierungsstellen",
         "ALTER TABLE BarverkaeufeGastro ADD Zertifizierungsstellen TEXT COLLATE NOCASE Default 'A'"},
        {"JWSSignatur", "ALTER TABLE BarverkaeufeGastro ADD JWSSignatur TEXT COLLATE NOCASE Default 'A'"},
        {"JWSString", "ALTER TABLE BarverkaeufeGastro ADD JWSString TEXT COLLATE NOCASE Default 'A'"},
        {"Umsatzzaehler", "ALTER TABLE BarverkaeufeGastro ADD Umsatzzaehler INTEGER"},
        // The article text of the line as booked; older lines read the article master instead.
        {"ArtikelName", "ALTER TABLE BarverkaeufeGastro ADD ArtikelName VARCHAR(50) COLLATE NOCASE"},
        // 1 on a receipt booked in training: signed and logged as such, outside every revenue total.
        {"Training", "ALTER TABLE BarverkaeufeGastro ADD Training INTEGER Default 0"},
    };
    // Only columns added to BarverkaeufeGastro are returned; the archive table is brought up to
    // date silently.
    QStringList added;
    // The archive table gets the same columns, so archived receipts keep their fiscal values.
    for (const QString& table :
         {QStringLiteral("BarverkaeufeGastro"), QStringLiteral("BarverkaeufeGastroVerschieben")}) {
        const QSqlRecord columns = tableColumns(table);
        // A table that does not exist is skipped, not created.
        if (columns.isEmpty()) continue;
        for (const auto& [column, ddl] : steps) {
            if (columns.indexOf(QLatin1String(column)) >= 0) continue; // matched without regard to case
            // The statements name BarverkaeufeGastro; the trailing space keeps the replacement to
            // that exact name before the target table is put in.
            const QString sql =
                QString::fromLatin1(ddl).replace(QStringLiteral("TABLE BarverkaeufeGastro "),
                                                 QStringLiteral("TABLE ") + table + QLatin1Char(' '));
            if (isPostgres()) {
                // PostgreSQL takes the converted statement unprepared, as it prepares no ALTER;
                // SQLite runs it prepared.
                Sql::execute(m_main, Schema::toPostgres(sql));
            } else {
                QSqlQuery qry_feldhinzufuegen = Sql::prepare(m_main, sql);
                Sql::exec(qry_feldhinzufuegen);
            }
            if (table == QLatin1String("BarverkaeufeGastro")) added << QString::fromLatin1(column);
        }
    }
    // The TSE's record of a deposit or withdrawal (German mode) is kept on its cash-book row, in the
    // archive table too.
    for (const QString& table : {QStringLiteral("Kassenbuch"), QStringLiteral("KassenbuchVerschieben")}) {
        const QSqlRecord columns = tableColumns(table);
        if (columns.isEmpty() || columns.indexOf(QLatin1String("TSEDaten")) >= 0) continue;
        const QString sql = QStringLiteral("ALTER TABLE %1 ADD TSEDaten TEXT").arg(table);
        if (isPostgres()) {
            Sql::execute(m_main, Schema::toPostgres(sql));
        } else {
            QSqlQuery add = Sql::prepare(m_main, sql);
            Sql::exec(add);
        }
    }
    // Two tills never write the same receipt line, position or cash-book number: the database
    // refuses the second. A database of an older release that already holds such duplicates keeps
    // working without the guard.
    static const char* const uniqueIndexes[] = {
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_bvg_id ON BarverkaeufeGastro (ID_Barverkaufspositionen)",
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_bvg_beleg_position ON BarverkaeufeGastro (Barverkauf_nr, "
        "Position_X)",
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_gp_position ON GastroPositionen (Tischnummer, Position_X)",
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_kb_id ON Kassenbuch (Firma, ID_Kassenbuch)",
    };
    for (const char* ddl : uniqueIndexes) {
        try {
            // A database that already holds duplicates refuses the index; only EDatabaseError is
            // caught, so the failure is logged and the remaining indexes are still tried.
            Sql::execute(m_main, QString::fromLatin1(ddl));
        } catch (const EDatabaseError& e) {
            qCWarning(lcDb).noquote() << "unique index not created:" << e.message();
        }
    }
    return added;
}
