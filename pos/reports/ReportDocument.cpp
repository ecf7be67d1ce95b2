/*
 * Lays out the HTML of a printout in a QTextDocument at a fixed resolution and page width, then
 * gives it out as plain text, as a page layout as tall as its content, as painting onto any
 * device, or as PDF. Images are registered under "zv:" URLs. imageTag sizes its tags in
 * millimetres through the measured factor from CSS pixels to layout dots, so sizes do not follow
 * the screen.
 */
#include "ReportDocument.h"
#include "Errors.h"
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <cmath>

namespace {
// Documents are laid out at a fixed resolution of 10 dots per millimetre whatever the screen, so a
// receipt has the same line breaks on screen, in a PDF and on any printer.
constexpr double LayoutDotsPerMm = 10.0;
// The page has no margins, but roll printers print only the middle 72 mm of the 80 mm paper: the
// content keeps 4 mm from either edge so no digit of an amount is cut off.
constexpr double SideInsetMm = 4.0;

// This image is used only for its resolution and is shared by every document.
QImage& layoutDevice() {
    static QImage device = [] {
        QImage d(1, 1, QImage::Format_RGB32);
        // 10 dots per millimetre is 10,000 dots per metre.
        d.setDotsPerMeterX(int(LayoutDotsPerMm * 1000));
        d.setDotsPerMeterY(int(LayoutDotsPerMm * 1000));
        return d;
    }();
    return device;
}

std::unique_ptr<QTextDocument> newDocument() {
    auto doc = std::make_unique<QTextDocument>();
    // The paint device is set before any content, so every font metric comes from the fixed
    // resolution.
    doc->documentLayout()->setPaintDevice(&layoutDevice());
    doc->setDocumentMargin(0);
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); // long signatures wrap anywhere
    doc->setDefaultTextOption(option);
    doc->setTextWidth(ReportDocument::WidthMm * LayoutDotsPerMm);
    return doc;
}

// Qt reads lengths of the rich text (<img> sizes, frame margins) as screen pixels and scales them to
// the layout device; measured once, so the layout does not depend on the screen's resolution.
double layoutDotsPerCssPixel() {
    // A 10×10 image is drawn at 1000×1000 CSS pixels, and the laid-out height divided by 1000
    // gives dots per CSS pixel; for example, a height of 2600 gives 2.6. An empty layout falls
    // back to 1.
    static const double factor = [] {
        auto doc = newDocument();
        QImage probe(10, 10, QImage::Format_RGB32);
        probe.fill(Qt::white);
        doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("zv:probe")), probe);
        doc->setHtml(QStringLiteral("<img src=\"zv:probe\" width=\"1000\" height=\"1000\">"));
        const double h = doc->documentLayout()->documentSize().height();
        return h > 0 ? h / 1000.0 : 1.0;
    }();
    return factor;
}

// This forward declaration lets tables and frames recurse into each other.
void appendFrameText(const QTextFrame* frame, QStringList& lines);

void appendTableText(const QTextTable* table, QStringList& lines) {
    for (int r = 0; r < table->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt returns a spanned cell for every position it covers, so only its top-left
            // position writes it.
            if (cell.column() != c || cell.row() != r) continue; // spanned
            QStringList parts;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (it.currentFrame()) {
                    QStringList inner;
                    appendFrameText(it.currentFrame(), inner);
                    parts << inner;
                } else {
                    QString t = it.currentBlock().text().trimmed();
                    t.replace(QChar::LineSeparator, QLatin1Char('\n')); // a line break within the cell
                    if (!t.isEmpty()) parts << t;
                }
            }
            // Within a cell, parts are joined by newlines; in a row, cells are separated by two
            // spaces, and empty rows are dropped.
            if (!parts.isEmpty()) cells << parts.join(QLatin1Char('\n'));
        }
        if (!cells.isEmpty()) lines << cells.join(QLatin1String("  "));
    }
}

void appendFrameText(const QTextFrame* frame, QStringList& lines) {
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame* child = it.currentFrame()) {
            if (const auto* table = qobject_cast<const QTextTable*>(child))
                appendTableText(table, lines);
            else
                appendFrameText(child, lines);
        } else {
            QString t = it.currentBlock().text();
            t.replace(QChar::LineSeparator, QLatin1Char('\n'));
            // Each line is trimmed, and blank lines are dropped.
            for (const QString& line : t.split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty()) lines << line.trimmed();
        }
    }
}
} // namespace

ReportDocument::ReportDocument(QString documentName, const QString& html,
                               const QHash<QString, QImage>& images)
    : m_name(std::move(documentName)), m_html(html), m_doc(newDocument()) {
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        m_doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("zv:") + it.key()), it.value());
    m_doc->setHtml(html);
    QTextFrameFormat root = m_doc->rootFrame()->frameFormat(); // after setHtml, which resets it
    // The inset is given in CSS pixels: 4 mm is 40 dots, divided by the factor.
    root.setLeftMargin(SideInsetMm * LayoutDotsPerMm / layoutDotsPerCssPixel());
    root.setRightMargin(SideInsetMm * LayoutDotsPerMm / layoutDotsPerCssPixel());
    m_doc->rootFrame()->setFrameFormat(root);
}

ReportDocument::~ReportDocument() = default;
ReportDocument::ReportDocument(ReportDocument&&) noexcept = default;
ReportDocument& ReportDocument::operator=(ReportDocument&&) noexcept = default;

QString ReportDocument::plainText() const {
    QStringList lines;
    appendFrameText(m_doc->rootFrame(), lines);
    return lines.join(QLatin1Char('\n'));
}

double ReportDocument::heightMm() const {
    const double dots = m_doc->documentLayout()->documentSize().height();
    // Whole tenths of a millimetre, at least one, so the page always holds the last line.
    return std::max(1.0, std::ceil(dots)) / LayoutDotsPerMm;
}

QPageLayout ReportDocument::pageLayout() const {
    // ExactMatch keeps the exact custom size, and the margins are zero.
    const QPageSize size(QSizeF(WidthMm, heightMm()), QPageSize::Millimeter, QStringLiteral("Custom"),
                         QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void ReportDocument::paint(QPainter& painter, double topMm, double heightMm) const {
    const double deviceDotsPerMm = painter.device()->logicalDpiY() / 25.4;
    // Layout dots are scaled to device dots: at 300 dpi the device has about 11.81 dots per
    // millimetre, a scale of about 1.181.
    const double scale = deviceDotsPerMm / LayoutDotsPerMm;
    const double top = topMm * LayoutDotsPerMm;
    const double height =
        heightMm < 0 ? m_doc->documentLayout()->documentSize().height() - top : heightMm * LayoutDotsPerMm;
    painter.save();
    painter.scale(scale, scale);
    // The translation moves the slice that starts at top to the device's top edge; the clip
    // rectangle then cuts off the rest.
    painter.translate(0, -top);
    m_doc->drawContents(&painter, QRectF(0, top, WidthMm * LayoutDotsPerMm, height));
    painter.restore();
}

QByteArray ReportDocument::toPdf() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setTitle(m_name);
        writer.setCreator(QStringLiteral("ZanqVelmora"));
        writer.setPageLayout(pageLayout());
        QPainter painter;
        if (!painter.begin(&writer))
            throw ETestException(QStringLiteral("PDF kann nicht erzeugt werden: ") + m_name);
        paint(painter);
        painter.end();
    }
    return bytes;
}

void ReportDocument::writePdf(const QString& path) const {
    const QByteArray pdf = toPdf();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so a failure leaves any
    // earlier file of that name as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw ETestException(
            QStringLiteral("PDF kann nicht geschrieben werden: %1 (%2)").arg(path, file.errorString()));
}

QString ReportDocument::imageTag(const QString& key, double widthMm, double heightMm) {
    // Millimetres are turned into the CSS pixels the img attributes are read as.
    const double perMm = LayoutDotsPerMm / layoutDotsPerCssPixel();
    return QStringLiteral("<img src=\"zv:%1\" width=\"%2\" height=\"%3\">")
        .arg(key)
        .arg(widthMm * perMm, 0, 'f', 2)
        .arg(heightMm * perMm, 0, 'f', 2);
}

QSizeF ReportDocument::naturalSizeMm(const QImage& image) {
    // The image is taken at 96 pixels per inch, whatever resolution it carries: 192 pixels give
    // 50.8 mm.
    return QSizeF(image.width() * 25.4 / 96.0, image.height() * 25.4 / 96.0);
}
