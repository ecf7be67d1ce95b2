#pragma once
#include "SalePage.h"

// The page "Tagesabrechnungen": today's receipts, cancellation, reprint, payment-type change and the
// daily closing. Its lists and the closing join here.
class TagesabrechnungPage : public SalePage {
    Q_OBJECT
public:
    explicit TagesabrechnungPage(QWidget* parent = nullptr)
        : SalePage(QStringLiteral("ts_tagesabrechnung"), QStringLiteral("Tagesabrechnungen"), parent) {}
    // The opening balance of the closing starts every visit at 0.
    void visitShown() override;
};
