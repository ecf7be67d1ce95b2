/*
 * Builds the article-journal page: a span editor (start and end date and time) with buttons, a
 * read-only table, print and export controls and a total field. It hands each action to a
 * JournalPage that core() creates only once the database exists. Most handlers fetch that core
 * through core() and return quietly while it is absent; calls on it that may fail run inside
 * Guarded. After an action the page reads the span, the sort state and the total back from the
 * core, so the editors and the total field mirror the core's state rather than keeping their own.
 */
#include "ArtikeljournalPage.h"
#include "AppState.h"
#include "ApplicationErrors.h"
#include "ExportWizard.h"
#include "JournalPage.h"
#include "Languages.h"
#include "PageControls.h"
#include "Money.h"
#include "Tdm_datenbank.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace PageControls;

namespace {
// Day-first date editor with a calendar popup; the object name is set from the given name so each
// editor can be found by it.
QDateEdit* dateEdit(QWidget* parent, const char* name) {
    auto* e = new QDateEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setCalendarPopup(true);
    return e;
}

// Seconds are shown so a span can start or end on a given second; the time reaches the core
// unchanged through setStartTime and setEndTime.
QTimeEdit* timeEdit(QWidget* parent, const char* name) {
    auto* e = new QTimeEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return e;
}

} // namespace

ArtikeljournalPage::ArtikeljournalPage(QWidget* parent)
    : SalePage(QStringLiteral("ts_journal"), QStringLiteral("Artikeljournal"), parent),
      m_currency(AppState::instance().CurrencySymbol) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    // Row 0 holds the start date and time, row 1 the end; column 5 stretches, which pushes
    // "sichern" in column 6 to the right edge.
    auto* span = new QGridLayout;
    ed_vondatumj = dateEdit(this, "ed_vondatumj");
    ed_bisdatumj = dateEdit(this, "ed_bisdatumj");
    ed_vonzeit = timeEdit(this, "ed_vonzeit");
    ed_biszeit = timeEdit(this, "ed_biszeit");
    span->addWidget(labelFor(ed_vondatumj, QStringLiteral("von Datum")), 0, 0);
    span->addWidget(ed_vondatumj, 0, 1);
    span->addWidget(labelFor(ed_vonzeit, QStringLiteral("von Zeit")), 0, 2);
    span->addWidget(ed_vonzeit, 0, 3);
    span->addWidget(labelFor(ed_bisdatumj, QStringLiteral("bis Datum")), 1, 0);
    span->addWidget(ed_bisdatumj, 1, 1);
    span->addWidget(labelFor(ed_biszeit, QStringLiteral("bis Zeit")), 1, 2);
    span->addWidget(ed_biszeit, 1, 3);
    QAbstractButton* btn_heute = button(this, "btn_heute", QStringLiteral("Heute"));
    QAbstractButton* btn_journalneu =
        button(this, "btn_journalneu", QStringLiteral("Journaldaten neu anzeigen"));
    span->addWidget(btn_heute, 0, 4);
    span->addWidget(btn_journalneu, 1, 4);
    span->setColumnStretch(5, 1);
    QAbstractButton* btn_sichern = button(this, "btn_sichern", QStringLiteral("sichern"));
    span->addWidget(btn_sichern, 0, 6);
    layout->addLayout(span);

    gr_journal = new QTableView(this);
    gr_journal->setObjectName(QStringLiteral("gr_journal"));
    gr_journal->setAccessibleName(QStringLiteral("Artikeljournal"));
    // Rows are read-only and selected one at a time; showTotal selects row 0 after each load.
    gr_journal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gr_journal->setSelectionBehavior(QAbstractItemView::SelectRows);
    gr_journal->setSelectionMode(QAbstractItemView::SingleSelection);
    gr_journal->verticalHeader()->hide();
    // Clicks on a header go to columnTitleClick, which leaves the sorting to the core instead of
    // the view.
    gr_journal->horizontalHeader()->setSectionsClickable(true);
    gr_journal->horizontalHeader()->setStretchLastSection(true);
    // One delegate, parented to the table, serves both the quantity and the amount column,
    // right-aligned through FormatAmount on the value as a double.
    auto* amounts = new FormattingDelegate([](const QVariant& v) { return FormatAmount(v.toDouble()); },
                                           Qt::AlignRight, gr_journal);
    gr_journal->setItemDelegateForColumn(JournalPage::MengeColumn, amounts);
    gr_journal->setItemDelegateForColumn(JournalPage::Betrag, amounts);
    // The lambda ignores the value, so every row of column M shows the same filled circle.
    gr_journal->setItemDelegateForColumn(
        JournalPage::M, new FormattingDelegate([](const QVariant&) { return QStringLiteral("\u25CF"); },
                                               Qt::AlignHCenter, gr_journal));
    gr_journal->setItemDelegateForColumn(
        JournalPage::ErfassungColumn,
        new FormattingDelegate(
            [](const QVariant& v) { return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")); },
            Qt::AlignLeft, gr_journal));
    layout->addWidget(gr_journal, 1);

    auto* bottom = new QHBoxLayout;
    QAbstractButton* btn_vorschau = button(this, "btn_vorschau_journal", QStringLiteral("Vorschau"));
    QAbstractButton* btn_drucken = button(this, "btn_drucken_journal", QStringLiteral("Drucken"));
    cb_artikeljournalnurgruppensumme =
        checkBox(this, "cb_artikeljournalnurgruppensumme", QStringLiteral("nur Gruppensumme drucken"));
    QAbstractButton* btn_export = button(this, "btn_export", QStringLiteral("Export"));
    bottom->addWidget(btn_vorschau);
    bottom->addWidget(btn_drucken);
    bottom->addWidget(cb_artikeljournalnurgruppensumme);
    bottom->addWidget(btn_export);
    bottom->addStretch();
    ed_gesamt_journal = figure(this, "ed_gesamt_journal", QStringLiteral("Gesamt"));
    ed_gesamt_journal->setMinimumWidth(140);
    bottom->addWidget(labelFor(ed_gesamt_journal, QStringLiteral("Gesamt")));
    bottom->addWidget(ed_gesamt_journal);
    layout->addLayout(bottom);

    connect(btn_heute, &QAbstractButton::clicked, this, &ArtikeljournalPage::btn_heuteClick);
    connect(btn_journalneu, &QAbstractButton::clicked, this, &ArtikeljournalPage::btn_journalneuClick);
    // Both buttons share printClick; only the preview flag differs.
    connect(btn_vorschau, &QAbstractButton::clicked, this, [this] { printClick(true); });
    connect(btn_drucken, &QAbstractButton::clicked, this, [this] { printClick(false); });
    connect(btn_export, &QAbstractButton::clicked, this, &ArtikeljournalPage::btn_exportClick);
    connect(btn_sichern, &QAbstractButton::clicked, this, &ArtikeljournalPage::btn_sichernClick);
    connect(gr_journal->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ArtikeljournalPage::columnTitleClick);
    // QCheckBox::clicked fires only on user clicks, not on setChecked, so showSpan can set the box
    // without handing the value back to the core.
    connect(cb_artikeljournalnurgruppensumme, &QCheckBox::clicked, this, [this](bool on) {
        if (JournalPage* c = core()) c->setGroupSumsOnly(on);
    });
    // Times go to the core at once, while dates go only when "Journaldaten neu anzeigen" is
    // pressed.
    connect(ed_vonzeit, &QTimeEdit::timeChanged, this, [this](const QTime& t) {
        if (JournalPage* c = core()) c->setStartTime(t);
    });
    connect(ed_biszeit, &QTimeEdit::timeChanged, this, [this](const QTime& t) {
        if (JournalPage* c = core()) c->setEndTime(t);
    });
    // When texts are loaded, the page's captions are set again through renameByText.
    connect(&TextEvents::instance(), &TextEvents::textsLoaded, this, [this] { renameByText(this); });

    // While the database is missing, both calls do nothing; the core is then created by the first
    // handler that calls core().
    core();
    showSpan();
}

ArtikeljournalPage::~ArtikeljournalPage() = default;

// Creates the JournalPage at most once and returns null until Tdm_datenbank exists; callers must
// check the pointer.
JournalPage* ArtikeljournalPage::core() {
    if (!m_core && Tdm_datenbank::exists()) {
        m_core = std::make_unique<JournalPage>(Tdm_datenbank::instance());
        gr_journal->setModel(&m_core->list());
        // Each showing rebuilds the columns: they get their widths again.
        connect(&m_core->list(), &QAbstractItemModel::modelReset, gr_journal, [this] {
            gr_journal->setColumnWidth(JournalPage::M, 30);
            gr_journal->setColumnWidth(JournalPage::ErfassungColumn, 150);
            gr_journal->setColumnWidth(JournalPage::Bezeichnung, 240);
        });
        // Fills the editors from the new core's span right away.
        showSpan();
    }
    return m_core.get();
}

void ArtikeljournalPage::showSpan() {
    if (!m_core) return;
    const JournalSpan s = m_core->span();
    // Only the time editors are connected to the core, so only they are blocked; otherwise writing
    // the core's times back would set them on the core again.
    const QSignalBlocker b1(ed_vonzeit), b2(ed_biszeit);
    ed_vondatumj->setDate(s.firstDay);
    ed_bisdatumj->setDate(s.lastDay);
    ed_vonzeit->setTime(s.startTime);
    ed_biszeit->setTime(s.endTime);
    cb_artikeljournalnurgruppensumme->setChecked(m_core->groupSumsOnly());
}

void ArtikeljournalPage::showTotal() {
    // With no core, or a closed list, the field is emptied; visitClosing relies on this after
    // closing the list.
    const bool open = m_core && m_core->isOpen();
    ed_gesamt_journal->setText(open ? FormatCurrencyAmount(m_core->total(), m_currency) : QString());
    if (open && m_core->list().rowCount() > 0) gr_journal->selectRow(0);
}

void ArtikeljournalPage::setCurrencyFormat(const QString& currency) {
    m_currency = currency;
    showTotal();
}

void ArtikeljournalPage::showEvent(QShowEvent* event) {
    SalePage::showEvent(event);
    // A non-spontaneous show comes from the application itself, not from the window system, so
    // each activation of the page resets the journal to today.
    if (!event->spontaneous()) btn_heuteClick(); // the page activated
}

void ArtikeljournalPage::visitClosing() {
    if (m_core) m_core->list().close();
    showTotal();
}

void ArtikeljournalPage::btn_heuteClick() {
    JournalPage* c = core();
    if (!c) return;
    // showToday changes the core's span, so the editors are then filled from it again.
    Guarded([c] { c->showToday(); });
    showSpan();
    showTotal();
}

void ArtikeljournalPage::btn_journalneuClick() {
    JournalPage* c = core();
    if (!c) return;
    // The dates are only handed over here; the times are sent again so the core has exactly what
    // the editors show before it reloads.
    c->setDays(ed_vondatumj->date(), ed_bisdatumj->date());
    c->setStartTime(ed_vonzeit->time());
    c->setEndTime(ed_biszeit->time());
    Guarded([c] { c->refresh(); });
    showTotal();
}

void ArtikeljournalPage::columnTitleClick(int column) {
    JournalPage* c = core();
    if (!c) return;
    bool sorted = false;
    // sorted starts false, so the total is refreshed only when the core reports a sort; the
    // indicator follows the core's sort state in every case.
    Guarded([&] { sorted = c->sortByColumn(column); });
    QHeaderView* header = gr_journal->horizontalHeader();
    // A negative sort column means unsorted, and the indicator is hidden.
    header->setSortIndicatorShown(c->sortColumn() >= 0);
    if (c->sortColumn() >= 0)
        header->setSortIndicator(c->sortColumn(),
                                 c->sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (sorted) showTotal();
}

void ArtikeljournalPage::printClick(bool preview) {
    JournalPage* c = core();
    if (!c) return;
    Guarded([&] { c->print(preview); });
    showTotal(); // the printout sets the rounding to cents
}

void ArtikeljournalPage::btn_exportClick() {
    // Nothing is exported unless the list is open; the export works on the table view as it is
    // displayed.
    if (!m_core || !m_core->isOpen()) return;
    ExportWizard::exportView(*gr_journal, QStringLiteral("Artikeljournal"), this);
}

void ArtikeljournalPage::btn_sichernClick() {
    // The backup runs only when a core exists, inside Guarded like the other calls on the core.
    if (JournalPage* c = core()) Guarded([c] { c->backup(); });
}
