/*
 * Builds the intro page as three read-only plain-text memos, me_einfuehrung1 to me_einfuehrung3,
 * stacked vertically and filled from introTexts.
 */
#include "IntroPage.h"
#include "Languages.h"
#include <QPlainTextEdit>
#include <QVBoxLayout>

IntroPage::IntroPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ts_einfuehrung"));
    setWindowTitle(QStringLiteral("Einführung"));
    auto* layout = new QVBoxLayout(this);
    // The page's design texts are the English ones.
    const QStringList texts = introTexts(3);
    for (int i = 0; i < 3; ++i) {
        auto* memo = new QPlainTextEdit(this);
        memo->setObjectName(QStringLiteral("me_einfuehrung%1").arg(i + 1));
        memo->setReadOnly(true);
        // value(i) gives an empty string when introTexts returns fewer than three entries.
        memo->setPlainText(texts.value(i));
        layout->addWidget(memo);
    }
    registerTranslatable(QStringLiteral("Tischeverwaltung"), this, false);
}
