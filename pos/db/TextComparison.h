#pragma once
#include <QSqlDatabase>
#include <QString>

// Text in the till's databases compares without regard to case, umlauts included: "ab1" and "AB1"
// are one article number, "käsespätzle" finds "Käsespätzle". The schema declares its text columns
// COLLATE NOCASE and the statements stay plain SQL (=, LIKE, lower, upper); on SQLite, whose own
// NOCASE, LIKE, lower and upper fold only ASCII letters, this installs Unicode-aware ones on the
// connection. Every connection that reads or writes a till database is set up this way, so its
// indexes are built and searched by one rule. Throws EDatabaseError when the connection is no open
// SQLite connection.
void RegisterTextComparison(const QSqlDatabase& db);

namespace TextComparison {
// The rule itself: <0, 0 or >0 as a sorts before, equal to or after b when case is ignored.
int compare(const QString& a, const QString& b);
// SQL LIKE without regard to case: "%" any run of characters, "_" exactly one, escape (if not
// null) makes the next pattern character literal.
bool like(const QString& pattern, const QString& text, QChar escape = QChar());
} // namespace TextComparison
