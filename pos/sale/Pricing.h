#pragma once
#include "ButtonGrid.h"
#include <array>

// Price data of one article booking: the list prices, the prices after quantity reduction, the
// reduction percentages and the purchase price.
struct TPreisDaten {
    std::array<double, 6> Preis{};         // list prices 1–6
    std::array<double, 6> PreisEffektiv{}; // after the reduction of the chosen tier
    std::array<double, 3> Verminderung{};  // percentages of the tiers 1–3
    double Einkaufspreis = 0;
    int tier = 0; // 0 none, else 1–3
};

// The price data for one new position row of quantity q (1, or −1 for a minus booking). Tier 3, 2,
// then 1 applies when its threshold is above 0 and q reaches it; prices are not rounded.
TPreisDaten PriceData(const TArtikelDatenX& article, double quantity);

// The quantity selector: "-1", " 1", " 5", "10", "20" (MMinus, M1 … M4).
enum class QuantityKey { Minus, One, Five, Ten, Twenty };
// Rows one tap creates: 20, 10, 5, else 1 (also for the minus key).
int rowsFor(QuantityKey key);
// Menge of each row: −1 for the minus key, else 1.
double quantityFor(QuantityKey key);
