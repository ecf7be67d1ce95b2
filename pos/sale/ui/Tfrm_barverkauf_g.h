#pragma once
#include "SaleBooking.h"
#include "SaleScreen.h"
#include <QDialog>
#include <QPointer>
#include <functional>

class FloorPlanLink;
class FormResizer;
class ArtikeljournalPage;
class KassePage;
class KassenSichVPage;
class KassenjournalPage;
class QTabWidget;
class RksvPage;
class SaleBooking;
class SalePage;
class TagesabrechnungPage;
class Tfrm_artikeltransfer;

// The sale window: shown modally once per table visit over the floor plan. A page control of six
// pages; the page "Kasse" serves the table. Showing the window starts a visit, closing it ends the
// visit (fiscal order log, floor-plan refresh, kitchen and bar tickets). Controls and fonts scale
// with the window.
class Tfrm_barverkauf_g : public QDialog, private SaleScreenHost {
    Q_OBJECT
public:
    explicit Tfrm_barverkauf_g(QWidget* parent = nullptr);
    ~Tfrm_barverkauf_g() override;

    // The floor plan's opening: table number and label, then exec().
    void setTable(int tableNumber, const QString& title);
    int tableNumber() const;
    // Start-up: restores the stored placement and settings.
    void prepare();
    // Start-up: button pictures from BilderArchiv; stops quietly at the first missing one.
    void loadButtonPictures();
    // Certificate texts back to "A", card reader waiting (the Austrian page's work).
    void resetCardReaderState();

    void setFloorPlanLink(FloorPlanLink* link) { m_link = link; }
    void setTransferWindow(Tfrm_artikeltransfer* window);
    // The button layout editor "Artikel anlegen" opens.
    void setButtonLayoutEditor(QDialog* editor) { m_editor = editor; }
    // The booking behind "BAR", "SPEICH.", "BANKOM.", "KREDIT", "Hilfszettel" (not owned).
    void setBooking(SaleBooking* booking) { m_booking = booking; }

    SaleScreen& screen() { return m_screen; }
    KassePage* kassePage() const { return m_kasse; }
    QTabWidget* pageControl() const { return m_pages; }
    FormResizer* resizer() const { return m_resizer; }

    // Handlers of the window.
    void btn_schliessenClick();
    void btn_hilfeClick();
    void btn_artikelClick();
    void btn_transferClick();
    void btn_kuecheninfoClick();
    void btn_speichernClick(const BookingButton& button);
    // "0 Belege": a zero receipt (start, month, year, closing) booked on the empty table.
    void btn_nullbelegeClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // SaleScreenHost
    bool rksvMode() const override;
    void switchRksvOn() override;
    void showTillId(const QString& tillId) override;
    bool kassenSichVMode() const override;
    bool showArticlePictures() const override;
    bool printKitchenTickets() const override;
    bool printBarTickets() const override;
    void showRksvButtons(bool shown) override;
    void prepareControls() override;
    void showSalePage() override;
    void focusPositions() override;
    void setCurrencyFormat(const QString& currency) override;
    void closePageDatasets() override;
    void refreshTableObject(int table) override;

    QList<SalePage*> pages() const;
    // Shift+F2 pressed, Shift+F3 released; true when the key was the window's.
    bool handleKey(QKeyEvent* event);
    void storeWindowState();

    SaleScreen m_screen;
    QTabWidget* m_pages = nullptr;
    KassePage* m_kasse = nullptr;
    TagesabrechnungPage* m_closingPage = nullptr;
    KassenjournalPage* m_cashBookPage = nullptr;
    ArtikeljournalPage* m_journalPage = nullptr;
    KassenSichVPage* m_tsePage = nullptr;
    RksvPage* m_rksvPage = nullptr;
    FormResizer* m_resizer = nullptr;
    FloorPlanLink* m_link = nullptr;
    QPointer<Tfrm_artikeltransfer> m_transfer;
    QPointer<QDialog> m_editor;
    SaleBooking* m_booking = nullptr;
    bool m_closing = false;
    bool m_booking_running = false;
};
