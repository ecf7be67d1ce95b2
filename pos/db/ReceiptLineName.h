#pragma once
#include <QString>

// The text of a receipt line for statements that read receipt rows: the article text the line was
// booked with, else the article's name in the article master, else the article number. Joined to
// the article master with a left join, a line stays listed and named whatever became of its
// article. line and article are the names (or aliases) of BarverkaeufeGastro and Artikelstamm.
inline QString ReceiptLineName(const QString& line = QStringLiteral("BarverkaeufeGastro"),
                               const QString& article = QStringLiteral("Artikelstamm")) {
    return QStringLiteral("coalesce(nullif(%1.ArtikelName, ''), nullif(%2.Name_AR, ''), %1.Artikel)")
        .arg(line, article);
}
