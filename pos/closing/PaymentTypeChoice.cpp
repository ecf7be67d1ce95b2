/*
 * Holds the payment-type value shared by the whole program, which accept() sets from the pressed
 * button for the two closing callers only.
 */
#include "PaymentTypeChoice.h"
#include "Prompter.h"
#include "Texts.h"

namespace {
// This value is shared by every dialog instance.
int s_value = 0;
} // namespace

int PaymentTypeChoice::value() {
    return s_value;
}

void PaymentTypeChoice::setValue(int code) {
    s_value = code;
}

void PaymentTypeChoice::press(int code) {
    // A code outside 0 to 5 is ignored, and the last pressed button stays.
    if (code >= 0 && code <= 5) m_pressed = code;
}

void PaymentTypeChoice::shown() {
    // Other callers keep whatever was pressed before.
    if (m_caller == Gastrokassa) m_pressed = 0;
}

bool PaymentTypeChoice::accept() {
    switch (m_caller) {
    case Keiner:
        Prompter::instance().message(Texts::get(QStringLiteral("sm_40")));
        return false;
    case TagesabrechnungShopkassa:
    case TagesabrechnungGastrokassa:
        s_value = m_pressed;
        return true;
    case Gastrokassa:
        break;
    }
    return true;
}
