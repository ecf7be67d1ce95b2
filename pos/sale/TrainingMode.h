#pragma once
#include <QString>

// Training: a new waiter practises on the real till without touching its revenue. While it is on,
// every receipt booked is a training receipt: marked on its rows (Training = 1), printed
// "Trainingsbuchung", signed as a training receipt (Austria: the turnover field "TRA", the counter
// unchanged) or logged as "AVTraining" (Germany), entered in no cash book and left out of every
// closing's revenue. Only the owner switches it, with the owner's PIN; each switch is audited.
// It is off at every start of the till, so a restart never sells in training unnoticed.
class TrainingMode {
public:
    static const QString kOnAudit;  // "Trainingsmodus eingeschaltet"
    static const QString kOffAudit; // "Trainingsmodus ausgeschaltet"

    static bool on();
    // Asks the owner's PIN; when it is accepted, switches training to the other state and audits
    // the change. Returns whether training is on afterwards (unchanged on a wrong or cancelled PIN).
    static bool toggle();
    // Sets the state without asking (start of the till, tests).
    static void set(bool on);

    // Training is off while one lives (the register's special receipts are never training receipts).
    class Pause {
    public:
        Pause() : m_was(on()) { set(false); }
        ~Pause() { set(m_was); }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        bool m_was;
    };
};
