/*
 * Keeps the state of the article journal page. The days of the span are members, while its start
 * and end times and the group-sums flag are read from and written to the sale window's settings
 * each time. refresh() turns the sort column into an order clause, puts the journal rows into the
 * list model and then computes the total. reportData() and print() build the article journal from
 * the same span and till, and backup() copies the database into the folder stored in the settings.
 */
#include "JournalPage.h"
#include "AppState.h"
#include "Backup.h"
#include "Clock.h"
#include "MainWindowSettings.h"
#include "Prompter.h"
#include "ReceiptLineName.h"
#include "Money.h"
#include "ReportOutput.h"
#include "Tdm_datenbank.h"
#include "Texts.h"

namespace {
// The times are not kept in members, so every span() reads what the settings hold at that moment.
const QString StartTimeKey = QStringLiteral("ed_vonzeit.Time");
const QString EndTimeKey = QStringLiteral("ed_biszeit.Time");
const QString GroupSumsKey = QStringLiteral("cb_artikeljournalnurgruppensumme.Checked");

// The "Betrag" value is computed per row from price, quantity and discount with the program-wide
// rounding mode; it is not a column of the result, which is why it cannot be sorted.
QVariant lineAmount(const QSqlRecord& r) {
    return PositionAmount(r.value(QStringLiteral("Preis")).toDouble(),
                          r.value(QStringLiteral("Menge")).toDouble(),
                          r.value(QStringLiteral("Rabatt")).toDouble(), AppState::instance().RoundingMode);
}

// The entries must stay in the order of JournalPage::Column, since sortExpression and the list use
// the same indices; "M" always shows 0.
QList<QueryListModel::Column> columns() {
    return {{QStringLiteral("M"), QString(), [](const QSqlRecord&) { return QVariant(0); }},
            {QStringLiteral("gr_journal_erfassung"), QStringLiteral("Erfassung"), {}},
            {QStringLiteral("gr_journal_artikel"), QStringLiteral("Artikel"), {}},
            {QStringLiteral("gr_journal_bezeichnung"), QStringLiteral("Name_AR"), {}},
            {QStringLiteral("gr_journal_menge"), QStringLiteral("Menge"), {}},
            {QStringLiteral("gr_journal_betrag"), QString(), lineAmount},
            {QStringLiteral("MwSt. %"), QStringLiteral("MwStProzent"), {}},
            {QStringLiteral("Nr."), QStringLiteral("Barverkauf_nr"), {}}};
}

// An empty result marks a column that cannot be sorted ("M" and "Betrag"), which sortByColumn
// turns down.
QString sortExpression(int column) {
    switch (column) {
    case JournalPage::ErfassungColumn:
        return QStringLiteral("BarverkaeufeGastro.Erfassung");
    case JournalPage::ArtikelColumn:
        return QStringLiteral("BarverkaeufeGastro.Artikel");
    case JournalPage::Bezeichnung:
        return ReceiptLineName();
    case JournalPage::MengeColumn:
        return QStringLiteral("BarverkaeufeGastro.Menge");
    case JournalPage::MwSt:
        return QStringLiteral("BarverkaeufeGastro.MwStProzent");
    case JournalPage::Nr:
        return QStringLiteral("BarverkaeufeGastro.Barverkauf_nr");
    default:
        return {};
    }
}
} // namespace

// The starting span is today up to tomorrow, the same as showToday(), but no rows are loaded until
// refresh().
JournalPage::JournalPage(Tdm_datenbank& dm)
    : m_dm(dm), m_journal(dm.db()), m_list(columns()), m_first(Clock::instance().today()),
      m_last(Clock::instance().today().addDays(1)) {}

JournalSpan JournalPage::span() const {
    const WindowSettings& s = saleWindowSettings();
    return JournalSpan{m_first, m_last, s.value(StartTimeKey).toTime(), s.value(EndTimeKey).toTime()};
}

void JournalPage::setDays(const QDate& first, const QDate& last) {
    m_first = first;
    m_last = last;
}

void JournalPage::setStartTime(const QTime& time) {
    saleWindowSettings().setValue(StartTimeKey, time);
}

void JournalPage::setEndTime(const QTime& time) {
    saleWindowSettings().setValue(EndTimeKey, time);
}

bool JournalPage::groupSumsOnly() const {
    return saleWindowSettings().checked(GroupSumsKey);
}

void JournalPage::setGroupSumsOnly(bool on) {
    saleWindowSettings().setValue(GroupSumsKey, on);
}

void JournalPage::showToday() {
    const QDate today = Clock::instance().today();
    setDays(today, today.addDays(1));
    refresh();
}

void JournalPage::refresh() {
    // The total is reset first, so a span that ends before it starts leaves "Gesamt" at 0.
    m_total = 0;
    const JournalSpan s = span();
    QString order;
    // Without a sort column the order stays empty and the journal's own order applies.
    if (m_sortColumn >= 0)
        order =
            sortExpression(m_sortColumn) + (m_descending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
    const int company = AppState::instance().CompanyNumber;
    // The rows are handed to the list before the span is checked.
    m_list.show(m_journal.Rows(company, m_till, s, order));
    if (s.end() < s.start()) {
        Prompter::instance().message(QStringLiteral("Das Ende des Zeitraums liegt vor seinem Beginn!"));
        return;
    }
    m_total = m_journal.Total(company, m_till, s, AppState::instance().RoundingMode);
}

bool JournalPage::sortByColumn(int column) {
    if (sortExpression(column).isEmpty()) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_19")));
        return false;
    }
    // For example, clicking "Menge" sorts ascending, clicking it again sorts descending, and
    // clicking "Artikel" then starts again ascending.
    m_descending = column == m_sortColumn ? !m_descending : false;
    m_sortColumn = column;
    // While the list is closed, only the order is kept, and it takes effect at the next refresh().
    if (isOpen()) refresh();
    return true;
}

JournalReportData JournalPage::reportData() const {
    return m_journal.BuildReport(AppState::instance().CompanyNumber, m_till, span(), groupSumsOnly(),
                                 mainWindowSettings().text(QStringLiteral("ed_firma.Text")),
                                 AppState::instance().CurrencySymbol);
}

bool JournalPage::print(bool preview) {
    if (!isOpen()) return false;
    // The check uses the rows already shown, not a fresh query of the span.
    if (m_list.rowCount() == 0) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_18")));
        return false;
    }
    const ReportDocument document = ArticleJournal::layout(reportData());
    if (preview)
        ReportOutput::instance().preview(document);
    else
        ReportOutput::instance().print(document, PrinterFromSettings(mainWindowSettings(), 1));
    return true;
}

bool JournalPage::backup() {
    const QString folder = saleWindowSettings().text(QStringLiteral("ed_datenbanksichern.Text"));
    const bool written = BackupDatabase(m_dm, folder, Clock::instance().now());
    Prompter::instance().message(written ? QStringLiteral("Datenbank wurde gesichert.")
                                         : QStringLiteral("Sicherungskopie konnte nicht erstellt werden!"));
    return written;
}
