#include "ReceiptBooking.h"
#include "AppState.h"
#include "CashBook.h"
#include "Clock.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "FiscalStep.h"
#include "Logging.h"
#include "MainWindowSettings.h"
#include "Prompter.h"
#include "ReportOutput.h"
#include "ReportPrinter.h"
#include "SaleScreen.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include "TrainingMode.h"
#include "VatRates.h"
#include <QHash>
#include <cmath>
#include <optional>

const QString ReceiptBooking::kBothModes = QStringLiteral(
    "Es kann nicht RKSV und KassenSichV (Österreich und Deutschland) gemeinsam betrieben werde!");
const QString ReceiptBooking::kTipAlreadyThere =
    QStringLiteral("Tip Item already in List!\r\rPlease delete Tip Item from List and try again!");
const QString ReceiptBooking::kPeriodNotANumber = QStringLiteral("Periode must be a number!");
const QString ReceiptBooking::kNoReceiptNumber = QStringLiteral("Barverkaufsnummer ermitteln gescheitert!");
const QString ReceiptBooking::kNothingPrinted = QStringLiteral("keine Daten für Barverkauf gefunden");
const QString ReceiptBooking::kErrorAudit = QStringLiteral("Fehler Gastrobarverkaufspeicherung: ");
namespace {
const QString kProFormaAudit = QStringLiteral("Hilfszettel wurde gedruckt.Tisch ");

bool rksvOn() {
    return saleWindowSettings().checked(QStringLiteral("sw_rksv2017.StateOn"));
}
bool kassenSichVOn() {
    return saleWindowSettings().checked(QStringLiteral("sw_kassensichv.StateOn"));
}

// What this visit leaves on the table after its receipt (a partial settlement, a pro-forma note) is an
// open order like any other; closing the window after a booking logs none, so it is logged here. The
// receipt stands whatever the log does: its failure was reported by the fiscal step.
void logOpenOrders(SaleScreen& screen) {
    FiscalStep& fiscal = FiscalStep::instance();
    if (!fiscal.logsOrders()) return;
    try {
        TablePositions& positions = screen.positions();
        QList<OrderLine> lines;
        for (const Position& p : Tdm_barverkaeufe_g(positions.database())
                                     .visitOrders(positions.table(), screen.visit().visitStamp))
            lines << OrderLine{p.Menge, p.ArtikelName, p.Preis};
        if (!lines.isEmpty()) fiscal.logVisitOrders(positions.table(), lines);
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "open orders of the table not logged:" << e.what();
    }
}
} // namespace

SlotAmounts TableSlotTotals(const QList<Position>& positions, const std::array<double, 4>& rates,
                            int roundingMode) {
    Tdm_datenbank& dm = Tdm_datenbank::instance();
    QHash<QString, std::optional<int>> slotOf; // article → its current VAT slot (none: deleted), read once
    std::array<double, 4> gross{};
    SlotAmounts t;
    double total = 0;
    for (const Position& p : positions) {
        const double amount = p.markedAmount(roundingMode);
        total += amount;
        auto it = slotOf.find(p.Artikel);
        if (it == slotOf.end()) {
            const ArticleRecord a = dm.ReadArticleRecord(p.Artikel);
            it = slotOf.insert(p.Artikel, a.found ? std::optional<int>(a.MWST) : std::nullopt);
        }
        const int slot = it->value_or(p.MWSTSatz); // a deleted article's position keeps its own slot
        if (slot >= 1 && slot <= 4) gross[slot - 1] += amount;
    }
    t.gross = roundingMode != 0 ? RoundToFiveCents(total) : total;
    for (int i = 0; i < 4; ++i) {
        const double r = rates[i];
        const double netBefore = (r != 0 && r != -100) ? gross[i] * 100.0 / (100.0 + r) : gross[i];
        double vat = RoundToCents(r / 100.0 * netBefore);
        if (roundingMode != 0) vat = RoundToFiveCents(vat);
        t.vat[i] = vat;
        t.net[i] = gross[i] - vat;
    }
    return t;
}

bool ReceiptBooking::book(const BookingButton& button, SaleScreen& screen) {
    Tdm_datenbank& dm = Tdm_datenbank::instance();
    m_tipPositionX = 0;
    // 1. One country's fiscal rules at a time.
    if (rksvOn() && kassenSichVOn()) {
        Prompter::instance().message(kBothModes);
        dm.audit(kBothModes.left(150));
        return false;
    }
    // 3./4. The signature device must be ready before anything is numbered, for every button.
    if (!FiscalStep::instance().readyForReceipt(false)) return false;
    // 5.
    const QDateTime bookingTime = Clock::instance().now();
    // 6.
    TablePositions& positions = screen.positions();
    if (!positions.isOpen()) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_8")));
        return false;
    }
    if (positions.isEmpty()) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_9")));
        return false;
    }
    bool periodOk = false;
    const int period =
        saleWindowSettings().text(QStringLiteral("ed_periode_bv.Text")).trimmed().toInt(&periodOk);
    if (!periodOk) {
        Prompter::instance().message(kPeriodNotANumber);
        return false;
    }
    // 7. A rate that is no number throws its conversion error: nothing is booked.
    const VatRates vat = ReadVatRates();
    const std::array<double, 4> rates{vat.A, vat.B, vat.C, vat.D};
    // 8.
    if (!button.proForma && !addTip(screen)) return false;
    // 9.
    const int roundingMode = AppState::instance().RoundingMode;
    const SlotAmounts totals = TableSlotTotals(positions.rows(), rates, roundingMode);
    if (std::fabs(totals.gross - positions.total()) > 0.01) {
        withdrawTip(screen);
        Prompter::instance().message(Texts::get(QStringLiteral("sm_12")));
        return false;
    }
    m_lastTotals = totals;
    // 10.
    if (button.proForma) {
        try {
            dm.audit((kProFormaAudit + screen.visit().tableNumberText.trimmed()).left(150));
        } catch (const std::exception&) {
        }
    }
    // 11.–20. A booking the database refused because another till wrote at the same moment is
    // written once more; a second refusal is an error like any other.
    for (int attempt = 1;; ++attempt) {
        try {
            writeReceipt(button, screen, period, bookingTime, rates);
            break;
        } catch (const std::exception& e) {
            if (attempt == 1 && dynamic_cast<const EDatabaseConflict*>(&e)) continue;
            const QString error = QString::fromUtf8(e.what());
            // The table stays as it was before the booking: the tip it added goes again.
            withdrawTip(screen);
            positions.reopen();
            Prompter::instance().message(Texts::get(QStringLiteral("sm_13")) + error);
            dm.audit((kErrorAudit + error).left(150));
            return false;
        }
    }
    positions.reopen();
    logOpenOrders(screen);
    // 21. The window sets the booked flag and closes.
    return true;
}

bool ReceiptBooking::addTip(SaleScreen& screen) {
    m_tipPositionX = 0;
    // The charge the screen showed as part of the amount to collect, built the same way.
    TipCharge charge = screen.tipCharge();
    if (charge.state == TipCharge::State::None) return true;
    TablePositions& positions = screen.positions();
    Tdm_barverkaeufe_g data(positions.database());
    const int table = positions.table();
    if (charge.state == TipCharge::State::AlreadyOnTable || data.hasArticle(table, charge.position.Artikel)) {
        Prompter::instance().message(kTipAlreadyThere);
        return false;
    }
    Position& p = charge.position;
    p.Position_X = data.nextPositionNumber(table);
    data.insertPosition(p);
    m_tipPositionX = p.Position_X;
    positions.reopen();
    if (screen.discount() != 0) positions.applyDiscount(screen.discount());
    return true;
}

void ReceiptBooking::withdrawTip(SaleScreen& screen) {
    if (m_tipPositionX == 0) return;
    TablePositions& positions = screen.positions();
    try {
        Tdm_barverkaeufe_g(positions.database()).deletePosition(positions.table(), m_tipPositionX);
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "tip position not withdrawn:" << e.what();
    }
    m_tipPositionX = 0;
    positions.reopen();
}

void ReceiptBooking::writeReceipt(const BookingButton& button, SaleScreen& screen, int period,
                                  const QDateTime& time, const std::array<double, 4>& rates) {
    Tdm_datenbank& dm = Tdm_datenbank::instance();
    TablePositions& positions = screen.positions();
    QSqlDatabase db = positions.database();
    Tdm_barverkaeufe_g data(db);
    const int table = positions.table();
    const SlotAmounts& totals = m_lastTotals;
    const double barBetrag = RoundToCents(positions.total());

    const int till = SaleWindowTillNumber();

    Transaction transaction(db);
    // The table's positions stay locked until the commit, and they must still be the ones settled.
    if (!positions.lockUnchanged() && !button.proForma)
        throw ETestException(TablePositions::kChangedElsewhere);
    // 12.
    int number = 0;
    if (button.proForma) {
        number = -till;
        data.deleteProFormaNote(till);
    } else {
        number = dm.NextReceiptNumber();
        if (number == -1) throw ETestException(kNoReceiptNumber);
    }
    // 13.
    const bool german = kassenSichVOn();
    ReceiptRowValues row;
    row.Firma = 1;
    row.Periode_bv = period;
    row.Barverkauf_nr = number;
    row.Erfassung = time;
    row.Kassa = till;
    row.KassenID =
        saleWindowSettings()
            .text(german ? QStringLiteral("ed_kassenID2.Text") : QStringLiteral("ed_kassenID.Text"))
            .trimmed();
    row.Tischnummer = table;
    row.Tischbezeichnung = screen.visit().tableLabel.trimmed();
    row.Angestellte = AppState::instance().AuditUser;
    row.BarBetrag = barBetrag;
    for (int i = 0; i < 4; ++i) {
        row.MWSTBetrag[i] = RoundToCents(totals.vat[i]);
        row.NettoBetrag[i] = totals.net[i];
    }
    row.Zahlungsart = button.paymentType;
    row.Barbetrag2 = button.paymentType == 0 ? barBetrag : 0;
    row.SatzTyp = button.satzTyp;
    row.Benutzerdatum = Clock::instance().now();
    // A pro-forma note is no receipt: it is never marked.
    const bool training = !button.proForma && TrainingMode::on();
    row.Training = training;
    bool allSettled = true;
    int positionX = 0;
    // The line ids follow the highest one, drawn once: its sequence stays locked until the commit.
    int lineId = 0;
    for (const Position& p : positions.rows()) {
        ++positionX;
        if (p.MengeAbrechnen == 0) allSettled = false;
        if (p.Artikel.trimmed().isEmpty() || p.MengeAbrechnen == 0) continue;
        lineId = lineId == 0 ? dm.NextReceiptLineId() : lineId + 1;
        row.ID_Barverkaufspositionen = lineId;
        row.Position_X = positionX;
        row.Artikel = p.Artikel;
        row.ArtikelName = p.ArtikelName;
        row.Menge = p.MengeAbrechnen;
        row.Preis = p.Preis;
        row.PreisOriginal = p.PreisOriginal;
        row.Rabatt = p.Rabatt;
        row.Einkaufspreis = p.Einkaufspreis;
        row.RabattFuerAnzeige = p.RabattFuerAnzeige;
        row.KuechenInfo = p.KuechenInfo;
        row.MwStProzent = p.MWSTSatz >= 1 && p.MWSTSatz <= 4 ? rates[p.MWSTSatz - 1] : 0;
        data.insertReceiptRow(row);
    }
    // 14./15. The country's fiscal step signs or logs the receipt and stores its result on the rows.
    if (!button.proForma) {
        FiscalReceipt fiscal;
        fiscal.firma = 1;
        fiscal.periode = period;
        fiscal.nummer = number;
        fiscal.bookingTime = time;
        fiscal.total = barBetrag;
        for (int i = 0; i < 4; ++i)
            fiscal.gross[i] = RoundToCents(totals.vat[i]) + totals.net[i];
        fiscal.paymentType = button.paymentType;
        fiscal.table = table;
        fiscal.allSettled = allSettled;
        fiscal.training = training;
        FiscalStep::instance().recordReceipt(fiscal);
    }
    // 16.
    if (button.prints) {
        // A missing printer throws and rolls the booking back; only printing switched off skips it.
        const PrintJob job = PrinterFromSettings(mainWindowSettings(), 1);
        if (!PrintingSwitchedOff(job)) {
            ReportPrinter printer(db,
                                  ReceiptSettings::fromSettings(mainWindowSettings(), saleWindowSettings(),
                                                                rates, AppState::instance().CurrencySymbol));
            if (!printer.PrintReceipt(1, period, number, true, false, job.copies, job.paperBin, job.paperName,
                                      job.printerName))
                throw ETestException(kNothingPrinted);
        }
    }
    if (!button.proForma) {
        // 17.
        data.removeSettledQuantities(table);
        // 18. Training moves no money: it stays out of the cash book.
        if (!training && saleWindowSettings().checked(QStringLiteral("sw_kassenbuch.StateOn")))
            CashBook(dm).AddCashBookSale(1, period, number, CashBook::SaleReason, totals, time,
                                         button.paymentType);
    } else {
        // 19.
        data.deleteProFormaNote(till);
    }
    // 20.
    transaction.commit();
    m_lastNumber = number;
}
