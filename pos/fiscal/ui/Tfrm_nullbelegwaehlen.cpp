/*
 * Builds a modal picker with one grid row per entry of RksvZeroKinds(): the kind's button sits in
 * column 0 and its wrapped explanation in column 1, with "Abbrechen" in the last row. A kind
 * button stores its kind in m_choice and accepts. Cancel clears m_choice and rejects. choose()
 * runs a dialog on the stack and reads choice() after exec() returns.
 */
#include "Tfrm_nullbelegwaehlen.h"
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

Tfrm_nullbelegwaehlen::Tfrm_nullbelegwaehlen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfrm_nullbelegwaehlen"));
    setWindowTitle(QStringLiteral("Art des Nullbeleg wählen"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (const RksvZeroKindInfo& info : RksvZeroKinds()) {
        auto* button = new QPushButton(info.word, this);
        button->setObjectName(QStringLiteral("btn_") + info.word.toLower());
        button->setMinimumHeight(40);
        auto* explanation = new QLabel(info.explanation, this);
        explanation->setWordWrap(true);
        grid->addWidget(button, row, 0);
        grid->addWidget(explanation, row, 1);
        // The kind is copied into the lambda, so each button keeps its own value after the loop
        // moves on.
        const RksvZeroKind kind = info.kind;
        connect(button, &QPushButton::clicked, this, [this, kind] {
            m_choice = kind;
            accept();
        });
        ++row;
    }
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("btn_abbrechen"));
    cancel->setMinimumHeight(40);
    grid->addWidget(cancel, row, 0);
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_choice.reset();
        reject();
    });
    grid->setColumnStretch(1, 1);
    resize(620, 320);
}

std::optional<RksvZeroKind> Tfrm_nullbelegwaehlen::choose(QWidget* parent) {
    Tfrm_nullbelegwaehlen dialog(parent);
    dialog.exec();
    return dialog.choice();
}
