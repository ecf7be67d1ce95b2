#pragma once
#include <QByteArray>
#include "Money.h"
#include <QString>

// Text helpers shared by the whole till (money is in Money.h). Pure: no database, no widgets.

// Removes one leading and one trailing double quote.
QString StripQuotes(const QString& s);
// Replaces every occurrence (case-sensitive).
QString ReplaceAll(const QString& s, const QString& from, const QString& to);
QString Base64Encode(const QByteArray& data);
// First drive letter D…Z whose folder below the drives root holds fileName; empty when none.
QString FindDriveWithFile(const QString& fileName);
// Ten random decimal digits.
QString RandomDigits();
