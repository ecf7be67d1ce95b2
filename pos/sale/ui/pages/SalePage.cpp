#include "SalePage.h"

SalePage::SalePage(const QString& objectName, const QString& caption, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setWindowTitle(caption); // language files set a page's caption; the tab shows it
}
