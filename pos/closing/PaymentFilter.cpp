/*
 * Turns the six payment-type boxes into SQL. condition() always writes all six placeholders, and
 * bind() decides which ones can match by passing a box's code or −1. The box states are loaded
 * from and stored under one settings key per code.
 */
#include "PaymentFilter.h"
#include "WindowSettings.h"
#include <QSqlQuery>
#include <QStringList>

namespace {
// The entries are indexed by payment code 0 to 5, in the same order as shown.
const char* const Boxes[6] = {"cbs_bar",    "cbs_bankomat", "cbs_kreditkarte",
                              "cbs_scheck", "cbs_rechnung", "cbs_sonstiges"};
} // namespace

// The text does not depend on any filter's boxes. The placeholders are numbered 1 to 6 for the
// codes 0 to 5.
QString PaymentFilter::condition(const QString& table) {
    const QString column =
        table.isEmpty() ? QStringLiteral("Zahlungsart") : table + QStringLiteral(".Zahlungsart");
    QStringList parts;
    for (int i = 1; i <= 6; ++i)
        parts << QStringLiteral("%1 = :pz%2").arg(column).arg(i);
    return QLatin1Char('(') + parts.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

PaymentFilter PaymentFilter::only(int paymentType) {
    PaymentFilter f;
    for (int i = 0; i < 6; ++i)
        f.shown[i] = i == paymentType;
    return f;
}

QString PaymentFilter::settingKey(int paymentType) {
    return QLatin1String(Boxes[paymentType]) + QStringLiteral(".Checked");
}

PaymentFilter PaymentFilter::fromSettings(const WindowSettings& saleWindow) {
    PaymentFilter f;
    for (int i = 0; i < 6; ++i)
        f.shown[i] = saleWindow.checked(settingKey(i));
    return f;
}

void PaymentFilter::store(WindowSettings& saleWindow) const {
    for (int i = 0; i < 6; ++i)
        saleWindow.setValue(settingKey(i), shown[i]);
}

void PaymentFilter::bind(QSqlQuery& query) const {
    for (int i = 0; i < 6; ++i)
        query.bindValue(QStringLiteral(":pz%1").arg(i + 1), shown[i] ? i : -1);
}
