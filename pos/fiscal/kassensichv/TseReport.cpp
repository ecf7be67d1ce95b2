/*
 * Routes TSE messages either to the user and the audit log or, while a collector lives, into that
 * collector's list, using one static pointer to the innermost collector.
 */
#include "TseReport.h"
#include "Prompter.h"
#include "Tdm_datenbank.h"

namespace {
TseReportCollector* s_collector = nullptr;
} // namespace

// Each new collector remembers the one it hides and becomes current.
TseReportCollector::TseReportCollector() : m_outer(s_collector) {
    s_collector = this;
}

TseReportCollector::~TseReportCollector() {
    // Restores the outer collector, so collectors must be destroyed in reverse order of
    // construction, as scoped objects are.
    s_collector = m_outer;
}

void TseAudit(const QString& text) {
    if (Tdm_datenbank::exists()) Tdm_datenbank::instance().audit(text);
}

void TseReport(const QString& text) {
    if (s_collector) {
        // While collecting, nothing is shown and nothing is audited.
        s_collector->texts << text;
        return;
    }
    Prompter::instance().message(text);
    TseAudit(text);
}
