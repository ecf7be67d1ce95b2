/*
 * Shows a ReportDocument in a QPrintPreviewWidget inside a maximised dialog that can only be
 * closed. The dialog owns a high-resolution QPrinter set to the document's page layout. The
 * preview widget asks for pages through paintRequested, and the document paints itself onto that
 * printer.
 */
#include "ReportPreview.h"
#include "ReportDocument.h"
#include <QApplication>
#include <QDialogButtonBox>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

// Without a given parent, the active window becomes the parent.
ReportPreview::ReportPreview(const ReportDocument& document, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()), m_document(document),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(document.documentName());
    m_printer->setFullPage(true);
    m_printer->setPageLayout(document.pageLayout());
    m_view = new QPrintPreviewWidget(m_printer.get(), this);
    m_view->setObjectName(QStringLiteral("pv_vorschau"));
    // Called whenever the widget needs its pages; the document is painted whole onto the preview
    // printer.
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        QPainter painter(printer);
        m_document.paint(painter);
    });
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Schliessen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btn_schliessen"));
    close->setAccessibleName(close->text());
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addWidget(buttons);
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Defined here, where QPrinter is a complete type, because the unique_ptr member needs the full
// type to delete it.
ReportPreview::~ReportPreview() = default;

void ReportPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The zoom is set after the base show handling, on every show, so the preview opens at 100 %.
    m_view->setZoomMode(QPrintPreviewWidget::CustomZoom);
    m_view->setZoomFactor(1.0);
}
