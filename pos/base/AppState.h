#pragma once
#include <QString>

// Program-wide state set by the start-up sequence and read across the till.
struct AppState {
    int CompanyNumber = 1;
    int RoundingMode = 0;          // 0 none, 2 five-cent rounding (1 is read like 2)
    QString CurrencySymbol = QStringLiteral("€");
    QString AuditUser = QStringLiteral("ZanqPro");
    QString VatWord = QStringLiteral("MwSt"); // word for VAT in printed totals
    int LanguageIndex = 0;
    bool floorPlanBuilt = false;
    bool shutdownRequested = false;
    // A stop was asked for (a termination signal): no more questions, the till closes.
    bool stopRequested = false;
    // The missing-printer warning was shown: it comes once per start.
    bool printerWarned = false;

    static AppState& instance();
};
