/*
 * Runs the Austrian card checks at start-up and the key handling around new cards and registers,
 * all through the signing tool's exit codes and exchange files. RunRksvCardChecks resets the card
 * state, runs the software check and then the card check, then reads the card data into
 * RksvCardState. Each failure goes through one lambda that shows, audits and returns Failed.
 * Card-data reads share readCard, which turns the tool's exit codes into ETestException.
 * RksvRenewKeyForNewRegister searches the stored start receipts for a turnover counter of another
 * Kassen-ID that the current AES key reproduces, and only then fetches a new key.
 */
#include "RksvCardChecks.h"
#include "Errors.h"
#include "Prompter.h"
#include "RksvMessages.h"
#include "RksvZeroReceipts.h"
#include "SigningTool.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Tdm_rksv.h"
#include <QRegularExpression>

namespace {
// A failed check: shown with its message, written to the audit log with its own text.
struct CheckFailure {
    // The message shown to the user.
    QString message;
    // The audit text; when empty, the message is audited instead.
    QString audit;
};

// Maps the exit code of --check_software: 0 passes, 2 to 5 have fixed texts, and any other code is
// shown with its number.
std::optional<CheckFailure> softwareFailure(int code) {
    switch (code) {
    case 0:
        return std::nullopt;
    case 2:
        return CheckFailure{
            QStringLiteral("Registry Einträge des a.sign Client fehlen. Fehlerhafte Installation?"), {}};
    case 3:
        return CheckFailure{QStringLiteral("a.sign Client Version nicht ausreichend, bitte aktualisieren!"),
                            {}};
    case 4:
        return CheckFailure{
            QStringLiteral("a.sign Client kann nicht geladen werden. Fehlerhafte Installation?"), {}};
    case 5:
        // Only code 5 has an audit text of its own, which differs from the message by the blank
        // before "!".
        return CheckFailure{QStringLiteral("Allgemeiner Fehler a.sign Client Check !"),
                            QStringLiteral("Allgemeiner Fehler a.sign Client Check!")};
    default:
        return CheckFailure{QStringLiteral("a.sign Client Check Fehlerkode: ") + QString::number(code), {}};
    }
}

std::optional<CheckFailure> cardFailure(int code) {
    // The advice to inform the tax office goes only into the message; the audit texts of codes 1
    // and 2 leave it out.
    const QString tail = QStringLiteral("\rFalls Sie dennoch die Kasse weiterverwenden\rteilen Sie den "
                                        "Ausfall der Karte unbedingt dem Finanzamt mit!");
    switch (code) {
    case 0:
        return std::nullopt;
    case 1:
        return CheckFailure{QStringLiteral("Keine aktivierte Karte gefunden!") + tail,
                            QStringLiteral("Keine aktivierte Karte gefunden!")};
    case 2:
        return CheckFailure{QStringLiteral("Keine Karte gefunden!") + tail,
                            QStringLiteral("Keine Karte gefunden!")};
    default:
        return CheckFailure{QStringLiteral("a.sign Karten Check Fehlerkode: ") + QString::number(code), {}};
    }
}

// One card-data call: the exchange file's result, or an error with the texts of the card-data calls.
SigningTool::Result readCard(const SigningTool& tool, const char* option, const char* fileName) {
    // Exit codes 1 and 2 have their own texts, any other non-zero code is thrown with its number,
    // and after a 0 the result must still carry text, checked with the client failure text.
    const auto r = tool.runForFile({QLatin1String(option)}, QLatin1String(fileName));
    if (r.exitCode == 1) throw ETestException(RksvText::clientNotInitialised);
    if (r.exitCode == 2) throw ETestException(RksvText::clientFailure);
    if (r.exitCode != 0) throw ETestException(RksvText::clientFailureCode + QString::number(r.exitCode));
    SigningTool::requireText(r, RksvText::clientFailure);
    return r;
}

void fillWhenEmpty(QString& field, const SigningTool& tool, const char* option, const char* fileName) {
    // A field already filled, for example from the stored settings, is not read from the card
    // again.
    if (!field.trimmed().isEmpty()) return;
    field = SigningTool::requireFirstLine(readCard(tool, option, fileName), RksvText::clientFailure);
}

// Card data of steps 5 and 6; throws the first failure.
void readCardData(RksvCardState& card, const SigningTool& tool) {
    fillWhenEmpty(card.certSerial, tool, "--certserial", "ATrustSeriennummer.txt");
    fillWhenEmpty(card.certSerialHex, tool, "--certserialhex", "ATrustSeriennummerhex.txt");
    // The AES key is fetched only when empty, so a register's existing key survives restarts and a
    // new card.
    fillWhenEmpty(card.userKey, tool, "--aes_generate", "ATrustAes.txt");
    fillWhenEmpty(card.zda, tool, "--zdaid", "ATrustZDA.txt");

    card.authoritiesText = readCard(tool, "--issuer", "ATrustZertifizierungsstellen.txt").text;
    // Cleared before the read, so a thrown read leaves it empty instead of holding the "A" set at
    // the start of the checks.
    card.certificateText.clear();
    card.certificateText = readCard(tool, "--certificate", "ATrustCertificate.txt").text;
    card.validityText.clear();
    const auto validity = readCard(tool, "--gueltigkeit", "ATrustGueltigkeit.txt");
    // YYYY-MM-DD at the start of the file; shown as DD.MM.YYYY with the day as the label's tag.
    static const QRegularExpression date(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    // A text starting with year, month and day is shown as day, month and year joined by dots, and
    // the day becomes validityDay as a number.
    const auto m = date.match(validity.text.trimmed());
    // A file that does not start with such a date is passed to SigningTool::invalidFile with the
    // client failure text.
    if (!m.hasMatch()) SigningTool::invalidFile(validity, RksvText::clientFailure);
    card.validityText = validity.text;
    card.validityShown = m.captured(3) + QLatin1Char('.') + m.captured(2) + QLatin1Char('.') + m.captured(1);
    card.validityDay = m.captured(3).toInt();
}
} // namespace

RksvStartResult RunRksvCardChecks(bool rksvOn, RksvCardState& card, const SigningTool& tool,
                                  RksvStartupHost& host, Tdm_datenbank& dm) {
    // Resets the reader to "waiting" and shows it before the mode check, so even with the mode off
    // the card page shows a non-ready reader.
    card.readerState = 0;
    card.readerCaption = RksvText::readerWaiting;
    // The certificate and issuer texts are set to the placeholder "A" until they are read.
    card.certificateText = QStringLiteral("A");
    card.authoritiesText = QStringLiteral("A");
    host.showCardState(card);
    if (!rksvOn) return RksvStartResult::Off;

    host.showReadingNotice(true);
    // Every failure path shows the message, audits at most 150 characters and shows the card state
    // as it stands, with the reader still not ready.
    const auto fail = [&](const CheckFailure& f) {
        Prompter::instance().message(f.message);
        dm.audit((f.audit.isEmpty() ? f.message : f.audit).left(150));
        host.showCardState(card);
        return RksvStartResult::Failed;
    };
    // The card check runs only after the software check passes; the first failure ends the checks.
    if (const auto f = softwareFailure(tool.run({QStringLiteral("--check_software")}))) return fail(*f);
    if (const auto f = cardFailure(tool.run({QStringLiteral("--check_card")}))) return fail(*f);

    try {
        readCardData(card, tool);
    } catch (const PosError& e) {
        // A card-data read that throws is shown and audited with the exception's message.
        return fail({e.message(), {}});
    }
    card.readerState = 1;
    card.readerCaption = RksvText::readerReady;
    host.showCardState(card);
    // Settings are saved only after every check has passed, so fields filled from the card persist
    // only from a fully checked card.
    host.saveCardSettings(card);
    // The reading notice is hidden only here; on Failed it stays visible.
    host.showReadingNotice(false);
    return RksvStartResult::Ready;
}

void RksvNewCard(RksvCardState& card, Tdm_datenbank& dm) {
    card.zda.clear();
    card.certSerial.clear();
    card.certSerialHex.clear();
    Prompter::instance().message(RksvText::newCard);
    dm.audit(RksvText::newCardAudit);
}

bool RksvRenewKeyForNewRegister(RksvCardState& card, const SigningTool& tool, const QSqlDatabase& db) {
    const QString own = card.kassenId.trimmed();
    // Lists the stored receipts of the start-receipt article; each row gives the receipt's text
    // and, in the second column, the counter value used below.
    QSqlQuery q = Sql::run(db, Tdm_rksv::qry_belege_des_artikels,
                           {{":partikel", RksvZeroKindOf(RksvZeroKind::Start).artikel}});
    bool keyInUse = false;
    while (!keyInUse && q.next()) {
        // _R1-ZDA_Kassen-ID_receipt number_…_turnover field_…: a counter encrypted with this key under
        // another Kassen-ID reads exactly as stored.
        const QStringList fields = q.value(0).toString().trimmed().split(QLatin1Char('_'));
        // Rows with fewer than 13 fields and the register's own start receipts are skipped.
        if (fields.size() < 13 || fields[2] == own) continue;
        try {
            // Recomputes the encrypted counter from the Kassen-ID in field 2 and the receipt
            // number in field 3 and compares it with field 10; a match means this key already
            // belongs to another register.
            keyInUse = Rksv::encryptTurnoverCounter(card.userKey, q.value(1).toLongLong(), fields[2],
                                                    fields[3]) == fields[10];
        } catch (const PosError&) {
            // When the key is not usable for encryption, no new key is fetched and false is
            // returned.
            return false; // no usable key: the signing reports it
        }
    }
    if (!keyInUse) return false;
    // The new key replaces the old one in the card state only; it uses the same tool call as the
    // first key read.
    card.userKey = SigningTool::requireFirstLine(readCard(tool, "--aes_generate", "ATrustAes.txt"),
                                                 RksvText::clientFailure);
    return true;
}
