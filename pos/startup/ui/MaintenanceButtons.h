#pragma once

class QWidget;

// Gives the maintenance buttons of the settings pages "Artikeldaten" and "Kasse beschleunigen"
// their functions: moving old data, fetching it back, the speed-up, the repair, deleting old
// receipts and emptying the database. pages is the widget holding them (found by control name).
void ConnectMaintenanceButtons(QWidget* pages);
