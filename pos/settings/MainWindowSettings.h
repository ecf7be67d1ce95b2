#pragma once
#include "WindowSettings.h"

class Tdm_datenbank;

// Stored settings of the main window "Tfrm_tischeverwaltung": VAT rates, currency, printers, receipt
// head and foot lines, language, first-start flag, room pictures, tip. The login PIN is kept only as
// a salted hash (ed_login.Hash), the master PIN likewise (master_pin.Hash); see Login.h.
WindowSettings& mainWindowSettings();

// Stored settings of the sale window "Tfrm_barverkauf_g". The TSE credentials are not among them:
// they live in a file only the till's user may read (TseCredentials.h).
WindowSettings& saleWindowSettings();

// The register this till books for (ed_kassanummer.Text); 1 when it holds no number.
int SaleWindowTillNumber();

// The sale window's save step: flushes its settings and writes the till id (ed_kassenID.Text) and
// the RKSV switch (sw_rksv2017.StateOn) into the Einstellungen row.
void SaveSaleWindowSettings(Tdm_datenbank& dm);

// After restoring: empty printer, paper or bin choices become "Default", "Custom", "Default".
void RestoreEmptyPrinterChoices();
