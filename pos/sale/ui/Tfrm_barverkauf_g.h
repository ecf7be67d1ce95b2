#pragma once
#include <QDialog>

class QLabel;

// The sale window: shown modally once per table visit. Booking, the button grid and the
// position list arrive with the sale screen itself; until then it shows the table it was opened for.
class Tfrm_barverkauf_g : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_barverkauf_g(QWidget* parent = nullptr);

    void setTable(int tableNumber, const QString& title);
    int tableNumber() const { return m_tableNumber; }
    // Start-up: restores stored settings and fills the choice lists.
    void prepare();
    // Start-up: button pictures from BilderArchiv; stops quietly at the first missing one.
    void loadButtonPictures();
    // Certificate texts back to "A", card reader waiting.
    void resetCardReaderState();

private:
    int m_tableNumber = 0;
    QLabel* m_table = nullptr;
};
