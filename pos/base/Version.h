#pragma once
#include <QString>

// The program's version text; the database's Einstellungen.WebShopServerName must carry the same.
inline const QString kVersionText = QStringLiteral("VELMORA 01.09.2023");
