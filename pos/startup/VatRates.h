#pragma once

// The four VAT rates of the settings page (slots A to D, in percent).
struct VatRates {
    bool valid = false;
    double A = 0, B = 0, C = 0, D = 0;
};

// Reads ed_mwst_a … ed_mwst_d of the main window's settings. An empty field reads 0; a decimal comma
// and a decimal point are both accepted whatever the system locale. A text that is not a number
// throws EConvertError.
VatRates ReadVatRates();
