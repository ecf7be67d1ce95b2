/*
 * Keeps the installed cash-book fiscal hook, falling back to a default that does nothing.
 */
#include "CashBookFiscal.h"

namespace {
CashBookFiscal s_default;
CashBookFiscal* s_current = nullptr;
} // namespace

CashBookFiscal& CashBookFiscal::instance() {
    return s_current ? *s_current : s_default;
}

void CashBookFiscal::setInstance(CashBookFiscal* fiscal) {
    s_current = fiscal;
}
