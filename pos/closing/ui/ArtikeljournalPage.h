#pragma once
#include "SalePage.h"
#include <memory>

class JournalPage;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTableView;
class QTimeEdit;

// The page "Artikeljournal": the booked receipt lines of a span with their total, sorted by a column
// title, the article journal on screen or printer, the export of the list and the manual backup of
// the database. The page shows the state of the journal core (JournalPage) and forwards its
// controls' events to it.
class ArtikeljournalPage : public SalePage {
    Q_OBJECT
public:
    explicit ArtikeljournalPage(QWidget* parent = nullptr);
    ~ArtikeljournalPage() override;

    void visitClosing() override;
    void setCurrencyFormat(const QString& currency) override;

    // Handlers of the controls.
    void btn_heuteClick();
    void btn_journalneuClick();
    void printClick(bool preview);
    void btn_exportClick();
    void btn_sichernClick();
    void columnTitleClick(int column);

    // The core behind the page; nullptr while no database is open.
    JournalPage* core();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSpan();
    void showTotal();

    std::unique_ptr<JournalPage> m_core;
    QString m_currency;
    QDateEdit* ed_vondatumj = nullptr;
    QDateEdit* ed_bisdatumj = nullptr;
    QTimeEdit* ed_vonzeit = nullptr;
    QTimeEdit* ed_biszeit = nullptr;
    QTableView* gr_journal = nullptr;
    QLineEdit* ed_gesamt_journal = nullptr;
    QCheckBox* cb_artikeljournalnurgruppensumme = nullptr;
};
