#pragma once
#include "RksvChain.h"
#include <optional>

class SigningTool;
class Tdm_datenbank;

// The register's signature device across an outage. A receipt made by a failed device starts the
// outage when the one before it was signed: the audit log keeps its receipt number, time and cause.
// The first receipt the device signs again ends it, and the collective receipt (Sammelbeleg) RKSV
// asks for then follows at once: a zero receipt of the re-commissioning article, signed by the
// device and chained to that receipt, in the same transaction; the audit log keeps both numbers.
namespace RksvOutage {

// What the receipt just signed tells, and where its collective receipt goes.
struct SignedReceipt {
    RksvReceiptRef ref;
    RksvSignature signature;
    QDateTime bookingTime;
    int table = 0; // the collective receipt's table
};

// After a receipt was signed and stored. previous: the receipt it was chained to. Returns the
// collective receipt when one was booked. Throws when the collective receipt cannot be booked and
// signed by the device (the caller rolls the whole booking back).
std::optional<RksvSignature> follow(Tdm_datenbank& dm, const SigningTool& tool, const RksvCardState& card,
                                    const TVorherigerBeleg& previous, const SignedReceipt& receipt);

} // namespace RksvOutage
