#pragma once
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// One table, one till at a time. While a till has a table's sale window open it holds a claim on the
// table (GastroObjekte.Geblockt = the till, GeblocktSeit = when the claim was last renewed); another
// till sharing the database is refused that table and shows it as in use. A claim that was not
// renewed for ExpirySeconds (the till crashed or lost its network) may be taken over; the same till
// (same computer and program folder) takes its own claim back at once, for instance after a restart.
//
// Taking a claim is one conditional UPDATE, atomic on every engine: two tills asking at the same
// moment cannot both get it.
class TableClaims {
public:
    static constexpr int ExpirySeconds = 90;
    static constexpr int RenewMilliseconds = 30000;
    static const QString MsgHeldElsewhere; // %1 = table number

    // till: who claims; 0 means this running till (see identity()).
    explicit TableClaims(QSqlDatabase db, int till = 0);

    // Nonzero, the same for every start of the till in one program folder on one computer.
    static int identity();

    // True when this till holds the table now (also when it has no floor-plan object to claim).
    bool claim(int table);
    // Keeps the claim alive while the table is open.
    void renew(int table);
    // Gives the table back (only a claim of this till).
    void release(int table);
    // The tables another till holds by a live claim.
    QSet<int> heldElsewhere();

private:
    bool hasColumn() const;
    void ensureColumn();
    qint64 now() const;

    QSqlDatabase m_db;
    int m_till;
};
