#pragma once
#include "PaymentTypeChoice.h"
#include <QDialog>
#include <array>

class QButtonGroup;
class QPushButton;

// The payment-type dialog (captioned with lbl_zahlungsart, "Zahlungsart" in German): six grouped toggle
// buttons and "Übernehmen". The caller sets the caller selector (rg_aufrufer) and the pressed button
// through choice(), shows the dialog modally and reads PaymentTypeChoice::value() afterwards.
class Tfrm_zahlungsart : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_zahlungsart(QWidget* parent = nullptr);

    PaymentTypeChoice& choice() { return m_choice; }
    // Presses the button of a code (0 "Bar" … 5 "Sonstiges").
    void press(int code);
    void btn_uebernehmenClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    PaymentTypeChoice m_choice;
    QButtonGroup* m_group = nullptr;
    std::array<QPushButton*, 6> m_buttons{};
    QPushButton* btn_uebernehmen = nullptr;
};
