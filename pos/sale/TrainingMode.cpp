#include "TrainingMode.h"
#include "Login.h"
#include "Tdm_datenbank.h"

const QString TrainingMode::kOnAudit = QStringLiteral("Trainingsmodus eingeschaltet");
const QString TrainingMode::kOffAudit = QStringLiteral("Trainingsmodus ausgeschaltet");

namespace {
bool s_on = false;
} // namespace

bool TrainingMode::on() {
    return s_on;
}

bool TrainingMode::toggle() {
    if (!AskOwnerPin()) return s_on;
    const bool next = !s_on;
    // The switch stands on record before it takes effect: a failing audit leaves the mode as it was.
    Tdm_datenbank::instance().audit(next ? kOnAudit : kOffAudit);
    s_on = next;
    return s_on;
}

void TrainingMode::set(bool on) {
    s_on = on;
}
