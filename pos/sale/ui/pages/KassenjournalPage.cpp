/*
 * Keeps the cash-book switch's enabled state as a stored setting of the sale window.
 */
#include "KassenjournalPage.h"
#include "MainWindowSettings.h"

void KassenjournalPage::toggleCashBookSwitch() {
    WindowSettings& s = saleWindowSettings();
    // Each call inverts the stored flag.
    s.setValue(QStringLiteral("sw_kassenbuch.Enabled"), !s.checked(QStringLiteral("sw_kassenbuch.Enabled")));
}

bool KassenjournalPage::cashBookSwitchEnabled() const {
    return saleWindowSettings().checked(QStringLiteral("sw_kassenbuch.Enabled"));
}
