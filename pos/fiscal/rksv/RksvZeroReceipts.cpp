/*
 * Books the zero-amount receipts and writes the files some of them leave. RksvZeroKinds holds one
 * fixed entry per kind, found by the enum value minus one, and RksvSpecialArticle makes sure each
 * kind's article exists. RksvZeroReceipts::run takes the user through the Kassen-ID checks, the
 * choice and the confirmation, appends the article through the host and books the table, with
 * ModeOn raising startReceipt or yearReceipt for just that booking. The receipt print reads those
 * modes through RksvSpecialReceiptCopies, which writes the tax adviser's package or copies the QR
 * picture.
 */
#include "RksvZeroReceipts.h"
#include "Clock.h"
#include "Errors.h"
#include "Logging.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "RksvChain.h"
#include "RksvFiles.h"
#include "RksvMessages.h"
#include "SigningTool.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Tdm_rksv.h"
#include <QFile>

namespace {
// Switches a mode on for one booking and off again, also when the booking throws.
class ModeOn {
public:
    // Clears the flag in the destructor, so an exception out of book() cannot leave a mode set for
    // later bookings; copying is deleted because a copy would clear the same flag again.
    explicit ModeOn(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ModeOn() { m_flag = false; }
    ModeOn(const ModeOn&) = delete;
    ModeOn& operator=(const ModeOn&) = delete;

private:
    bool& m_flag;
};

// Joins the program folder and "Sicherungen/" as they stand, adding no separator; used only in the
// texts shown to the user.
QString backupFolderText() {
    return ProgramFolder::path() + QStringLiteral("Sicherungen/");
}
} // namespace

const std::array<RksvZeroKindInfo, 5>& RksvZeroKinds() {
    // The order has to follow the enum values 1 to 5, because RksvZeroKindOf finds an entry by
    // value minus one.
    static const std::array<RksvZeroKindInfo, 5> kinds = {{
        {RksvZeroKind::Start, QStringLiteral("Startbeleg"),
         QStringLiteral(
             "bei der ersten Verwendung einer Karte oder wenn Karte eine zeit lang nicht benutzt wurde"),
         QStringLiteral("STARTBELEG"), QStringLiteral("für Kassenstart"), QStringLiteral("Startbeleg")},
        {RksvZeroKind::Month, QStringLiteral("Monatsbeleg"),
         QStringLiteral("am Ende des Monats um den Monatsumsatz festzuhalten"), QStringLiteral("MONATSBELEG"),
         QStringLiteral("für Monatsumsatz"), QStringLiteral("MONATSBELEG")},
        {RksvZeroKind::Year, QStringLiteral("Jahresbeleg"),
         QStringLiteral("am Ende des Jahres um den Umsatz des Jahres festzuhalten"),
         QStringLiteral("JAHRESBELEG"), QStringLiteral("für Jahresumsatz"), QStringLiteral("JAHRESBELEG")},
        {RksvZeroKind::Closing, QStringLiteral("Schlussbeleg"),
         QStringLiteral("wenn Kasse ausser Betrieb genommen wird"), QStringLiteral("SCHLUSSBELEG"),
         QStringLiteral("für Schlussumsatz"), QStringLiteral("SCHLUSSBELEG")},
        {RksvZeroKind::Recommissioning, QStringLiteral("Neubeleg"),
         QStringLiteral("nach der Wiederinbetriebnahme einer beschädigten Sicherheitseinrichtung"),
         QStringLiteral("NEUBELEG"), QStringLiteral("für Wiederinbetriebnahme"), QStringLiteral("NEUBELEG")},
    }};
    return kinds;
}

const RksvZeroKindInfo& RksvZeroKindOf(RksvZeroKind kind) {
    // For example, Closing (4) reads entry 3; a value outside 1 to 5 makes at() throw
    // std::out_of_range.
    return RksvZeroKinds().at(static_cast<int>(kind) - 1);
}

bool RksvRegisterClosed(const PreviousReceiptSignature& previous) {
    // The previous receipt counts only when it is chainable; its trimmed article is then compared
    // with the closing receipt's article.
    return Rksv::isChainable(previous) &&
           previous.Artikel.trimmed() == RksvZeroKindOf(RksvZeroKind::Closing).artikel;
}

const QString RksvZeroReceipts::startExists = QStringLiteral("Es wurde bereits ein Startbeleg angelegt!");
const QString RksvZeroReceipts::tableNotEmpty =
    QStringLiteral("Nullbelege können nur auf leere Tische erstellt werden!");

QString RksvZeroReceipts::confirmQuestion(RksvZeroKind kind) {
    return QStringLiteral("Wirklich einen ") + RksvZeroKindOf(kind).word + QStringLiteral(" erstellen?");
}

QString RksvZeroReceipts::articleMissing(RksvZeroKind kind) {
    return QStringLiteral("Artikel für ") + RksvZeroKindOf(kind).word + QStringLiteral(" nicht gefunden!");
}

QString RksvZeroReceipts::doneMessage(RksvZeroKind kind) {
    // Start and Year name the file that the receipt print leaves; every other kind gets its word
    // followed by " wurde erstellt.".
    switch (kind) {
    case RksvZeroKind::Start:
        return QStringLiteral("Startbeleg wurde erstellt!\r\rIm Ordner ") + backupFolderText() +
               QStringLiteral(
                   "\rfinden Sie die Datei Fuer_Steuerberater.cab\rDiese einfach dem Steuerberater "
                   "mailen.");
    case RksvZeroKind::Year:
        return QStringLiteral("Jahresbeleg wurde erstellt!\r\rIm Ordner ") + backupFolderText() +
               QStringLiteral("\rfinden Sie die Datei JahresbelegDatumUhrzeit.bmp");
    default:
        return RksvZeroKindOf(kind).word + QStringLiteral(" wurde erstellt.");
    }
}

ArticleRecord RksvSpecialArticle(Tdm_datenbank& dm, RksvZeroKind kind) {
    const RksvZeroKindInfo& info = RksvZeroKindOf(kind);
    ArticleRecord article = dm.ReadArticleRecord(info.artikel);
    // A missing article is inserted with a grey button colour and the current time and then read
    // again; the caller checks found.
    if (!article.found) {
        Sql::run(dm.db(), Tdm_rksv::qry_nullbelegartikel_anlegen,
                 {{":partikel", info.artikel},
                  {":pname", info.name},
                  {":psuchbegriff", info.suchbegriff},
                  {":pbuttonfarbe", 0xC0C0C0},
                  {":panlagedatum", Clock::instance().now()}});
        article = dm.ReadArticleRecord(info.artikel);
    }
    return article;
}

bool RksvZeroReceipts::run(const QString& kassenId) {
    Prompter& prompter = Prompter::instance();
    try {
        // A failing check throws PosError, and the field is unlocked so the user can correct the
        // Kassen-ID.
        Rksv::checkKassenId(kassenId);
    } catch (const PosError& e) {
        m_host.setKassenIdEnabled(true);
        prompter.message(e.message());
        return false;
    }
    // A register closed by its closing receipt takes no zero receipt; unlocking lets a new
    // Kassen-ID be entered for a new register.
    if (RksvRegisterClosed(m_dm.ReadPreviousReceiptSignature(kassenId))) {
        m_host.setKassenIdEnabled(true);
        prompter.message(RksvText::registerClosed);
        return false;
    }
    // From here on the Kassen-ID stays locked, also when a later step cancels.
    m_host.setKassenIdEnabled(false);
    if (m_host.tableHasPositions()) {
        prompter.message(tableNotEmpty);
        return false;
    }
    const std::optional<RksvZeroKind> kind = m_host.chooseKind();
    if (!kind) return false;
    if (!prompter.confirm(confirmQuestion(*kind))) return false;
    // Checked only after the confirmation: a start receipt is refused once the register's chain
    // already holds a chainable receipt.
    if (*kind == RksvZeroKind::Start && Rksv::isChainable(m_dm.ReadPreviousReceiptSignature(kassenId))) {
        prompter.message(startExists);
        return false;
    }
    const ArticleRecord article = RksvSpecialArticle(m_dm, *kind);
    if (!article.found) {
        prompter.message(articleMissing(*kind));
        return false;
    }
    // book() books what the table holds, so the article has to be on the table first.
    m_host.appendPosition(article);

    bool booked = false;
    if (*kind == RksvZeroKind::Start) {
        // The mode lasts only for this scope, so it is off again before the done message.
        ModeOn on(m_modes.startReceipt);
        booked = m_host.book();
    } else if (*kind == RksvZeroKind::Year) {
        ModeOn on(m_modes.yearReceipt);
        booked = m_host.book();
    } else {
        booked = m_host.book();
    }
    // A failed booking has shown its error; the receipt was not made.
    if (!booked) return false;
    if (*kind == RksvZeroKind::Closing) m_host.setKassenIdEnabled(true); // for the next register
    prompter.message(doneMessage(*kind));
    return true;
}

void RksvSpecialReceiptCopies(const RksvZeroReceiptModes& modes, const RksvCardState& card,
                              const QDateTime& now) {
    try {
        // When the start package throws, the rest is skipped and the one warning below logs it.
        if (modes.startReceipt) WriteTaxAdviserPackage(card);
        if (modes.yearReceipt) {
            // Named after the current time to the minute: day, month, four-digit year, hour and
            // minute with no separators.
            const QString copy = SigningTool::exchangeFile(QStringLiteral("Jahresbeleg") +
                                                           now.toString(QStringLiteral("ddMMyyyyhhmm")) +
                                                           QStringLiteral(".bmp"));
            // QFile::copy does not overwrite, so a copy made earlier in the same minute is removed
            // first.
            QFile::remove(copy);
            if (!QFile::copy(SigningTool::exchangeFile(QStringLiteral("qrcode.bmp")), copy))
                qCWarning(lcFiscal) << "year receipt: QR picture not copied to" << copy;
        }
    } catch (const std::exception& e) {
        qCWarning(lcFiscal) << "special receipt files:" << e.what();
    }
}

void WriteTaxAdviserPackage(const RksvCardState& card) {
    const QString qr = SigningTool::exchangeFile(QStringLiteral("qrcode.bmp"));
    const QString startQr = SigningTool::exchangeFile(QStringLiteral("Startbeleg.bmp"));
    const QString text = SigningTool::exchangeFile(QStringLiteral("Fuer_Steuerberater.txt"));
    const QString cab = SigningTool::exchangeFile(QStringLiteral("Fuer_Steuerberater.cab"));
    // Removed first for the same reason: QFile::copy fails when the target exists.
    QFile::remove(startQr);
    if (!QFile::copy(qr, startQr)) throw PosError(QStringLiteral("QR-Code nicht kopiert: ") + qr);
    // Each value is trimmed, and every line ends with CR LF.
    const QString lines = QStringLiteral("Kassen ID: ") + card.kassenId.trimmed() + QStringLiteral("\r\n") +
                          QStringLiteral("Seriennummer: ") + card.certSerial.trimmed() +
                          QStringLiteral("\r\n") + QStringLiteral("AES: ") + card.userKey.trimmed() +
                          QStringLiteral("\r\n");
    RksvFiles::writeFile(text, RksvFiles::toWindows1252(lines), RksvFiles::kPrivate);
    // The cabinet reads the two files just written, so they have to exist first; the entries take
    // bare file names, without the folder.
    RksvFiles::writeCabinet(
        cab, {{QStringLiteral("Startbeleg.bmp"), startQr}, {QStringLiteral("Fuer_Steuerberater.txt"), text}},
        RksvFiles::kPrivate);
}
