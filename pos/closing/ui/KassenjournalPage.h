#pragma once
#include "SalePage.h"
#include <memory>

class CashBookPage;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QTableView;

// The page "Kassenbuch": the cash book of a period with its balances, the entry of deposits and
// withdrawals, its export and the switch that puts the cash book in use. The page shows the state of
// the cash-book core (CashBookPage) and forwards its controls' events to it.
class KassenjournalPage : public SalePage {
    Q_OBJECT
public:
    explicit KassenjournalPage(QWidget* parent = nullptr);
    ~KassenjournalPage() override;

    // Shift+F3 released: whether the cash-book switch can be operated.
    void toggleCashBookSwitch();
    bool cashBookSwitchEnabled() const;

    void visitShown() override;
    void visitClosing() override;

    // Handlers of the controls.
    void btn_anzeigen_kClick();
    void btn_neueClick(bool deposit);
    void btn_uebernehmenkassenbuchClick();
    void btn_exportAClick();

    // The core behind the page; nullptr while no database is open.
    CashBookPage* core();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillChoices();
    void showSwitch();
    void showBalances();
    void showEntryPanel();
    void switchToggled(bool on);

    std::unique_ptr<CashBookPage> m_core;
    QAbstractButton* sw_kassenbuch = nullptr;
    QDateEdit* ed_vondatum_k = nullptr;
    QDateEdit* ed_bisdatum_k = nullptr;
    QCheckBox* cb_barverkaeufe = nullptr;
    QTableView* gr_kassenbuch = nullptr;
    QLineEdit* ed_uebertrag = nullptr;
    QLineEdit* ed_summeeinlagen = nullptr;
    QLineEdit* ed_summeentnahmen = nullptr;
    QLineEdit* ed_kassenstand = nullptr;
    QFrame* pnl_erfassung = nullptr;
    QLabel* lbl_kassenbuchtitel = nullptr;
    QLineEdit* ed_beleg = nullptr;
    QComboBox* ed_einlage = nullptr;
    QComboBox* ed_entnahme = nullptr;
    QComboBox* ed_mwstsatz = nullptr;
    QPlainTextEdit* me_vorgangeinlagen = nullptr;
    QPlainTextEdit* me_vorgangentnahmen = nullptr;
    QLineEdit* ed_brutto = nullptr;
};
