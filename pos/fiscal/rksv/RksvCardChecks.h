#pragma once
#include "RksvChain.h"

class SigningTool;
class Tdm_datenbank;

// What the card checks at start-up need from the windows: the main window's notice and the sale
// window's card page. The card's state itself lives in RksvCardState; the host only shows it.
class RksvStartupHost {
public:
    virtual ~RksvStartupHost() = default;
    // The main window's notice lbl_rksv ("RKSV Daten werden von der Karte gelesen. …").
    virtual void showReadingNotice(bool visible) = 0;
    // The card's state changed (reader label, fields, certificate texts, validity): show it.
    virtual void showCardState(const RksvCardState& card) = 0;
    // Saves the sale window's stored settings, so the card fields filled from the card persist.
    virtual void saveCardSettings(const RksvCardState& card) = 0;
};

enum class RksvStartResult {
    Off,    // Austrian mode is off: nothing was checked
    Ready,  // card ready: bookings are signed
    Failed, // a check failed and was reported: receipts are made as by a failed signature device
            // until a restart with a working card
};

// The card checks at start-up, after "KASSENSTART": the tool's software and card checks, the card
// fields still empty, the certificate texts and the validity. Every failure is shown, written to
// the audit log (cut to 150 characters) and ends the checks; the card then stays not ready and the
// notice stays visible. The caller skips the remaining fiscal start steps on Failed.
RksvStartResult RunRksvCardChecks(bool rksvOn, RksvCardState& card, const SigningTool& tool,
                                  RksvStartupHost& host, Tdm_datenbank& dm);

// "neue Karte": empties the ZDA and both serial numbers, tells the user to restart and register the
// new card, and writes the audit entry. The next start fills the fields again from the new card. The
// AES key stays: it is the register's, not the card's, and every turnover counter of the register's
// chain is encrypted with it; a new card only signs (a new certificate group in the DEP).
void RksvNewCard(RksvCardState& card, Tdm_datenbank& dm);

// Before the start receipt of a register: when the AES key of the card state already encrypted the
// counter of another register's start receipt (the till goes on with a new Kassen-ID after its
// closing receipt), the new register takes a new key from the tool (--aes_generate) into the card
// state and true is returned. A register with a key of its own keeps it. Tool failures throw with
// the texts of the card-data calls.
bool RksvRenewKeyForNewRegister(RksvCardState& card, const SigningTool& tool, const QSqlDatabase& db);
