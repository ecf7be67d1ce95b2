/*
 * Base of the sale window's pages: it holds the page's control name and caption, and offers a
 * scrolling body for tall pages.
 */
#include "SalePage.h"
#include <QScrollArea>
#include <QVBoxLayout>

SalePage::SalePage(const QString& objectName, const QString& caption, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setWindowTitle(caption); // language files set a page's caption; the tab shows it
}

QWidget* SalePage::scrollingBody() {
    // The layout is installed on the page itself, so this is called once, on a page without a
    // layout.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    body->setObjectName(objectName() + QStringLiteral("_body"));
    scroll->setWidget(body);
    outer->addWidget(scroll);
    return body;
}
