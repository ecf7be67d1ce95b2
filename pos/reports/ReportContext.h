#pragma once
// Internal to the report library: the mustache data of printouts.
#include "ReportTemplate.h"
#include <QString>
#include <mstch/mstch.hpp>

inline mstch::node Text(const QString& s) {
    return s.toStdString();
}

// The template filled with the data and the text table (every entry a field by its key); fields are
// HTML-escaped, {{{…}}} fields are not.
QString RenderTemplate(const ReportTemplate& report, const mstch::map& context);
