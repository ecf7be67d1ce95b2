/*
 * Makes each tab's text follow its page's window title. A tab widget is marked once it is wired,
 * so repeated calls add no second connection.
 */
#include "TabCaptions.h"
#include <QPointer>
#include <QTabWidget>

namespace {
const char* const kFollowing = "zvTabsFollowCaptions";

void follow(QTabWidget* tabs) {
    if (tabs->property(kFollowing).toBool()) return;
    tabs->setProperty(kFollowing, true);
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        if (!page->windowTitle().isEmpty()) tabs->setTabText(i, page->windowTitle());
        QObject::connect(page, &QWidget::windowTitleChanged, tabs,
                         [tabs, page = QPointer<QWidget>(page)](const QString& caption) {
                             // The index is looked up at each change, since the page may have
                             // moved; a destroyed page or an empty caption changes nothing.
                             const int at = page ? tabs->indexOf(page) : -1;
                             if (at >= 0 && !caption.isEmpty()) tabs->setTabText(at, caption);
                         });
    }
}
} // namespace

void FollowPageCaptions(QWidget* root) {
    if (!root) return;
    if (auto* tabs = qobject_cast<QTabWidget*>(root)) follow(tabs);
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>())
        follow(tabs);
}
