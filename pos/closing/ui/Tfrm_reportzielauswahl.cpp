/*
 * Builds a modal dialog with three buttons, each of which ends it with one report destination:
 * printer, screen or none. choose() creates the dialog on the stack, runs it and returns the
 * stored choice. Window placement is restored in the constructor and saved in the destructor
 * through one shared settings object. The buttons' accessible names follow their texts and are
 * refreshed after every text reload.
 */
#include "Tfrm_reportzielauswahl.h"
#include "Languages.h"
#include "WindowSettings.h"
#include <QHBoxLayout>
#include <QPushButton>

namespace {
// Function-local static: it is created on the first call and shared by every dialog instance.
WindowSettings& settings() {
    // The dialog stores only its placement.
    static WindowSettings s(QStringLiteral("Tfrm_reportzielauswahl"), {});
    return s;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(text);
    b->setMinimumSize(140, 60);
    return b;
}
} // namespace

Tfrm_reportzielauswahl::Tfrm_reportzielauswahl(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfrm_reportzielauswahl"));
    setWindowTitle(QStringLiteral("Destination"));
    btn_ausdrucken = button(this, "btn_ausdrucken", QStringLiteral("Ausdrucken"));
    btn_vorschau = button(this, "btn_vorschau", QStringLiteral("Vorschau"));
    btn_abbrechen = button(this, "btn_abbrechen", QStringLiteral("Abbrechen"));
    auto* row = new QHBoxLayout(this);
    row->addWidget(btn_ausdrucken);
    row->addWidget(btn_vorschau);
    row->addWidget(btn_abbrechen);
    connect(btn_ausdrucken, &QPushButton::clicked, this, [this] { chosen(ReportDestination::Printer); });
    connect(btn_vorschau, &QPushButton::clicked, this, [this] { chosen(ReportDestination::Screen); });
    connect(btn_abbrechen, &QPushButton::clicked, this, [this] { chosen(ReportDestination::None); });
    // Button texts from the language file's section, the caption from the text table.
    registerTranslatable(QStringLiteral("Reportzielauswahl"), this);
    // Copies each button's current text into its accessible name, once now and again after each
    // textsLoaded signal, so the names stay in step with reloaded texts.
    auto nameButtons = [this] {
        for (QPushButton* b : {btn_ausdrucken, btn_vorschau, btn_abbrechen})
            b->setAccessibleName(b->text());
    };
    nameButtons();
    connect(&TextEvents::instance(), &TextEvents::textsLoaded, this, nameButtons);
    const QByteArray placement = settings().placement();
    // An empty placement, with nothing saved yet, keeps the default geometry.
    if (!placement.isEmpty()) restoreGeometry(placement);
}

Tfrm_reportzielauswahl::~Tfrm_reportzielauswahl() {
    settings().setPlacement(saveGeometry());
}

void Tfrm_reportzielauswahl::chosen(ReportDestination destination) {
    m_destination = destination;
    // done() ends exec() with the enum's integer as its result code, while m_destination keeps the
    // typed value.
    done(int(destination));
}

ReportDestination Tfrm_reportzielauswahl::choose(QWidget* parent) {
    Tfrm_reportzielauswahl dialog(parent);
    // The result of exec() is ignored and destination() is read instead, so a dialog closed
    // without a button yields None.
    dialog.exec();
    return dialog.destination();
}
