/*
 * Installs the fiscal modes for as long as this object lives and acts as both start-up hosts for
 * them. It routes card and TSE state to labels and pages found by object name in the main and sale
 * windows. The constructor installs the modes and registers with the sale window's KassenSichV
 * page. runStartChecks passes this object as both hosts, and the destructor closes any wait window
 * before it uninstalls the modes. Each show method does nothing, or falls back to the reader
 * label, when its window or widget is missing.
 */
#include "FiscalInstallation.h"
#include "ApplicationErrors.h"
#include "MainWindowSettings.h"
#include "RksvMessages.h"
#include "KassenSichVPage.h"
#include "RksvPage.h"
#include "Tfrm_wartefenster.h"
#include <QApplication>
#include <QLabel>

FiscalInstallation::FiscalInstallation(Tdm_datenbank& dm, QWidget* mainWindow, QWidget* saleWindow)
    : m_dm(dm), m_mainWindow(mainWindow), m_saleWindow(saleWindow), m_modes(dm) {
    m_modes.install();
    // The page is only told about its host after the modes are installed.
    if (auto* page = saleWindow ? saleWindow->findChild<KassenSichVPage*>() : nullptr) page->setStartHost(this);
}

FiscalInstallation::~FiscalInstallation() {
    // closeWait does nothing when no wait window is open, so this step is harmless after a normal
    // start.
    closeWait();
    m_modes.uninstall();
}

void FiscalInstallation::runStartChecks() {
    try {
        m_modes.runStartChecks(*this, *this);
    } catch (const std::exception& e) {
        // The wait window is closed before the error is reported, so it is not left open over the
        // error.
        closeWait();
        HandleApplicationError(e);
    }
}

void FiscalInstallation::showReadingNotice(bool visible) {
    if (!m_mainWindow) return;
    if (auto* notice = m_mainWindow->findChild<QLabel*>(QStringLiteral("lbl_rksvhinweis"))) {
        notice->setText(RksvText::readingCardNotice);
        notice->setVisible(visible);
    }
    QApplication::processEvents(); // the notice shows while the tool runs
}

void FiscalInstallation::showReaderCaption(const QString& caption) {
    if (!m_saleWindow) return;
    if (auto* label = m_saleWindow->findChild<QLabel*>(QStringLiteral("lbl_kartenleseratrust")))
        label->setText(caption);
}

void FiscalInstallation::showCardState(const RksvCardState& card) {
    // Without an RksvPage, only the card's reader caption reaches the sale window's label.
    RksvPage* page = m_saleWindow ? m_saleWindow->findChild<RksvPage*>() : nullptr;
    if (page)
        page->showCard(card);
    else
        showReaderCaption(card.readerCaption);
}

void FiscalInstallation::saveCardSettings(const RksvCardState& card) {
    FiscalModes::storeCardSettings(card);
    SaveSaleWindowSettings(m_dm);
}

void FiscalInstallation::showWait(const QString& text) {
    if (m_wait) {
        // A second call reuses the open wait window and only changes its text.
        if (auto* w = qobject_cast<Tfrm_wartefenster*>(m_wait.data())) w->setText(text);
        return;
    }
    auto* w = new Tfrm_wartefenster(m_mainWindow, text); // deletes itself when closed
    // m_wait is a QPointer, so it turns null once the self-deleting window is gone.
    m_wait = w;
    w->show();
    QApplication::processEvents();
}

void FiscalInstallation::closeWait() {
    if (m_wait) m_wait->close();
    // m_wait is cleared even when there was no window, so the next showWait builds a new one.
    m_wait = nullptr;
}

void FiscalInstallation::showState(const TseState& state) {
    showReaderCaption(state.caption);
    if (auto* page = m_saleWindow ? m_saleWindow->findChild<KassenSichVPage*>() : nullptr) page->showTseState(state);
}

void FiscalInstallation::saveSettings() {
    // TSE settings are stored only when the KassenSichV mode exists, but the sale window settings
    // are always saved.
    if (const KassenSichV* tse = m_modes.kassenSichV()) FiscalModes::storeTseSettings(tse->state());
    SaveSaleWindowSettings(m_dm);
}
