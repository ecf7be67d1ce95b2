/*
 * Keeps the text table in one function-local static hash, filled with the design texts on first
 * use; every member acts on that hash.
 */
#include "Texts.h"
#include <QHash>

namespace {
QHash<QString, QString>& current()
{
    static QHash<QString, QString> texts = [] {
        QHash<QString, QString> h;
        for (const auto& [k, v] : Texts::designTexts()) h.insert(k, v);
        return h;
    }();
    return texts;
}
} // namespace

QString Texts::get(const QString& key)
{
    const auto it = current().constFind(key);
    return it == current().constEnd() ? key : it.value();
}

bool Texts::contains(const QString& key) { return current().contains(key); }

void Texts::set(const QString& key, const QString& value) { current().insert(key, value); }

void Texts::resetToDesign()
{
    auto& h = current();
    // Clearing first drops keys that set() added beyond the design texts.
    h.clear();
    for (const auto& [k, v] : designTexts()) h.insert(k, v);
}
