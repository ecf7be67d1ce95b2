#pragma once
#include <QString>
#include <QStringList>

// Audit entry of the German mode (cut to 150 characters); never fails, and is skipped when no
// database module is up.
void TseAudit(const QString& text);
// Message to the user and the same text as audit entry; while a TseReportCollector lives, only
// collected there.
void TseReport(const QString& text);

// While one lives, what TseReport would show and audit is collected here instead: a TSE that fails
// during an outage speaks once for the whole outage, not at every receipt. Collectors nest; the
// innermost collects.
class TseReportCollector {
public:
    TseReportCollector();
    ~TseReportCollector();
    TseReportCollector(const TseReportCollector&) = delete;
    TseReportCollector& operator=(const TseReportCollector&) = delete;

    QStringList texts;
    // The first text collected, or fallback.
    QString first(const QString& fallback) const { return texts.isEmpty() ? fallback : texts.first(); }

private:
    TseReportCollector* m_outer;
};
