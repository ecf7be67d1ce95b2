#pragma once
#include <QString>

// The four VAT rates of the settings page (slots A to D, in percent).
struct VatRates {
    bool valid = false;
    double A = 0, B = 0, C = 0, D = 0;
};

// Reads ed_mwst_a … ed_mwst_d of the main window's settings. An empty field reads 0; a decimal comma
// and a decimal point are both accepted whatever the system locale. A text that is not a number
// throws EConvertError naming the field ("MwSt C (ed_mwst_c.Text): 'abc' is not …").
VatRates ReadVatRates();

// Whether a VAT field may hold text: empty (read as 0) or a finite decimal number with "," or ".".
bool IsVatRateText(const QString& text);
