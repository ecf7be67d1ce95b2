#include "Tfrm_barverkauf_g.h"
#include "Version.h"
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Tfrm_barverkauf_g::Tfrm_barverkauf_g(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_barverkauf_g"));
    setWindowTitle(kVersionText);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_table = new QLabel(this);
    m_table->setObjectName(QStringLiteral("lbl_tischbez"));
    auto* close = new QPushButton(QStringLiteral("Schliessen"), this);
    close->setObjectName(QStringLiteral("btn_schliessen"));
    close->setMinimumHeight(48);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(m_table);
    layout->addStretch();
    layout->addWidget(close);
    resize(800, 600);
}

void Tfrm_barverkauf_g::setTable(int tableNumber, const QString& title)
{
    m_tableNumber = tableNumber;
    m_table->setText(QStringLiteral("%1  %2").arg(tableNumber).arg(title));
}

void Tfrm_barverkauf_g::prepare() {}

void Tfrm_barverkauf_g::loadButtonPictures() {}

void Tfrm_barverkauf_g::resetCardReaderState() {}
