#pragma once
#include <QSize>
#include <QString>
#include <QStringList>

// What the sale window and its transfer window take from the main window and its floor plan.
class FloorPlanLink {
public:
    virtual ~FloorPlanLink() = default;
    // Marks the table's positions fully, shows its amount and colour.
    virtual void refreshTableObject(int table) = 0;
    // Captions of the three room pages.
    virtual QStringList roomCaptions() const = 0;
    // Client size of the floor-plan window, which the transfer map keeps the proportions of.
    virtual QSize floorPlanClientSize() const = 0;
    // Caption of the main window's close button.
    virtual QString closeCaption() const = 0;
};
