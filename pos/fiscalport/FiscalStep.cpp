/*
 * Keeps the installed fiscal step, or a default that does nothing.
 */
#include "FiscalStep.h"

namespace {
FiscalStep g_none;
FiscalStep* g_step = nullptr;
} // namespace

FiscalStep& FiscalStep::instance() {
    return g_step ? *g_step : g_none;
}
void FiscalStep::setInstance(FiscalStep* step) {
    g_step = step;
}
