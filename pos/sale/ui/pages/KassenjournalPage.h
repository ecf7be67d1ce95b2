#pragma once
#include "SalePage.h"

// The page "Kassenbuch": the cash book with its deposits and withdrawals. Its entries join here.
class KassenjournalPage : public SalePage {
    Q_OBJECT
public:
    explicit KassenjournalPage(QWidget* parent = nullptr)
        : SalePage(QStringLiteral("ts_kassenjournal"), QStringLiteral("Kassenbuch"), parent) {}
    // Shift+F3 released: whether the cash-book switch can be operated.
    void toggleCashBookSwitch();
    bool cashBookSwitchEnabled() const;
};
