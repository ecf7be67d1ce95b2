#pragma once
#include "GroupEditor.h"
#include "WindowSettings.h"
#include <QDialog>
#include <optional>

class GlassButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// "Artikelgruppen": lists the till's article groups, creates, renames and deletes them, and places
// the current group on the group place the button layout editor cleared. Closed any other way, it
// puts the group that was on the place back.
class Tfrm_artikelgruppezuordnen : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_artikelgruppezuordnen(QWidget* parent = nullptr);

    // Shows the dialog modally for the place; returns the group on the place when it closes.
    std::optional<GroupSlot> run(const GroupAssignment& assignment);

    GroupEditor& editor() { return m_editor; }

    void btn_neuClick();
    void btn_uebernehmenClick();
    void btn_loeschenClick();
    void btn_abbrechenClick();
    void btn_uebergebenClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    template <class F> void guarded(F&& step);
    void showCurrent();

    GroupEditor m_editor;
    WindowSettings m_settings;
    std::optional<GroupSlot> m_result;
    bool m_updating = false;
    bool m_placed = false;
    QTableView* gr_artikelgruppen = nullptr;
    QLineEdit* ed_namegruppe = nullptr;
    QLineEdit* ed_schalter = nullptr;
    QLineEdit* ed_artikelgruppe = nullptr;
    QLabel* lbl_gruppe = nullptr;
    GlassButton* bg_1 = nullptr;
};
