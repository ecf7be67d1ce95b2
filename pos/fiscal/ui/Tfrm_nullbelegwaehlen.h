#pragma once
#include "RksvZeroReceipts.h"
#include <QDialog>
#include <optional>

// "Art des Nullbeleg wählen": one button per zero-receipt kind with its explanation beside it, and
// "Abbrechen". A button sets the choice and closes. Created anew for each use.
class Tfrm_nullbelegwaehlen : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_nullbelegwaehlen(QWidget* parent = nullptr);
    // The chosen kind; nothing for "Abbrechen" or a closed window.
    std::optional<RksvZeroKind> choice() const { return m_choice; }
    // Shows the dialog modally and returns the choice.
    static std::optional<RksvZeroKind> choose(QWidget* parent);

private:
    std::optional<RksvZeroKind> m_choice;
};
