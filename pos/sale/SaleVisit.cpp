/*
 * Derives the served table from the window's number text, and starts a visit by resetting its
 * state and taking a time whose millisecond stamp positions carry.
 */
#include "SaleVisit.h"
#include "FloorPlanRules.h"
#include "Tdm_tischeverwaltung.h"

std::optional<int> SaleVisit::table() const {
    const auto n = Tdm_tischeverwaltung::parseNumber(tableNumberText);
    if (!n || !FloorPlanRules::isTableNumber(*n)) return std::nullopt;
    return n;
}

void SaleVisit::begin(const QDateTime& now) {
    booked = false;
    leftOrders.clear();
    visitTime = now;
    visitStamp = stampOf(now);
}

QString SaleVisit::stampOf(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}
