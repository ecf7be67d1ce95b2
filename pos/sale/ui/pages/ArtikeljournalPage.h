#pragma once
#include "SalePage.h"

// The page "Artikeljournal": the article journal and its exports. Its lists join here.
class JournalPage : public SalePage {
    Q_OBJECT
public:
    explicit JournalPage(QWidget* parent = nullptr)
        : SalePage(QStringLiteral("ts_journal"), QStringLiteral("Artikeljournal"), parent) {}
};
