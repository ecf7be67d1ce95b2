#include "SaleScreen.h"
#include "AppState.h"
#include "Clock.h"
#include "DbHelpers.h"
#include "FiscalStep.h"
#include "Logging.h"
#include "MainWindowSettings.h"
#include "Prompter.h"
#include "ReceiptBooking.h"
#include "Tdm_datenbank.h"
#include "Tdm_tischeverwaltung.h"
#include "Texts.h"
#include "VatRates.h"
#include "VisitTickets.h"
#include <QLocale>

const QString SaleScreen::kBothModes = QStringLiteral(
    "Es kann nicht RKSV und KassenSichV (Österreich und Deutschland) gemeinsam betrieben werde!");

SaleScreen::SaleScreen(QSqlDatabase db, QObject* parent) : QObject(parent), m_grid(db), m_positions(db) {
    connect(&m_positions, &TablePositions::totalChanged, this, &SaleScreen::refreshTotals);
}

bool SaleScreen::databaseConnected() const {
    return Tdm_datenbank::exists() && m_positions.database().isOpen();
}

void SaleScreen::setTable(int table, const QString& label) {
    m_visit.tableNumberText = QString::number(table);
    m_visit.tableLabel = label;
}

void SaleScreen::setDiscountField(double value) {
    m_discount = value;
    m_discountText = QLocale().toString(value);
    Q_EMIT discountChanged(m_discountText);
}

TipCharge SaleScreen::tipCharge() const {
    TipCharge c;
    const auto table = m_visit.table();
    if (!table || !m_positions.isOpen() || m_positions.isEmpty() || !databaseConnected()) return c;
    const QString setting = mainWindowSettings().text(QStringLiteral("ed_itemtip.Text"));
    if (setting.trimmed().isEmpty()) return c;
    const ArticleRecord tip = Tdm_datenbank::instance().ReadArticleRecordByName(setting + QLatin1Char('%'));
    if (!tip.found) return c;
    c.percent = mainWindowSettings().value(QStringLiteral("sp_tip.Value")).toDouble();
    Position& p = c.position;
    p.Artikel = tip.Artikel;
    for (const Position& listed : m_positions.rows())
        if (listed.Artikel == tip.Artikel) {
            c.state = TipCharge::State::AlreadyOnTable;
            return c;
        }
    p.Tischnummer = *table;
    p.ArtikelName = tip.Name_AR;
    p.Einheit = tip.Einheit;
    p.Angestellter = QStringLiteral("zanqPro");
    p.Menge = 1;
    p.MengeAbrechnen = 1;
    // The share of the marked total, not rounded: the amount is rounded as every position's.
    p.Preis = c.percent * m_positions.total() / 100.0;
    p.PreisOriginal = p.Preis;
    p.Einkaufspreis = 0;
    p.Gesamt = RoundToCents(p.Preis);
    // The table's discount reaches the tip as any position once it is on the table.
    if (m_discount != 0) {
        p.RabattFuerAnzeige = m_discount;
        if (tip.Rabattfaehig) p.Rabatt = m_discount;
    }
    p.IstKuechenArtikel = tip.IstKuechenArtikel;
    p.IstSchankArtikel = tip.IstSchankArtikel;
    p.MWSTSatz = tip.MWST;
    p.Lagerfuehrung = tip.Lagerfuehrung ? 1 : 0;
    p.ZeitStempel = m_visit.visitTime;
    p.ZeitStempelString = m_visit.visitStamp;
    p.Markierung = QStringLiteral("N");
    c.state = TipCharge::State::Due;
    c.amount = p.markedAmount(AppState::instance().RoundingMode);
    return c;
}

void SaleScreen::refreshTotals() {
    SaleTotals t;
    const int roundingMode = AppState::instance().RoundingMode;
    t.marked = m_positions.total();
    t.toCollect = t.marked;
    if (m_positions.isOpen() && databaseConnected()) {
        try {
            t.tip = tipCharge();
            QList<Position> rows = m_positions.rows();
            if (t.tip.state == TipCharge::State::Due) {
                rows << t.tip.position;
                t.toCollect = t.marked + t.tip.amount;
                if (roundingMode != 0) t.toCollect = RoundToFiveCents(t.toCollect);
            }
            // The VAT split by the booking's own computation of the receipt.
            const VatRates vat = ReadVatRates();
            t.slots = TableSlotTotals(rows, {vat.A, vat.B, vat.C, vat.D}, roundingMode);
        } catch (const std::exception& e) {
            // A VAT rate that is no number: the booking names it; the screen shows no split.
            qCWarning(lcApp) << "sale totals incomplete:" << e.what();
        }
    }
    m_totals = t;
    Q_EMIT totalsChanged();
}

void SaleScreen::show(SaleScreenHost& host) {
    const bool connected = databaseConnected();
    // 1. A new visit has booked nothing yet.
    m_visit.booked = false;
    // 2. RKSV mode and till id from the settings row, unless the mode is on already.
    if (connected && !host.rksvMode()) {
        const TEinstellungen row = Tdm_datenbank::instance().ReadSettingsRecord();
        if (row.RKSV == 1) host.switchRksvOn();
        host.showTillId(row.KassenID);
    }
    host.showRksvButtons(host.rksvMode());
    // 3.–5. Kitchen-note caption, opening balance, booking buttons.
    host.prepareControls();
    // 6. From the first opening of the sale screen on, amounts are rounded to cents only.
    AppState::instance().RoundingMode = 0;
    // 7. Visit time and stamp.
    m_visit.begin(Clock::instance().now());
    // 8. " 1" and price level 1, the page "Kasse".
    m_quantity = QuantityKey::One;
    m_priceLevel = 1;
    Q_EMIT selectorsChanged();
    host.showSalePage();
    // 9. Totals and discount field 0.
    setDiscountField(0);
    // 10. The table's positions, fully marked, with the discount of its first position.
    const auto table = m_visit.table();
    if (connected && table) {
        Tdm_tischeverwaltung(m_positions.database()).markAllForSettlement(*table);
        m_positions.open(*table);
        if (!m_positions.isEmpty()) setDiscountField(m_positions.rows().first().RabattFuerAnzeige);
        m_positions.applyDiscount(m_discount);
    } else {
        m_positions.close();
    }
    // 11.
    host.focusPositions();
    // 12. Groups from 1, favourites from 1 with the favourites button red.
    if (connected) {
        m_grid.setShowPictures(host.showArticlePictures());
        m_grid.setFilter(0, 32767);
        m_grid.resetGroups();
        m_grid.resetArticles();
        m_grid.fillGroupPage(1);
        m_grid.favouritesClick();
    } else {
        m_grid.resetGroups();
        m_grid.resetArticles();
    }
    Q_EMIT gridChanged();
    // 13.
    host.setCurrencyFormat(AppState::instance().CurrencySymbol);
    // 14. Both fiscal modes at once are reported; ordering stays possible.
    if (host.rksvMode() && host.kassenSichVMode()) {
        Prompter::instance().message(kBothModes);
        if (connected) Tdm_datenbank::instance().audit(kBothModes.left(150));
    }
}

void SaleScreen::close(SaleScreenHost& host) {
    const auto table = m_visit.table();
    // 1.
    if (databaseConnected()) m_positions.reopen();
    // 2. This visit's orders, unless a booking was made.
    FiscalStep& fiscal = FiscalStep::instance();
    if (table && m_positions.isOpen() && !m_positions.isEmpty() && !m_visit.booked && fiscal.logsOrders()) {
        QList<OrderLine> lines;
        for (const Position& p :
             Tdm_barverkaeufe_g(m_positions.database()).visitOrders(*table, m_visit.visitStamp))
            lines << OrderLine{p.Menge, p.ArtikelName, p.Preis};
        fiscal.logVisitOrders(*table, lines);
    }
    // 3.
    host.closePageDatasets();
    if (!table) return;
    // 4. Errors of the floor plan's refresh are ignored.
    try {
        host.refreshTableObject(*table);
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "table object not refreshed:" << e.what();
    }
    // 5.
    if (host.printKitchenTickets()) VisitTickets::instance().printKitchenTicket(*table, m_visit);
    if (host.printBarTickets()) VisitTickets::instance().printBarTicket(*table, m_visit);
}

void SaleScreen::setQuantityKey(QuantityKey key) {
    m_quantity = key;
    Q_EMIT selectorsChanged();
}

void SaleScreen::setPriceLevel(int level) {
    m_priceLevel = level >= 1 && level <= 3 ? level : 1;
    Q_EMIT selectorsChanged();
}

void SaleScreen::articleClick(int index) {
    if (index < 0 || index >= ButtonGrid::ArticleSlots) return;
    const ArticleSlot& slot = m_grid.article(index);
    if (!m_visit.table() || slot.isEmpty() || !slot.data || !m_positions.isOpen()) return;
    m_positions.addArticle(*slot.data, m_quantity, m_priceLevel, m_visit);
    if (m_discount != 0) {
        try {
            m_positions.applyDiscount(m_discount);
        } catch (const std::exception& e) {
            qCWarning(lcDb) << "discount not applied to the new positions:" << e.what();
        }
    }
    setQuantityKey(QuantityKey::One);
}

SaleScreen::DiscountInput SaleScreen::discountEdited(const QString& text) {
    bool ok = false;
    const double value = ParseDecimal(text, &ok);
    if (!ok) return DiscountInput::NotANumber;
    // A discount outside 0–100 would make negative or inflated amounts.
    if (value < 0 || value > 100) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_6")));
        return DiscountInput::Refused;
    }
    m_discount = value;
    m_discountText = text;
    try {
        m_positions.applyDiscount(value);
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "discount not applied:" << e.what();
    }
    return DiscountInput::Applied;
}

bool SaleScreen::kitchenNotePossible() {
    if (m_positions.current()) return true;
    Prompter::instance().message(Texts::get(QStringLiteral("sm_58")));
    return false;
}

bool SaleScreen::transferPossible() {
    if (m_visit.table() && !m_positions.isEmpty()) return true;
    Prompter::instance().message(Texts::get(QStringLiteral("sm_62")));
    return false;
}

void SaleScreen::buttonLayoutChanged() {
    m_grid.fillGroupPage(1);
    m_grid.favouritesClick();
    Q_EMIT gridChanged();
}
