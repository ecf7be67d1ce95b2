#include "VatRates.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "MainWindowSettings.h"
#include <cmath>

namespace {
// The field's text. A hand-written settings file may hold 2,5 without quotes, which the INI format
// reads as a list of two items; joined again it is the number that was meant.
QString rateText(const char* key) {
    const WindowSettings& s = mainWindowSettings();
    const QVariant raw = WindowSettings::store().value(s.group() + QLatin1Char('/') + QLatin1String(key));
    if (raw.typeId() == QMetaType::QStringList) return raw.toStringList().join(QLatin1Char(','));
    return s.text(QLatin1String(key));
}

double readRate(const char* key) {
    const QString text = rateText(key).trimmed();
    if (text.isEmpty()) return 0;
    bool ok = false;
    const double v = ParseDecimal(text, &ok);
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
