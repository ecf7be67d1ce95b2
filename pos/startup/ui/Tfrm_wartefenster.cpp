/*
 * Shows a waiting dialog with a message in a larger font and the current time beneath it,
 * refreshed every second by a timer.
 */
#include "Tfrm_wartefenster.h"
#include "Clock.h"
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

Tfrm_wartefenster::Tfrm_wartefenster(QWidget* parent, const QString& text) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_wartefenster"));
    setWindowTitle(QStringLiteral("Wartefenster"));
    // The dialog deletes itself on close, so any pointer kept to it is invalid once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(text, this);
    m_label->setObjectName(QStringLiteral("lbl_warten"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont f = m_label->font();
    f.setPointSize(f.pointSize() + 6);
    m_label->setFont(f);
    m_clock = new QLabel(this);
    m_clock->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    layout->addWidget(m_clock);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &Tfrm_wartefenster::tick);
    m_timer->start(1000);
    // Fills the clock straight away instead of leaving it blank until the first timer tick.
    tick();
    resize(360, 160);
}

void Tfrm_wartefenster::setText(const QString& text) { m_label->setText(text); }

QString Tfrm_wartefenster::text() const { return m_label->text(); }

void Tfrm_wartefenster::tick() { m_clock->setText(Clock::instance().now().toString(QStringLiteral("HH:mm:ss"))); }
