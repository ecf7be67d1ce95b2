#pragma once
#include "FiscalModes.h"
#include "RksvCardChecks.h"
#include "kassensichv/TseStart.h"
#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;
class Tdm_datenbank;

// The fiscal modes installed in the running till for its lifetime, and the windows their start
// checks speak through: the main window's notice lbl_rksvhinweis while the card is read, the wait
// window while the TSE starts, and the sale window's card-reader label lbl_kartenleseratrust.
class FiscalInstallation : public QObject, public RksvStartupHost, public TseStartHost {
    Q_OBJECT
public:
    FiscalInstallation(Tdm_datenbank& dm, QWidget* mainWindow, QWidget* saleWindow);
    ~FiscalInstallation() override;

    FiscalModes& modes() { return m_modes; }
    // The last step of the start-up: card checks (Austria), then the TSE start (Germany).
    void runStartChecks();

    // RksvStartupHost
    void showReadingNotice(bool visible) override;
    void showCardState(const RksvCardState& card) override;
    void saveCardSettings(const RksvCardState& card) override;
    // TseStartHost
    void showWait(const QString& text) override;
    void closeWait() override;
    void showState(const TseState& state) override;
    void saveSettings() override;

private:
    void showReaderCaption(const QString& caption);

    Tdm_datenbank& m_dm;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_saleWindow;
    QPointer<QDialog> m_wait;
    FiscalModes m_modes;
};
