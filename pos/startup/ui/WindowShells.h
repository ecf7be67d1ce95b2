#pragma once
#include <QDialog>

// Windows whose content arrives with their own parts of the till. Each exists from the start,
// as the start-up creates every window in its fixed order, and carries its caption.
class ShellDialog : public QDialog {
    Q_OBJECT
public:
    ShellDialog(const QString& className, const QString& captionKey, QWidget* parent);
};

#define ZV_SHELL(Name, CaptionKey)                                                                              \
    class Name : public ShellDialog {                                                                           \
    public:                                                                                                     \
        explicit Name(QWidget* parent = nullptr) : ShellDialog(QStringLiteral(#Name), CaptionKey, parent) {}     \
    };

ZV_SHELL(Tfrm_zahlungsart, QStringLiteral("lbl_zahlungsart"))
ZV_SHELL(Tfrm_datenbankinitialisieren, QStringLiteral("lbl_datenbankinitialisieren"))
ZV_SHELL(Tfrm_reportzielauswahl, QStringLiteral("lbl_reportzielauswahl"))
#undef ZV_SHELL
