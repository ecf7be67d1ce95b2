#pragma once
// Internal to the export: the XLSX writer (libxlsxwriter).
#include "DataExport.h"

// Writes the rows into the file at path (created or replaced); throws ETestException on failure.
int WriteXlsx(ExportSource& source, const ExportOptions& options, const QString& path);
