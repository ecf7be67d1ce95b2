#include "VisitTickets.h"

namespace {
VisitTickets g_none;
VisitTickets* g_tickets = nullptr;
} // namespace

VisitTickets& VisitTickets::instance() {
    return g_tickets ? *g_tickets : g_none;
}
void VisitTickets::setInstance(VisitTickets* tickets) {
    g_tickets = tickets;
}
