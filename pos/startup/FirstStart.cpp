/*
 * Writes country-dependent first-start defaults into the main window's settings, then signals
 * settingsChanged. defaultsFor maps the chosen index to a currency, two farewell lines and four
 * rates. An empty optional leaves that stored setting untouched.
 */
#include "Languages.h"
#include "MainWindowSettings.h"
#include <optional>

namespace {
struct CountryDefaults {
    QString currency;
    std::optional<QString> farewell1, farewell2;
    std::optional<double> a, b, c, d;
};

CountryDefaults defaultsFor(int index) {
    const QString euro = QStringLiteral("€");
    const QString danke = QStringLiteral("Danke für ihren Besuch");
    const QString wiedersehen = QStringLiteral("Auf Wiedersehen");
    switch (index) {
    case 0:
        // Values follow the struct's field order: currency, farewell 1 and 2, then rates A to D.
        return {euro, danke, wiedersehen, 19, 7, 10.7, 0};
    case 1:
        return {euro, danke, wiedersehen, 20, 10, 13, 0};
    case 2:
        return {euro, danke, wiedersehen, 7.7, 3.7, 2.5, 0};
    case 4:
        return {euro, QStringLiteral("Gracias por su visita"), QStringLiteral("Despedida"), {}, {}, {}, {}};
    case 5:
        return {euro, QStringLiteral("Grazie per aver visitato"), QStringLiteral("Addio"), {}, {}, {}, {}};
    case 6:
        return {euro, QStringLiteral("Merci de votre visite"), QStringLiteral("Au revoir"), {}, {}, {}, {}};
    // Index 3 and every unlisted index land here: only the currency becomes USD, while lines and
    // rates keep their stored values.
    default:
        return {QStringLiteral("USD"), {}, {}, {}, {}, {}, {}};
    }
}
} // namespace

QString FormatRate(double rate) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(rate, 'f', 2);
    const QString point = locale.decimalPoint();
    // Zeros are stripped only after a separator, e.g. 19 gives "19.00", then "19.", then "19", and
    // 10.7 gives "10.70", then "10.7" (with "." as the separator).
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

void ApplyFirstStartDefaults(int index) {
    WindowSettings& s = mainWindowSettings();
    const CountryDefaults d = defaultsFor(index);
    s.setValue(QStringLiteral("ed_waehrung.Text"), d.currency);
    if (d.farewell1) s.setValue(QStringLiteral("ed_floskel1.Text"), *d.farewell1);
    if (d.farewell2) s.setValue(QStringLiteral("ed_floskel2.Text"), *d.farewell2);
    const std::pair<const char*, std::optional<double>> rates[] = {
        {"ed_mwst_a.Text", d.a}, {"ed_mwst_b.Text", d.b}, {"ed_mwst_c.Text", d.c}, {"ed_mwst_d.Text", d.d}};
    for (const auto& [key, rate] : rates)
        if (rate) s.setValue(QLatin1String(key), FormatRate(*rate));
    Q_EMIT TextEvents::instance().settingsChanged();
}
