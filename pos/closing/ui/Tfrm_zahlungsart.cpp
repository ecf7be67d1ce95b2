/*
 * Shows a payment-type dialog with six checkable, mutually exclusive buttons laid out three per
 * row, plus a full-width "Übernehmen" button. The selection itself lives in the PaymentTypeChoice
 * member: button clicks forward their code to it, and press and showEvent check whichever button
 * its pressed() reports. The caption follows the loaded text table and is set again when texts
 * reload. The dialog closes only when the choice accepts.
 */
#include "Tfrm_zahlungsart.h"
#include "Languages.h"
#include "Texts.h"
#include <QButtonGroup>
#include <QGridLayout>
#include <QPushButton>

Tfrm_zahlungsart::Tfrm_zahlungsart(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfrm_zahlungsart"));
    // The caption is the text table's lbl_zahlungsart in the chosen language.
    setWindowTitle(Texts::get(QStringLiteral("lbl_zahlungsart")));
    connect(&TextEvents::instance(), &TextEvents::textsLoaded, this,
            [this] { setWindowTitle(Texts::get(QStringLiteral("lbl_zahlungsart"))); });
    static const char* const names[6] = {"btn_bar",    "btn_bankomat", "btn_kreditkarte",
                                         "btn_scheck", "btn_rechnung", "btn_sonstiges"};
    const QStringList texts{QStringLiteral("Bar"),    QStringLiteral("Bankom."), QStringLiteral("Kreditkar."),
                            QStringLiteral("Scheck"), QStringLiteral("Rechnu."), QStringLiteral("Sonstiges")};
    auto* grid = new QGridLayout(this);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // The loop index is both the button-group id and the index into m_buttons, so pressed() must
    // return a value from 0 to 5.
    for (int code = 0; code < 6; ++code) {
        auto* b = new QPushButton(texts[code], this);
        b->setObjectName(QLatin1String(names[code]));
        b->setAccessibleName(texts[code]);
        b->setCheckable(true);
        b->setMinimumSize(120, 60);
        m_group->addButton(b, code);
        // Three columns per row, so code 4 ("Rechnu.") lands at row 1, column 1.
        grid->addWidget(b, code / 3, code % 3);
        m_buttons[code] = b;
    }
    btn_uebernehmen = new QPushButton(QStringLiteral("Übernehmen"), this);
    btn_uebernehmen->setObjectName(QStringLiteral("btn_uebernehmen"));
    btn_uebernehmen->setAccessibleName(btn_uebernehmen->text());
    btn_uebernehmen->setMinimumHeight(60);
    grid->addWidget(btn_uebernehmen, 2, 0, 1, 3);
    // A click only records the code; the exclusive group has already checked the clicked button
    // itself.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int code) { m_choice.press(code); });
    connect(btn_uebernehmen, &QPushButton::clicked, this, &Tfrm_zahlungsart::btn_uebernehmenClick);
    // Starts at code 0 through m_choice, so the checked button and the choice agree from the
    // beginning.
    press(0);
}

void Tfrm_zahlungsart::press(int code) {
    m_choice.press(code);
    m_buttons[m_choice.pressed()]->setChecked(true);
}

void Tfrm_zahlungsart::showEvent(QShowEvent* event) {
    // The caller may change the choice through choice() before showing the dialog, so the check is
    // synced again here.
    m_choice.shown();
    m_buttons[m_choice.pressed()]->setChecked(true);
    QDialog::showEvent(event);
}

void Tfrm_zahlungsart::btn_uebernehmenClick() {
    // When accept() returns false, the dialog stays open.
    if (m_choice.accept()) accept();
}
