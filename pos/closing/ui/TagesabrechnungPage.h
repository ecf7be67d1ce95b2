#pragma once
#include "ReceiptActions.h"
#include "SalePage.h"
#include <array>
#include <memory>

class ClosingPage;
class SystemPrintDialog;
class QueryListModel;
class QAbstractButton;
class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

// The page "Tagesabrechnungen": the open day's receipts with their total, the daily closing with its
// cash fields and X-BON, the closings of a period with the selected closing's receipts, totals,
// Z-BON and period report, the payment filter, and the receipt actions (preview, reprint,
// cancellation, payment-type change). The page shows the state of ClosingPage and ReceiptActions
// and forwards its events to them.
class TagesabrechnungPage : public SalePage {
    Q_OBJECT
public:
    explicit TagesabrechnungPage(QWidget* parent = nullptr);
    ~TagesabrechnungPage() override;

    // The opening balance of the closing starts every visit at 0.
    void visitShown() override;
    void visitClosing() override;
    void setCurrencyFormat(const QString& currency) override;

    // pc_mainChange: the page became active (lists opened) or another page did (lists closed).
    void activate();
    void deactivate();

    // Handlers of the page's controls.
    void cbs_barClick();
    void btn_neuanzeigenClick();
    void btn_vorschau_bon_heuteClick();
    void btn_drucken_bon_heuteClick(bool beleg);
    void btn_storno_bon_heuteClick();
    void btn_zahlungsartaendernClick();
    void btn_vorschau_bonClick();
    void btn_drucken_bonClick(bool beleg);
    void btn_storno_bonClick();
    void btn_kassa_abrechnenClick();
    void btn_tagesabrechnungClick();
    void btn_tagesabrechnung_wClick();
    void btn_tagesabrechnungenClick();
    // "FA" (page "Kasse", Austrian mode): the DEP of the closings list's period and register;
    // nothing before the list was first opened.
    void btn_finanzamtClick();
    // The register of the closings list (ed_kassafilter); the booking register before the page was
    // first shown.
    int registerFilter() const;

    ClosingPage* core() const { return m_core.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildOpenDaySide(QWidget* parent);
    QWidget* buildClosingsSide(QWidget* parent);
    bool ensureCore();
    std::unique_ptr<ReceiptActions> actions();
    std::optional<ReceiptRef> selectedReceipt(QTableView* view, QueryListModel& model) const;
    void reselect(QTableView* view, QueryListModel& model, const ReceiptRef& receipt);
    void print(QTableView* view, QueryListModel& model, ReceiptActions::PrintKind kind);
    void showState();
    void showCash();
    void storeCash();
    void updateReceiptButtons();
    void fitTotals();

    std::unique_ptr<SystemPrintDialog> m_printDialog;
    std::unique_ptr<ClosingPage> m_core;
    QString m_currency = QStringLiteral("€");
    bool m_showing = false; // controls being filled from the core: no events back

    QTableView* gr_tagesbons = nullptr;
    QTableView* gr_tagesabrechnungen = nullptr;
    QTableView* gr_tagesabrechnung_details = nullptr;
    QLineEdit* ed_gesamt_heute = nullptr;
    QLineEdit* ed_gesamt_tagesabrechnung = nullptr;
    QLineEdit* ed_gesamt_tagesabrechnungen = nullptr;
    std::array<QLineEdit*, 4> ed_mwst_ue{};
    std::array<QCheckBox*, 6> cbs{};
    QDoubleSpinBox* ed_anfangsbestand = nullptr;
    std::array<QDoubleSpinBox*, 10> ed_e{};
    std::array<QDoubleSpinBox*, 10> ed_ei{};
    QDateEdit* ed_vondatum = nullptr;
    QDateEdit* ed_bisdatum = nullptr;
    QSpinBox* ed_kassafilter = nullptr;
    QPushButton* btn_drucken_beleg_heute = nullptr;
    QPushButton* btn_drucken_beleg = nullptr;
    QList<QPushButton*> m_openDayActions, m_closingActions;
};
