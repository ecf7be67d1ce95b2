/*
 * Books the collective receipt after a signature-device outage and logs where the outage starts
 * and ends. follow looks at the receipt just signed and at the receipt it was chained to; whether
 * that previous JWS marks a failed device decides whether an outage was running.
 * bookCollectiveReceipt inserts one zero-priced row of the re-commissioning article and signs it
 * chained to the receipt just signed, taking the link from that receipt's signature in memory
 * rather than reading it back.
 */
#include "RksvOutage.h"
#include "AppState.h"
#include "Clock.h"
#include "Errors.h"
#include "MainWindowSettings.h"
#include "ReceiptBooking.h"
#include "RksvMessages.h"
#include "RksvZeroReceipts.h"
#include "Tdm_barverkaeufe_g.h"
#include "Tdm_datenbank.h"
#include "VatRates.h"

namespace {
QString numberText(const RksvReceiptRef& ref) {
    return Rksv::receiptNumberText(ref.periode, ref.barverkaufNr);
}

// One row of the re-commissioning article at price 0, numbered after the receipt, chained to it.
RksvSignature bookCollectiveReceipt(Tdm_datenbank& dm, const SigningTool& tool, const RksvCardState& card,
                                    const RksvOutage::SignedReceipt& after, RksvReceiptRef& ref) {
    // RksvSpecialArticle already creates a missing article, so found being false means even that
    // failed.
    const ArticleRecord article = RksvSpecialArticle(dm, RksvZeroKind::Recommissioning);
    if (!article.found) throw ETestException(RksvZeroReceipts::articleMissing(RksvZeroKind::Recommissioning));
    const int number = dm.NextReceiptNumber();
    // NextReceiptNumber gives -1 when no receipt number could be taken.
    if (number == -1) throw ETestException(ReceiptBooking::kNoReceiptNumber);
    const QDateTime time = Clock::instance().now();
    const VatRates rates = ReadVatRates();
    const std::array<double, 4> rate{rates.A, rates.B, rates.C, rates.D};

    ReceiptRowValues row;
    row.ID_Barverkaufspositionen = dm.NextReceiptLineId();
    row.Firma = after.ref.firma;
    row.Periode_bv = after.ref.periode;
    row.Barverkauf_nr = number;
    row.Position_X = 1;
    row.Erfassung = time;
    row.Kassa = SaleWindowTillNumber();
    row.KassenID = card.kassenId.trimmed();
    row.Tischnummer = after.table;
    row.Angestellte = AppState::instance().AuditUser;
    row.Artikel = article.Artikel;
    row.ArtikelName = article.Name_AR;
    row.Menge = 1;
    // Tax codes 1 to 4 pick rates A to D, e.g. MWST 2 takes rates.B; any other code books 0 %.
    row.MwStProzent = article.MWST >= 1 && article.MWST <= 4 ? rate[article.MWST - 1] : 0;
    row.Benutzerdatum = time;
    Tdm_barverkaeufe_g(dm.db()).insertReceiptRow(row);

    // Filled in before signing so that follow can name the collective receipt in the audit entry.
    ref = {after.ref.firma, after.ref.periode, number};
    // The receipt just signed is the one this receipt chains to, so its JWS, signed code and
    // turnover counter become the previous receipt.
    TVorherigerBeleg previous;
    previous.found = true;
    previous.JWSSignatur = after.signature.jws;
    previous.JWSString = after.signature.code;
    previous.Umsatzzaehler = after.signature.counter;
    return Rksv::signAndStoreReceipt(dm.db(), tool, card, previous, ref, RksvReceiptKind::Normal, time,
                                     RksvReceiptAmounts{}, true);
}
} // namespace

namespace RksvOutage {

std::optional<RksvSignature> follow(Tdm_datenbank& dm, const SigningTool& tool, const RksvCardState& card,
                                    const TVorherigerBeleg& previous, const SignedReceipt& receipt) {
    // True when the receipt before this one carries the failed-device JWS.
    const bool wasOut = previous.found && Rksv::isFailedDeviceJws(previous.JWSSignatur);
    if (receipt.signature.deviceFailed) {
        // Only the first failed receipt after a signed one is logged, so a run of failed receipts
        // leaves one entry; the text is cut to 150 characters.
        if (!wasOut)
            dm.audit(
                RksvText::outageBegins.arg(numberText(receipt.ref), receipt.signature.failure).left(150));
        return std::nullopt;
    }
    // Both signed: no outage, no collective receipt.
    if (!wasOut) return std::nullopt;
    RksvReceiptRef collective;
    const RksvSignature s = bookCollectiveReceipt(dm, tool, card, receipt, collective);
    dm.audit(RksvText::outageEnds.arg(numberText(receipt.ref), numberText(collective)).left(150));
    return s;
}

} // namespace RksvOutage
