#pragma once
#include <QString>

// The payment-type dialog without its widgets: six grouped buttons for the codes 0 ("Bar") to 5
// ("Sonstiges"), the caller selector and the program-wide payment-type value the dialog reads and
// writes.
class PaymentTypeChoice {
public:
    // rg_aufrufer: "keiner", "Tagesabrechnung Shopkassa", "Gastrokassa", "Tagesabrechnung Gastrokassa".
    enum Caller { Keiner = 0, TagesabrechnungShopkassa = 1, Gastrokassa = 2, TagesabrechnungGastrokassa = 3 };

    // The program-wide payment-type value (0 until set).
    static int value();
    static void setValue(int code);

    Caller caller() const { return m_caller; }
    void setCaller(Caller caller) { m_caller = caller; }
    int pressed() const { return m_pressed; }
    void press(int code);

    // When the dialog is shown: the caller "Gastrokassa" presses "Bar".
    void shown();
    // "Übernehmen". True when the dialog closes. "keiner" says "kann die Zahlungsart nicht
    // zuweisen!" and stays open; the two closing callers take the pressed code into the value;
    // "Gastrokassa" closes without changing it.
    bool accept();

private:
    Caller m_caller = Keiner;
    int m_pressed = 0; // "Bar" is pressed by default
};
