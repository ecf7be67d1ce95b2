/*
 * Marks the TSE settings as revealed, which tseSettingsRevealed then reports.
 */
#include "KassenSichVPage.h"

void KassenSichVPage::revealTseSettings() {
    m_revealed = true;
}
