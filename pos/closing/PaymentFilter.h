#pragma once
#include <QString>
#include <array>

class QSqlQuery;
class WindowSettings;

// The payment types the closing lists, totals and reports show: six boxes for the codes 0 (cash)
// to 5 (other). Statements compare Zahlungsart with :pz1 … :pz6; a ticked box passes its code, an
// unticked one −1, which matches no receipt.
struct PaymentFilter {
    std::array<bool, 6> shown{true, true, true, true, true, true};

    static PaymentFilter all() { return {}; }
    static PaymentFilter only(int paymentType);
    // The boxes cbs_bar, cbs_bankomat, cbs_kreditkarte, cbs_scheck, cbs_rechnung, cbs_sonstiges.
    static PaymentFilter fromSettings(const WindowSettings& saleWindow);
    void store(WindowSettings& saleWindow) const;
    // The settings key of the box for a payment type ("cbs_bar.Checked" for 0).
    static QString settingKey(int paymentType);

    bool passes(int paymentType) const { return paymentType >= 0 && paymentType < 6 && shown[paymentType]; }
    void bind(QSqlQuery& query) const;

    // "(Zahlungsart = :pz1 or … or Zahlungsart = :pz6)", the column qualified when asked.
    static QString condition(const QString& table = QString());
};
