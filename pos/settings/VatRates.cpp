/*
 * Turns the four VAT text fields of the main window's settings into numbers. Each field is
 * validated with IsVatRateText before it is parsed, so a bad field throws instead of reading as
 * zero.
 */
#include "VatRates.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "MainWindowSettings.h"
#include <cmath>

namespace {
double readRate(char slot) {
    const QString key = QStringLiteral("ed_mwst_%1.Text").arg(QLatin1Char(slot));
    const QString text = mainWindowSettings().text(key).trimmed();
    // Checking first lets the error name the upper-case slot and the key, e.g. slot 'c' gives
    // "MwSt C (ed_mwst_c.Text)".
    if (!IsVatRateText(text))
        throw EConvertError(QStringLiteral("MwSt %1 (%2): '%3' is not a valid floating point value")
                                .arg(QChar::fromLatin1(slot).toUpper(), key, text));
    return text.isEmpty() ? 0 : ParseDecimal(text, nullptr);
}
} // namespace

bool IsVatRateText(const QString& text) {
    if (text.trimmed().isEmpty()) return true;
    bool ok = false;
    const double v = ParseDecimal(text, &ok);
    return ok && std::isfinite(v);
}

VatRates ReadVatRates() {
    VatRates r;
    r.A = readRate('a');
    r.B = readRate('b');
    r.C = readRate('c');
    r.D = readRate('d');
    r.valid = true;
    return r;
}
