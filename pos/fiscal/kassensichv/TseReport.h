#pragma once
#include <QString>

// Audit entry of the German mode (cut to 150 characters); never fails, and is skipped when no
// database module is up.
void TseAudit(const QString& text);
// Message to the user and the same text as audit entry.
void TseReport(const QString& text);
