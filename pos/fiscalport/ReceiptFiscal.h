#pragma once
#include <QImage>
#include <QString>

// Identifies one receipt: company, number range period and receipt number.
struct ReceiptKey {
    int firma = 1;
    int periode = 0;
    int nummer = 0;
};

// The fiscal modes as the receipt needs them.
struct FiscalPrintModes {
    bool rksv = false;          // Austrian signing on
    bool rksvCardReady = false; // the signature card answered at start
    bool kassenSichV = false;   // German TSE mode on
};

// What the fiscal step contributes to a printed receipt: the modes, the QR picture of a signed
// receipt and the TSE serial number. The fiscal subsystem installs its own; the default has both
// modes off, so receipts print without QR code and TSE block.
class ReceiptFiscalProvider {
public:
    virtual ~ReceiptFiscalProvider() = default;
    virtual FiscalPrintModes modes() const { return {}; }
    // The QR picture for the signed code of a receipt (its JWSSignatur). Asked only when a mode is on
    // and the receipt is signed. An error thrown here stops the printout (a booking rolls back).
    virtual QImage qrPicture(const ReceiptKey& receipt, const QString& signedCode) {
        Q_UNUSED(receipt);
        Q_UNUSED(signedCode);
        return {};
    }
    // The receipt's signed code was made by a failed signature device: it prints the notice
    // "Sicherheitseinrichtung ausgefallen" whatever the device's state is now.
    virtual bool signatureDeviceFailed(const QString& signedCode) const {
        Q_UNUSED(signedCode);
        return false;
    }
    // The TSE's serial number for the TSE block of the receipt.
    virtual QString tseSerialNumber() const { return {}; }

    static ReceiptFiscalProvider& instance();
    // Installs a provider (not owned); nullptr restores the default.
    static void setInstance(ReceiptFiscalProvider* provider);
};
