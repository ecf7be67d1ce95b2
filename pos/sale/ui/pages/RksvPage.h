#pragma once
#include "SalePage.h"

// The page "RKSV 2017": the Austrian signing chain, its card and its special receipts. They join here.
class RksvPage : public SalePage {
    Q_OBJECT
public:
    explicit RksvPage(QWidget* parent = nullptr)
        : SalePage(QStringLiteral("ts_rksv"), QStringLiteral("RKSV 2017"), parent) {}
};
