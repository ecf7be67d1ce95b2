#pragma once
#include "Records.h"
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

class Tdm_datenbank;
struct RksvCardState;

// The zero-amount receipts RKSV asks for; the value is the choice of Tfrm_nullbelegwaehlen.
enum class RksvZeroKind { Start = 1, Month = 2, Year = 3, Closing = 4, Recommissioning = 5 };

struct RksvZeroKindInfo {
    RksvZeroKind kind;
    QString word;        // "Startbeleg": the dialog's button and the word of the questions and messages
    QString explanation; // shown beside the button
    QString artikel;     // the special article: Artikel, Name_AR, Suchbegriff
    QString name;
    QString suchbegriff;
};
// The five kinds in the dialog's order.
const std::array<RksvZeroKindInfo, 5>& RksvZeroKinds();
const RksvZeroKindInfo& RksvZeroKindOf(RksvZeroKind kind);

// The special article of a zero receipt, appended to the articles with the defaults of a new
// article when it is not there yet; found is false when it still cannot be read.
ArticleRecord RksvSpecialArticle(Tdm_datenbank& dm, RksvZeroKind kind);

// The register's chain ends with its closing receipt: the register is out of service, nothing more
// is booked or signed in its chain. previous: ReadPreviousReceiptSignature of the register.
bool RksvRegisterClosed(const PreviousReceiptSignature& previous);

// Switched on for the duration of one zero-receipt booking. Booking signs with receipt kind Start
// while startReceipt is on; the receipt print keeps the special copies (RksvSpecialReceiptCopies).
struct RksvZeroReceiptModes {
    bool startReceipt = false;
    bool yearReceipt = false;
};

// What "0 Belege" needs from the sale window.
class RksvZeroReceiptHost {
public:
    virtual ~RksvZeroReceiptHost() = default;
    // ed_kassenID enabled or locked (its enabled state is a stored setting).
    virtual void setKassenIdEnabled(bool enabled) = 0;
    virtual bool tableHasPositions() = 0;
    // The choice dialog Tfrm_nullbelegwaehlen; nothing for "Abbrechen".
    virtual std::optional<RksvZeroKind> chooseKind() = 0;
    // Appends the article as one position of the current table: the next position number, quantity
    // and quantity to settle 1, the article's name and unit, price, discount, purchase price and
    // line total 0.
    virtual void appendPosition(const ArticleRecord& article) = 0;
    // Books the table as the cash button does; false when the booking failed (it has reported why).
    virtual bool book() = 0;
};

// "0 Belege" (btn_nullbelege): the Kassen-ID checks and lock, the choice, the special article and
// the booking of one zero receipt on the current (empty) table. A register closed by its closing
// receipt takes none; the Kassen-ID is unlocked then (and after the closing receipt), so a new
// register can be started with a new Kassen-ID and its start receipt.
class RksvZeroReceipts {
public:
    RksvZeroReceipts(Tdm_datenbank& dm, RksvZeroReceiptHost& host) : m_dm(dm), m_host(host) {}
    // Returns true when a zero receipt was booked.
    bool run(const QString& kassenId);
    const RksvZeroReceiptModes& modes() const { return m_modes; }

    static QString confirmQuestion(RksvZeroKind kind); // "Wirklich einen Startbeleg erstellen?"
    static QString articleMissing(RksvZeroKind kind);  // "Artikel für Startbeleg nicht gefunden!"
    static QString doneMessage(RksvZeroKind kind);     // after the booking
    static const QString startExists;                  // "Es wurde bereits ein Startbeleg angelegt!"
    static const QString tableNotEmpty;                // "Nullbelege können nur auf leere Tische …"

private:
    Tdm_datenbank& m_dm;
    RksvZeroReceiptHost& m_host;
    RksvZeroReceiptModes m_modes;
};

// Receipt print of a zero receipt, after its QR picture was made: the start receipt leaves the
// tax adviser's package, the year receipt a copy of its QR picture. Failures are logged and
// otherwise ignored: the receipt itself is booked and printed.
void RksvSpecialReceiptCopies(const RksvZeroReceiptModes& modes, const RksvCardState& card,
                              const QDateTime& now);

// Sicherungen/Fuer_Steuerberater.txt (Kassen-ID, certificate serial, AES key) and
// Sicherungen/Fuer_Steuerberater.cab holding it with Startbeleg.bmp (a copy of qrcode.bmp). Both
// hold the register's AES key, so only the till's user may read them (0600). Throws on failure.
void WriteTaxAdviserPackage(const RksvCardState& card);
