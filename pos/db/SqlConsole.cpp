#include "SqlConsole.h"
#include "Prompter.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

namespace {
void showError(const QSqlError& error) {
    Prompter::instance().message(Texts::get(QStringLiteral("sm_23")) + error.text());
}
} // namespace

bool SqlConsole::select(const QString& text, QSqlQueryModel& model) {
    if (!m_dm.isConnected()) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_23")) +
                                     QStringLiteral("Keine Verbindung zur Datenbank"));
        return false;
    }
    QSqlQuery q(m_dm.db());
    if (!q.exec(text)) {
        showError(q.lastError());
        model.clear();
        return false;
    }
    model.setQuery(std::move(q));
    while (model.canFetchMore())
        model.fetchMore(); // the grid shows every row
    if (model.lastError().isValid()) {
        showError(model.lastError());
        return false;
    }
    return true;
}

bool SqlConsole::execute(const QString& text) {
    if (!m_dm.isConnected()) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_23")) +
                                     QStringLiteral("Keine Verbindung zur Datenbank"));
        return false;
    }
    QSqlQuery q(m_dm.db());
    if (!q.exec(text)) {
        showError(q.lastError());
        return false;
    }
    Prompter::instance().message(Texts::get(QStringLiteral("sm_22")));
    return true;
}
