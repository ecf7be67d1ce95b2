/*
 * Parses the four VAT fields of the main window's settings into a VatRates value, reading and
 * checking each field through readRate.
 */
#include "VatRates.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "MainWindowSettings.h"
#include <cmath>

namespace {
double readRate(const char* key) {
    const QString text = mainWindowSettings().text(QLatin1String(key)).trimmed();
    if (text.isEmpty()) return 0;
    bool ok = false;
    const double v = ParseDecimal(text, &ok);
    // A parse failure, or an infinite or NaN result, throws with the text quoted but without
    // naming the field.
    if (!ok || !std::isfinite(v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}
} // namespace

VatRates ReadVatRates() {
    VatRates r;
    r.A = readRate("ed_mwst_a.Text");
    r.B = readRate("ed_mwst_b.Text");
    r.C = readRate("ed_mwst_c.Text");
    r.D = readRate("ed_mwst_d.Text");
    r.valid = true;
    return r;
}
