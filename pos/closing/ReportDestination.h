#pragma once

// Where a closing report or journal goes: the answer of the report destination dialog
// ("Ausdrucken" 1, "Vorschau" 2, "Abbrechen" 0).
enum class ReportDestination { None = 0, Printer = 1, Screen = 2 };
