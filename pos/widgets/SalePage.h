#pragma once
#include <QString>
#include <QWidget>

// One page of the sale window's page control. Each page is its own class; the window tells every
// page when a visit starts and ends, and what currency the totals show, and the page does its part.
class SalePage : public QWidget {
    Q_OBJECT
public:
    // objectName is the page's control name (ts_…), caption its tab text.
    SalePage(const QString& objectName, const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return windowTitle(); }

    // The window is being shown for a table.
    virtual void visitShown() {}
    // The window closes: datasets of the page are closed.
    virtual void visitClosing() {}
    // Display format of the page's totals: currency text, " ,0.00;-", currency text, " ,0.00".
    virtual void setCurrencyFormat(const QString& currency) { Q_UNUSED(currency); }

protected:
    // The widget a page taller than the window builds its controls on: it scrolls within the page,
    // so the page never makes the window taller than the screen and every control stays reachable.
    QWidget* scrollingBody();
};
