/*
 * Builds the price data of a new booking row from the article's list prices and its three
 * quantity-reduction tiers. It also maps the quantity keys to how many rows one tap creates and
 * the quantity of each row.
 */
#include "Pricing.h"

TPreisDaten PriceData(const TArtikelDatenX& article, double quantity) {
    TPreisDaten p;
    p.Preis = article.Preis;
    p.PreisEffektiv = article.Preis;
    p.Verminderung = article.Betrag_Verminderung;
    p.Einkaufspreis = article.Einkaufspreis;
    // The highest tier is tried first, so the largest threshold reached wins. With thresholds 5,
    // 10 and 20, quantity 12 gives tier 2. A quantity of −1 never reaches a positive threshold.
    for (int tier = 3; tier >= 1; --tier) {
        const double threshold = article.Menge_Verminderung[tier - 1];
        if (threshold > 0 && quantity >= threshold) {
            p.tier = tier;
            break;
        }
    }
    if (p.tier > 0) {
        const double percent = article.Betrag_Verminderung[p.tier - 1];
        // Each of the six prices is reduced by the tier's percent. For example, 10.00 at 15 gives
        // 8.50.
        for (int i = 0; i < 6; ++i)
            p.PreisEffektiv[i] = p.Preis[i] * (100.0 - percent) / 100.0;
    }
    return p;
}

int rowsFor(QuantityKey key) {
    switch (key) {
    case QuantityKey::Twenty:
        return 20;
    case QuantityKey::Ten:
        return 10;
    case QuantityKey::Five:
        return 5;
    default:
        return 1;
    }
}

double quantityFor(QuantityKey key) {
    return key == QuantityKey::Minus ? -1.0 : 1.0;
}
