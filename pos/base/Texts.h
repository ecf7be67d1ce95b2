#pragma once
#include <QString>
#include <utility>
#include <vector>

// The text table: every message, constant and caption the code shows, addressed by its key
// (sm_2, sko_16, lbl_tischeverwaltung, …). Starts with the German design texts; language files
// replace entries at run time.
class Texts {
public:
    // Current text of key; an unknown key yields the key itself, so a gap shows instead of vanishing.
    static QString get(const QString& key);
    static bool contains(const QString& key);
    static void set(const QString& key, const QString& value);
    // Back to the design texts (tests, or before loading another language from scratch).
    static void resetToDesign();
    // Design texts in their table order.
    static const std::vector<std::pair<QString, QString>>& designTexts();
};
