#pragma once
#include "SalePage.h"

// The page "TSE-KassenSichV": the German security module, its settings and exports. They join here.
class KassenSichVPage : public SalePage {
    Q_OBJECT
public:
    explicit KassenSichVPage(QWidget* parent = nullptr)
        : SalePage(QStringLiteral("ts_kassensichv"), QStringLiteral("TSE-KassenSichV"), parent) {}
    // Shift+F2 pressed: the mode switch and the TSE settings can be operated.
    void revealTseSettings();
    bool tseSettingsRevealed() const { return m_revealed; }

private:
    bool m_revealed = false;
};
