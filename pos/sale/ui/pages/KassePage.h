#pragma once
#include "SaleBooking.h"
#include "SalePage.h"
#include <QList>
#include <array>

class ButtonPictures;
class GlassButton;
class PositionsGrid;
class QButtonGroup;
class QLabel;
class QLineEdit;
class SaleScreen;

// The page "Kasse": the positions of the table with their buttons and totals, the group and article
// buttons, the quantity and price-level selectors, the discount field and the booking buttons. It
// shows the sale screen's state and forwards every tap to it.
class KassePage : public SalePage {
    Q_OBJECT
public:
    explicit KassePage(SaleScreen& screen, QWidget* parent = nullptr);
    ~KassePage() override;

    void setCurrencyFormat(const QString& currency) override;

    // Shows what the sale screen holds now.
    void showTable();
    void showGrid();
    void showSelectors();
    // The amount to collect (the tip included), the tip line and the VAT split.
    void showTotals();
    void showDiscount(const QString& text);

    void showRksvButtons(bool shown);
    // The training banner and the switch's face, as training stands now.
    void showTraining();
    void setBookingButtonsEnabled(bool enabled);
    // Start-up: the pictures of the page's buttons from BilderArchiv; stops at the first missing one.
    void loadButtonPictures();
    void focusPositions();

    PositionsGrid* grid() const { return m_grid; }
    GlassButton* articleButton(int index) const { return m_articles.at(index); }
    GlassButton* groupButton(int index) const { return m_groups.at(index); }
    GlassButton* favouritesButton() const { return m_favourites; }

    // Handlers of the page's buttons.
    void bg_Click(int index);
    void bg_alleClick();
    void btn_artikelgruppe_upClick();
    void btn_artikelgruppe_downClick();
    void btn_artikel_upClick();
    void btn_artikel_downClick();
    void b_Click(int index);
    void btn_mengeplusClick();
    void btn_mengeminusClick();
    void btn_abrplusClick();
    void btn_abrminusClick();
    void btn_allesabrechnenClick();
    void btn_uebernehmenClick();
    void gr_barverkaufDblClick();
    void btn_positionen_upClick();
    void btn_positionen_downClick();
    void btn_loeschenClick();
    void ed_rabattChange(const QString& text);
    // The owner switches training on or off (with the owner's PIN).
    void btn_trainingClick();

Q_SIGNALS:
    void closeRequested();
    void helpRequested();
    void articleEditorRequested();
    void transferRequested();
    void kitchenNoteRequested();
    void bookingRequested(const BookingButton& button);
    void zeroReceiptsRequested();
    void taxOfficeExportRequested();

private:
    QWidget* buildPositionsSide();
    QWidget* buildButtonSide();
    GlassButton* button(const char* name, const QString& caption, QWidget* parent);
    void showArticlePicture(int index);

    SaleScreen& m_screen;
    ButtonPictures* m_pictures;
    QString m_currency;
    QLabel* lbl_tischbez = nullptr;
    QLineEdit* ed_tischnummer = nullptr;
    QLineEdit* ed_gruppeposition = nullptr;
    QLineEdit* ed_artikelposition = nullptr;
    QLineEdit* ed_vonartikelgruppe = nullptr;
    QLineEdit* ed_bisartikelgruppe = nullptr;
    QLineEdit* ed_gesamtbetrag = nullptr;
    QLabel* lbl_trinkgeld = nullptr;
    QLabel* lbl_training = nullptr;
    GlassButton* btn_training = nullptr;
    std::array<QLineEdit*, 4> m_vat{};
    QLineEdit* ed_rabatt = nullptr;
    QLabel* l_bar_artikel = nullptr;
    PositionsGrid* m_grid = nullptr;
    std::array<GlassButton*, 6> m_groups{};
    GlassButton* m_favourites = nullptr;
    std::array<GlassButton*, 28> m_articles{};
    std::array<GlassButton*, 5> m_quantity{};
    std::array<GlassButton*, 3> m_level{};
    QList<GlassButton*> m_booking;
    GlassButton* btn_nullbelege = nullptr;
    GlassButton* btn_finanzamt = nullptr;
};
