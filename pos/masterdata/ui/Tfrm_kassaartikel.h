#pragma once
#include "ButtonLayout.h"
#include "WindowSettings.h"
#include <QDialog>
#include <array>

class ButtonPictures;
class GlassButton;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class Tfrm_artikelgruppezuordnen;
class Tfrm_artikelzuordnen;

// "Artikel hinzufügen und ändern": the sale screen's button layout. All 20 group places and the
// 84 article places of one group or of the favourites at once; a right-click (or a long press on a
// touch screen) on a button opens the menu that places, removes, inserts and deletes buttons.
// Every menu operation writes the layout at once; the sale screen reloads it when the editor closes.
class Tfrm_kassaartikel : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_kassaartikel(QWidget* parent = nullptr);
    ~Tfrm_kassaartikel() override;

    // The dialogs that place a group and an article (created beside the editor at start).
    void setDialogs(Tfrm_artikelgruppezuordnen* groups, Tfrm_artikelzuordnen* articles);
    // A button elsewhere (the settings page's "neue Kassenartikel anlegen") that opens the editor.
    void attachOpener(QAbstractButton* button);

    ButtonLayout& layout() { return m_layout; }
    QMenu* groupMenu() const { return pm_artikelgruppen; }
    QMenu* articleMenu() const { return pm_artikel; }

    // Handlers.
    void bg_1Click(int place);
    void bg_alleClick();
    void bg_1MouseDown(int place);
    void bg_alleMouseDown();
    void b_1MouseDown(int place);
    void mnu_gruppezuordnenClick();
    void mnu_gruppeentfernenClick();
    void mnu_schaltflaecheneugrClick();
    void mnu_schaltflaecheweggrClick();
    void mnu_artikelzuordnenClick();
    void mnu_artikelentfernenClick();
    void mnu_schaltflaecheneuarClick();
    void mnu_schaltflaechewegarClick();
    void btn_cancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a step; an error reaches the application's handler and the view shows the database again.
    template <class F> void guarded(F&& step);
    void showLayout();
    void showArticlePicture(int place);
    void openMenu(QMenu* menu, QWidget* button, const QPoint& globalPos);

    ButtonLayout m_layout;
    WindowSettings m_settings;
    ButtonPictures* m_pictures = nullptr;
    Tfrm_artikelgruppezuordnen* m_groupDialog = nullptr;
    Tfrm_artikelzuordnen* m_articleDialog = nullptr;
    GlassButton* bg_alle = nullptr;
    std::array<GlassButton*, ButtonLayout::GroupPlaces> m_groups{};
    std::array<GlassButton*, ButtonLayout::ArticlePlaces> m_articles{};
    QLabel* bar_artikel = nullptr;
    QLabel* lbl_hinweis = nullptr; // how a place is edited
    QCheckBox* cb_artikelbilder = nullptr;
    QLineEdit* ed_vonartikelgruppe = nullptr;
    QLineEdit* ed_bisartikelgruppe = nullptr;
    QPushButton* btn_cancel = nullptr;
    QMenu* pm_artikelgruppen = nullptr;
    QMenu* pm_artikel = nullptr;
    bool m_placed = false;
};
