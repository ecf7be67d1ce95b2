/*
 * Checks and stores PINs as salted PBKDF2-HMAC-SHA256 hashes in the main window's settings.
 * HashPin writes a "$"-separated string holding the iteration count, the hex salt and the hex key.
 * VerifyPinHash splits it, derives again with the same parameters, and compares with
 * CRYPTO_memcmp. CheckPin runs that against both stored hashes; AskOwnerPin puts a prompter
 * question in front of it.
 */
#include "Login.h"
#include "MainWindowSettings.h"
#include "Prompter.h"
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {
const QString kConfiguredKey = QStringLiteral("ed_login.Hash");
const QString kMasterKey = QStringLiteral("master_pin.Hash");
constexpr int kHashBytes = 32;

QByteArray derive(const QByteArray& pin, const QByteArray& salt, int iterations) {
    // A failure reported by OpenSSL gives an empty array, which callers see as a length other than
    // kHashBytes.
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pin.constData(), int(pin.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}
} // namespace

QString HashPin(const QString& pin, const QByteArray& salt, int iterations) {
    QByteArray s = salt;
    if (s.isEmpty()) {
        // With no salt given, a fresh 16-byte random salt is drawn, so two hashes of the same PIN
        // differ.
        s.resize(16);
        RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), int(s.size()));
    }
    const QByteArray dk = derive(pin.toUtf8(), s, iterations);
    // Layout "pbkdf2-sha256$100000$<32 hex digits of salt>$<64 hex digits of key>".
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(s.toHex()), QString::fromLatin1(dk.toHex()));
}

bool VerifyPinHash(const QString& pin, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Still derive something for a malformed value, so the timing does not give it away.
    bool wellFormed = parts.size() == 4 && parts[0] == QLatin1String("pbkdf2-sha256");
    bool okIter = false;
    int iterations = wellFormed ? parts[1].toInt(&okIter) : 0;
    // A count that does not parse, or lies outside 1–10,000,000, marks the value malformed; the
    // derivation still runs, with 100000 iterations.
    if (!okIter || iterations < 1 || iterations > 10000000) {
        wellFormed = false;
        iterations = 100000;
    }
    // A malformed value gets a fixed one-byte salt just so derive has input.
    const QByteArray salt = wellFormed ? QByteArray::fromHex(parts[2].toLatin1()) : QByteArray("-");
    QByteArray expected = wellFormed ? QByteArray::fromHex(parts[3].toLatin1()) : QByteArray();
    // The stored key must decode to exactly 32 bytes; otherwise zero bytes are compared, and
    // wellFormed stays false, so there is no match.
    if (expected.size() != kHashBytes) {
        wellFormed = false;
        expected = QByteArray(kHashBytes, '\0');
    }
    const QByteArray dk = derive(pin.toUtf8(), salt, iterations);
    if (dk.size() != kHashBytes) return false;
    const bool same = CRYPTO_memcmp(dk.constData(), expected.constData(), kHashBytes) == 0;
    return wellFormed && same;
}

bool CheckPin(const QString& entered) {
    const WindowSettings& s = mainWindowSettings();
    // Both checks run every time; combined without short-circuit.
    const bool configured = VerifyPinHash(entered, s.text(kConfiguredKey));
    const bool master = VerifyPinHash(entered, s.text(kMasterKey));
    // A bitwise | evaluates both results; the empty-entry test comes only after both derivations.
    const bool any = configured | master;
    return any && !entered.isEmpty();
}

bool AskOwnerPin() {
    bool ok = false;
    const QString pin =
        Prompter::instance().inputSecret(QStringLiteral("PIN"), QStringLiteral("Input your PIN"), &ok);
    if (!ok) return false;
    if (CheckPin(pin)) return true;
    Prompter::instance().message(QStringLiteral("Wrong PIN!"));
    return false;
}

bool SetConfiguredPin(const QString& pin) {
    if (pin.isEmpty()) return false;
    // Default arguments give a random salt and 100000 iterations.
    mainWindowSettings().setValue(kConfiguredKey, HashPin(pin));
    return true;
}

bool SetMasterPin(const QString& pin) {
    if (pin.isEmpty()) return false;
    mainWindowSettings().setValue(kMasterKey, HashPin(pin));
    return true;
}
