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

std::vector<std::pair<QString, QString>>& registered()
{
    static std::vector<std::pair<QString, QString>> extra;
    return extra;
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
    h.clear();
    for (const auto& [k, v] : designTexts()) h.insert(k, v);
    for (const auto& [k, v] : registered()) h.insert(k, v);
}

void Texts::registerDesignTexts(const std::vector<std::pair<QString, QString>>& entries)
{
    for (const auto& e : entries) {
        registered().push_back(e);
        current().insert(e.first, e.second);
    }
}
