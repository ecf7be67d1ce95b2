#pragma once
#include "ArticleEditor.h"
#include "WindowSettings.h"
#include <QDialog>
#include <array>
#include <optional>

class GlassButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// "Artikel den Schaltknöpfen zuordnen": picks or creates a till article, edits its button texts,
// prices, VAT slot, kitchen and bar flags, colour and picture, and places it on the article place
// the button layout editor cleared. Closed any other way, it puts the article that was on the place
// back.
class Tfrm_artikelzuordnen : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_artikelzuordnen(QWidget* parent = nullptr);

    // Shows the dialog modally for the place; returns the article on the place when it closes.
    std::optional<ArticleSlot> run(const ArticleAssignment& assignment);

    ArticleEditor& editor() { return m_editor; }

    void btn_neuClick();
    void btn_uebernehmenClick();
    void btn_loeschenClick();
    void btn_abbrechenClick();
    void btn_uebergebenClick();
    void btn_farbeClick();
    void ed_bildButtonClick();
    void F1Click(int tag);
    void DBEdit4Exit();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    template <class F> void guarded(F&& step);
    void showCurrent();
    void fillVatEntries();
    void fillGroupEntries();
    void loadCustomColours();
    void storeCustomColours();

    ArticleEditor m_editor;
    WindowSettings m_settings;
    std::optional<ArticleSlot> m_result;
    bool m_updating = false;
    bool m_placed = false;
    QTableView* gr_artikeldaten = nullptr;
    QLineEdit* ed_buttontext1 = nullptr;
    QLineEdit* ed_buttontext2 = nullptr;
    std::array<QLineEdit*, 3> m_prices{}; // DBEdit4, DBEdit1, DBEdit2
    QLabel* lbl_preis = nullptr;
    QLabel* lbl_preis2 = nullptr;
    QLabel* lbl_preis3 = nullptr;
    QComboBox* ed_mwst = nullptr;
    QLabel* lbl_gruppe = nullptr;
    QComboBox* ed_gruppe = nullptr;
    QCheckBox* DBCheckBox1 = nullptr;
    QCheckBox* ed_istkuechenartikel = nullptr;
    QCheckBox* ed_istschankartikel = nullptr;
    QLineEdit* ed_bild = nullptr;
    GlassButton* btn_farbe = nullptr;
    QLineEdit* ed_schalter = nullptr;
    QLineEdit* ed_artikelgruppe = nullptr;
    QCheckBox* cb_favorit = nullptr;
    QLineEdit* ed_artikel = nullptr;
    QLineEdit* ed_artikelsuche = nullptr;
};
