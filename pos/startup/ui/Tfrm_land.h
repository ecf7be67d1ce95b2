#pragma once
#include <QDialog>

class QListWidget;

// The country and language dialog of the first start ("Country/Land"): nine entries, preselected
// from the system's language; "OK - Take Over" takes the chosen entry.
class Tfrm_land : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_land(const QLocale& locale, QWidget* parent = nullptr);

    int chosenIndex() const;
    void setChosenIndex(int index);

    // Shows the dialog modally. "OK - Take Over" returns the chosen index; closing the dialog
    // otherwise returns the stored language index unchanged.
    static int choose(QWidget* parent);

    void btn_okClick();

private:
    QListWidget* m_entries = nullptr;
};
