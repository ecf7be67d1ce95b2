/*
 * Keeps the installed receipt provider; without one, instance() returns a default with both modes
 * off.
 */
#include "ReceiptFiscal.h"

namespace {
ReceiptFiscalProvider s_none;
ReceiptFiscalProvider* s_provider = nullptr;
} // namespace

ReceiptFiscalProvider& ReceiptFiscalProvider::instance() {
    return s_provider ? *s_provider : s_none;
}

void ReceiptFiscalProvider::setInstance(ReceiptFiscalProvider* provider) {
    s_provider = provider;
}
