#pragma once
#include "SaleFixture.h"
#include <QMap>

// An empty restaurant (see SaleFixture) with readers of the three layout columns.
struct MasterdataFixture : SaleFixture {
    MasterdataFixture() {
        // Each message names its key, so a test sees which one was shown.
        for (const char* key :
             {"sm_34", "sm_35", "sm_36", "sm_37", "sm_38", "sm_39", "sm_41", "sm_42", "sm_55"})
            Texts::set(QLatin1String(key), QLatin1String(key));
    }

    // An article of group on place inGroup (−1: no button), favourite at favourite (−1: none).
    void article(const QString& number, int group, int inGroup, int favourite = -1, int kassa = 1) {
        TestArticle a;
        a.artikel = number;
        a.gruppe = group;
        a.reihenfolge = inGroup;
        a.favorit = favourite >= 0 ? 1 : 0;
        a.favoritenfolge = favourite;
        a.kassa = kassa;
        addArticle(a);
    }

    // Reihenfolge of every group, by number.
    QMap<int, int> groupPlaces() {
        QMap<int, int> out;
        QSqlQuery q = Sql::run(db(), QStringLiteral("select Artikelgruppe, Reihenfolge from Artikelgruppen"));
        while (q.next())
            out.insert(q.value(0).toInt(), q.value(1).toInt());
        return out;
    }
    // ReihenfolgeInGruppe and Favoritenreihenfolge of every article, by number.
    QMap<QString, QPair<int, int>> articlePlaces() {
        QMap<QString, QPair<int, int>> out;
        QSqlQuery q = Sql::run(
            db(),
            QStringLiteral("select Artikel, ReihenfolgeInGruppe, Favoritenreihenfolge from Artikelstamm"));
        while (q.next())
            out.insert(q.value(0).toString(), {q.value(1).toInt(), q.value(2).toInt()});
        return out;
    }
    int groupPlace(int group) { return groupPlaces().value(group, -99); }
    int inGroup(const QString& article) { return articlePlaces().value(article, {-99, -99}).first; }
    int favourite(const QString& article) { return articlePlaces().value(article, {-99, -99}).second; }
    QVariant column(const QString& article, const QString& name) {
        return Sql::scalar(
            db(), QStringLiteral("select ") + name + QStringLiteral(" from Artikelstamm where Artikel = :a"),
            {{":a", article}});
    }
    int articles() { return Sql::scalar(db(), QStringLiteral("select count(*) from Artikelstamm")).toInt(); }
};
