#include "TseReport.h"
#include "Prompter.h"
#include "Tdm_datenbank.h"

void TseAudit(const QString& text) {
    if (Tdm_datenbank::exists()) Tdm_datenbank::instance().audit(text);
}

void TseReport(const QString& text) {
    Prompter::instance().message(text);
    TseAudit(text);
}
