#pragma once
#include <QByteArray>
#include <QString>

// The start-up PIN check. Neither PIN is stored in the clear: the configured PIN (ed_login.Hash) and
// the master PIN (master_pin.Hash) are salted PBKDF2-SHA256 hashes in the main window's settings.

// True when entered matches the configured PIN or the master PIN. Both are always checked and
// compared in constant time, so neither the answer nor its timing tells which one matched.
// An empty entry never passes.
bool CheckPin(const QString& entered);
// Asks for the owner's PIN through the prompter (caption "PIN", prompt "Input your PIN", what is
// typed not shown), whatever the login option says; true when CheckPin accepts it. A wrong or empty
// entry is told "Wrong PIN!"; a cancelled question is not. The gate of the owner's tools: the SQL
// console and the register's AES key.
bool AskOwnerPin();
// Stores a new configured PIN (fresh salt). An empty PIN is refused (returns false).
bool SetConfiguredPin(const QString& pin);
// Stores a new master PIN (fresh salt). An empty PIN is refused (returns false).
bool SetMasterPin(const QString& pin);

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"; a random salt when salt is empty.
QString HashPin(const QString& pin, const QByteArray& salt = QByteArray(), int iterations = 100000);
// Recomputes the hash of pin with the parameters of stored and compares in constant time.
// A malformed stored value never matches.
bool VerifyPinHash(const QString& pin, const QString& stored);
