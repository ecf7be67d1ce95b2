#pragma once
#include <QDialog>

class QPrinter;
class QPrintPreviewWidget;
class ReportDocument;

// A printout on screen: maximised, at 100 % zoom, only a close button (printing happens from the
// till's own buttons, never from here).
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreview(const ReportDocument& document, QWidget* parent = nullptr);
    ~ReportPreview() override;
    QPrintPreviewWidget* previewWidget() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    const ReportDocument& m_document;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_view = nullptr;
};
