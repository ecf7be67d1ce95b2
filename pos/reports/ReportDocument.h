#pragma once
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <memory>

class QPainter;
class QTextDocument;

// A laid-out printout for the 80 mm roll: no page margins (the content keeps 4 mm from the edges, the
// printable width of roll printers), one page exactly as long as its content, so a receipt never
// comes out with a metre of blank paper nor split over two pages. Built in memory
// first; printers, the preview and PDF files then draw the same document.
class ReportDocument {
public:
    static constexpr double WidthMm = 80.0;

    // html as rendered from a template; images are referenced in it as "zv:<key>".
    ReportDocument(QString documentName, const QString& html, const QHash<QString, QImage>& images = {});
    ~ReportDocument();
    ReportDocument(ReportDocument&&) noexcept;
    ReportDocument& operator=(ReportDocument&&) noexcept;

    const QString& documentName() const { return m_name; }
    const QString& html() const { return m_html; }
    // The text as printed: one line per paragraph, the cells of a table row on one line separated
    // by two blanks; empty lines left out.
    QString plainText() const;
    double heightMm() const;
    // WidthMm × heightMm(), custom paper, no margins.
    QPageLayout pageLayout() const;

    // Paints the part of the content from topMm on, heightMm long, with its top-left corner at the
    // painter's origin, scaled to the resolution of the painter's device.
    void paint(QPainter& painter, double topMm = 0, double heightMm = -1) const;
    // The document as a one-page PDF.
    QByteArray toPdf() const;
    // Writes the PDF through a temporary file: no partial file is left when writing fails
    // (ETestException with the reason).
    void writePdf(const QString& path) const;

    // An <img> tag for image key drawn widthMm × heightMm on paper.
    static QString imageTag(const QString& key, double widthMm, double heightMm);
    // The size a picture has on paper at its own size (its pixels as screen pixels, 96 per inch).
    static QSizeF naturalSizeMm(const QImage& image);

private:
    QString m_name;
    QString m_html;
    std::unique_ptr<QTextDocument> m_doc;
};
