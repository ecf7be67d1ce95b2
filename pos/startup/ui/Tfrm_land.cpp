/*
 * Lets the user pick a country/language entry from a list preselected from a locale. OK stores the
 * chosen row under rg_sprache.ItemIndex and accepts the dialog. choose() runs the dialog modally
 * and, when it is closed any other way, falls back to the stored index.
 */
#include "Tfrm_land.h"
#include "Languages.h"
#include "MainWindowSettings.h"
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

Tfrm_land::Tfrm_land(const QLocale& locale, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfrm_land"));
    setWindowTitle(QStringLiteral("Country/Land"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Language/Sprache/Langue/Lengua"), this);
    caption->setObjectName(QStringLiteral("lbl_sprache"));
    layout->addWidget(caption);
    m_entries = new QListWidget(this);
    m_entries->setObjectName(QStringLiteral("rg_sprache"));
    m_entries->addItems(countryEntries());
    // Sized from the first row's height for every entry plus one spare row, so the whole list fits
    // without scrolling.
    m_entries->setMinimumHeight(m_entries->sizeHintForRow(0) * (m_entries->count() + 1));
    layout->addWidget(m_entries);
    auto* ok = new QPushButton(QStringLiteral("OK - Take Over"), this);
    ok->setObjectName(QStringLiteral("btn_ok"));
    ok->setMinimumHeight(48);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &Tfrm_land::btn_okClick);
    setChosenIndex(PreselectCountry(locale));
}

int Tfrm_land::chosenIndex() const {
    return m_entries->currentRow();
}

void Tfrm_land::setChosenIndex(int index) {
    m_entries->setCurrentRow(index);
}

void Tfrm_land::btn_okClick() {
    // With no row selected, OK does nothing and the dialog stays open.
    if (chosenIndex() < 0) return;
    mainWindowSettings().setValue(QStringLiteral("rg_sprache.ItemIndex"), chosenIndex());
    accept();
}

int Tfrm_land::choose(QWidget* parent) {
    Tfrm_land dialog(QLocale::system(), parent);
    if (dialog.exec() == QDialog::Accepted) return dialog.chosenIndex();
    return mainWindowSettings().number(QStringLiteral("rg_sprache.ItemIndex"));
}
