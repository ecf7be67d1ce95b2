#pragma once
#include <QDate>
#include <QStringList>
#include <QWidget>

class PrinterCatalog;
class QComboBox;
class QLineEdit;
class QTabWidget;

// The main window's page "Einstellungen": the sub-pages "Diverses", "Drucker", "Artikeldaten",
// "Kasse beschleunigen" and the three room-picture pages. Every control is bound to its stored key
// of mainWindowSettings() (objectName = component name) and writes it as soon as it is edited.
class SettingsPages : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPages(QWidget* parent = nullptr);
    SettingsPages(const PrinterCatalog& printers, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

    // Shift+F2: SQL panel, report designer, deletion of old receipts; shown only after the owner's PIN.
    void toggleF2();
    // Shift+F3: "Daten veränderbar" and "Update/Insert ausführen" of the SQL panel.
    void toggleF3();
    // Shift+F4: login option and PIN, "Rappenrundung" and the room-picture pages; each of the four
    // tip fields flips on its own.
    void toggleF4();

    void showFirstPage();
    void setSpeedUpDate(const QDate& date);
    void setMoveDate(const QDate& date);
    // Captions of the three room-picture pages (the room pages' captions).
    void setRoomPictureCaptions(const QStringList& captions);
    // Shows the stored values again (after code wrote settings, e.g. first-start defaults).
    void reloadFromSettings();

private:
    void build();
    QWidget* buildDiverses();
    QWidget* buildDrucker();
    QWidget* buildArtikeldaten();
    QWidget* buildBeschleunigen();
    QWidget* buildRoomPicture(int room);
    void bindAll();
    // A VAT field stores only numbers (or nothing); anything else is refused with a visible hint.
    void bindVatField(QLineEdit* field, const QString& key);
    void fillPrinterChoices(int n, bool selectFirst);
    void languageChosen(int index);
    void textsLoaded();

    const PrinterCatalog& m_printers;
    QTabWidget* m_tabs = nullptr;
    QList<QWidget*> m_roomPages;
    bool m_loading = false;
};
