#pragma once
#include <QString>

class Tdm_datenbank;

// The steps of emptying the database for a fresh start (the initialisation dialog). A step run on
// its own asks its confirmation first and shows its message afterwards; run from "Alle Daten
// löschen" it does neither. Each step runs in one transaction and writes its audit entry; a failing
// statement rolls the step back and is raised.
class DatabaseInitialisation {
public:
    enum Step { Receipts = 1, Statistics, Customers, Articles, Suppliers, NumberRanges };
    static constexpr int StepCount = 6;

    static const QString qry_artikelgruppe_allgemein;
    static const QString qry_nummernkreis_anlegen; // %1 table, %2 last-number column

    explicit DatabaseInitialisation(Tdm_datenbank& dm) : m_dm(dm) {}
    // RKSV or KassenSichV on: the receipts step is refused, signed receipts must be kept.
    void setFiscalModeOn(bool on) { m_fiscal = on; }

    // The caption of a step's button ("1 Barverkäufe löschen", …).
    static QString caption(Step step);
    // Runs one step as its button does. Returns whether it ran.
    bool runStep(Step step);
    // "Alle Daten löschen": one question, the six steps in order, one message. Returns whether they ran.
    bool runAll();

private:
    bool run(Step step, bool asked);
    Tdm_datenbank& m_dm;
    bool m_fiscal = false;
};
