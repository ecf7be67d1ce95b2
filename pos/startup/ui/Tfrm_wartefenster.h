#pragma once
#include <QDialog>

class QLabel;
class QTimer;

// "Wartefenster": a centred notice with a running clock, shown while the till waits for something.
class Tfrm_wartefenster : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_wartefenster(QWidget* parent = nullptr, const QString& text = QStringLiteral("bitte warten"));
    void setText(const QString& text);
    QString text() const;

private:
    void tick();
    QLabel* m_label = nullptr;
    QLabel* m_clock = nullptr;
    QTimer* m_timer = nullptr;
};
