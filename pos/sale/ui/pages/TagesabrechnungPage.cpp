#include "TagesabrechnungPage.h"
#include "MainWindowSettings.h"

void TagesabrechnungPage::visitShown() {
    // The opening-balance field (ed_anfangsbestand) is a stored setting of the window.
    saleWindowSettings().setValue(QStringLiteral("ed_anfangsbestand.Value"), 0.0);
}
