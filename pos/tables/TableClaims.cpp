/*
 * Keeps per-table claims in GastroObjekte so that one till at a time works a table. claim takes or
 * re-takes a table with one conditional update; renew moves its time forward; release clears it;
 * heldElsewhere lists other tills' live claims. Every instance acts for one till number and
 * measures expiry from now() minus ExpirySeconds. Only claim adds the GeblocktSeit column; the
 * other calls do nothing while it is missing.
 */
#include "TableClaims.h"
#include "Clock.h"
#include "DatabaseTarget.h"
#include "ProgramFolder.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include <QCryptographicHash>
#include <QSqlRecord>
#include <QSysInfo>

const QString TableClaims::MsgHeldElsewhere = QStringLiteral(
    "Tisch %1 wird gerade an einer anderen Kasse bearbeitet!\rTable %1 is open on another till!");

TableClaims::TableClaims(QSqlDatabase db, int till)
    : m_db(std::move(db)), m_till(till != 0 ? till : identity()) {}

int TableClaims::identity() {
    // Computed once per process from the first four digest bytes, read big-endian with the top bit
    // cleared so the value fits a positive int. A result of 0 becomes 1, because 0 means "no
    // claim" in Geblockt and "this till" in the constructor.
    static const int id = [] {
        const QByteArray seed = QSysInfo::machineUniqueId() + '\n' + ProgramFolder::path().toUtf8();
        const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
        const quint32 n = (quint32(quint8(digest[0])) << 24 | quint32(quint8(digest[1])) << 16 |
                           quint32(quint8(digest[2])) << 8 | quint32(quint8(digest[3]))) &
                          0x7fffffffu;
        return n == 0 ? 1 : int(n);
    }();
    return id;
}

qint64 TableClaims::now() const {
    return Clock::instance().now().toSecsSinceEpoch();
}

bool TableClaims::hasColumn() const {
    return Tdm_datenbank::tableColumns(m_db, QStringLiteral("GastroObjekte"))
               .indexOf(QStringLiteral("GeblocktSeit")) >= 0;
}

void TableClaims::ensureColumn() {
    // Databases from before claims were kept get the column with the first claim.
    if (hasColumn()) return;
    const QString ddl = QStringLiteral("ALTER TABLE GastroObjekte ADD GeblocktSeit INTEGER");
    Sql::execute(m_db, DatabaseTarget::isPostgres(m_db) ? Schema::toPostgres(ddl) : ddl);
}

bool TableClaims::claim(int table) {
    ensureColumn();
    // With ExpirySeconds 90, a claim last renewed at 1000 can be taken by another till from now =
    // 1091 on, since 1000 < 1001. The owning till re-takes it at any time.
    QSqlQuery q = Sql::run(m_db,
                           QStringLiteral("update GastroObjekte set Geblockt = :ptill, GeblocktSeit = :pnow\n"
                                          "where Tischnummer = :ptisch and (coalesce(Geblockt, 0) = 0 or "
                                          "Geblockt = :ptill2 or coalesce(GeblocktSeit, 0) < :pabgelaufen)"),
                           {{":ptill", m_till},
                            {":pnow", now()},
                            {":ptisch", table},
                            {":ptill2", m_till},
                            {":pabgelaufen", now() - ExpirySeconds}});
    if (q.numRowsAffected() == 1) return true;
    // Nothing was updated: held elsewhere, or there is no object of that number to hold.
    return Sql::scalar(m_db, QStringLiteral("select count(*) from GastroObjekte where Tischnummer = :ptisch"),
                       {{":ptisch", table}})
               .toInt() == 0;
}

void TableClaims::renew(int table) {
    // Without the column no claim can exist yet, so there is nothing to renew or release.
    if (!hasColumn()) return;
    Sql::run(m_db,
             QStringLiteral("update GastroObjekte set GeblocktSeit = :pnow where Tischnummer = :ptisch and "
                            "Geblockt = :ptill"),
             {{":pnow", now()}, {":ptisch", table}, {":ptill", m_till}});
}

void TableClaims::release(int table) {
    if (!hasColumn()) return;
    Sql::run(
        m_db,
        QStringLiteral("update GastroObjekte set Geblockt = 0, GeblocktSeit = 0 where Tischnummer = :ptisch "
                       "and Geblockt = :ptill"),
        {{":ptisch", table}, {":ptill", m_till}});
}

QSet<int> TableClaims::heldElsewhere() {
    QSet<int> held;
    if (!hasColumn()) return held; // nobody has claimed anything yet
    // This is the exact reverse of claim's expiry test (>= where claim uses <). A table is listed
    // exactly while claim would refuse it.
    QSqlQuery q =
        Sql::run(m_db,
                 QStringLiteral("select Tischnummer from GastroObjekte where coalesce(Geblockt, 0) <> 0 "
                                "and Geblockt <> :ptill and coalesce(GeblocktSeit, 0) >= :pgueltig"),
                 {{":ptill", m_till}, {":pgueltig", now() - ExpirySeconds}});
    while (q.next())
        held.insert(q.value(0).toInt());
    return held;
}
