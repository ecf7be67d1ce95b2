/*
 * Chooses a font size and line breaks for a caption. LayoutCaption tries every whole size from the
 * font's own down to the smallest, wrapping each paragraph at blanks with wrapWords. It keeps the
 * first size where every word fits the width and heightOf the lines fits the height. When no size
 * does, fits becomes false and wrapAnywhere breaks words at the smallest size.
 */
#include "CaptionLayout.h"
#include <QFontMetrics>
#include <cmath>

namespace {
// Words of each caption line put into lines no wider than width; false when a word alone is wider.
bool wrapWords(const QStringList& paragraphs, const QFontMetrics& fm, int width, QStringList* lines) {
    lines->clear();
    for (const QString& paragraph : paragraphs) {
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString line;
        for (const QString& word : words) {
            // A single word wider than the room fails the whole size at once, so the caller tries
            // a smaller font instead of breaking the word.
            if (fm.horizontalAdvance(word) > width) return false;
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (fm.horizontalAdvance(longer) <= width) {
                line = longer;
            } else {
                *lines << line;
                line = word;
            }
        }
        *lines << line;
    }
    return true;
}

// The last resort: words wider than the room are broken where they must.
QStringList wrapAnywhere(const QStringList& paragraphs, const QFontMetrics& fm, int width) {
    QStringList lines;
    for (const QString& paragraph : paragraphs) {
        QString line;
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& word : words) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (fm.horizontalAdvance(longer) <= width) {
                line = longer;
                continue;
            }
            if (!line.isEmpty()) lines << line;
            line.clear();
            for (const QChar c : word) {
                // A character moves to a new line only when the current line already holds one, so
                // a character wider than the room still stands alone. The rest of a broken word
                // stays in line and is joined by the next words.
                if (!line.isEmpty() && fm.horizontalAdvance(line + c) > width) {
                    lines << line;
                    line.clear();
                }
                line += c;
            }
        }
        lines << line;
    }
    return lines;
}

int heightOf(const QFontMetrics& fm, qsizetype lines) {
    // Example: a height of 15 and a line spacing of 17 give 15 + 2 × 17 = 49 for three lines. Zero
    // lines still take one line's height.
    return fm.height() + int(std::max<qsizetype>(0, lines - 1)) * fm.lineSpacing();
}
} // namespace

CaptionLayout LayoutCaption(const QString& text, const QFont& font, const QSize& room,
                            int smallestPointSize) {
    QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (QString& p : paragraphs)
        p = p.simplified();
    // Qt gives pointSizeF as -1 for a font set in pixels.
    const bool byPixels = font.pointSizeF() <= 0;
    const int largest = byPixels ? font.pixelSize() : int(std::lround(font.pointSizeF()));
    // A font set in pixels shrinks to the pixel size that matches the smallest point size at 96 dpi.
    const int smallest =
        std::min(largest, byPixels ? int(std::lround(smallestPointSize * 96.0 / 72.0)) : smallestPointSize);
    // Example: a smallestPointSize of 6 gives 6 × 96 / 72 = 8 pixels. The min with largest keeps
    // one try when the font is already smaller than the smallest size.
    CaptionLayout out;
    out.font = font;
    for (int size = largest; size >= smallest; --size) {
        if (byPixels)
            out.font.setPixelSize(size);
        else if (size != largest) // the largest keeps its fractional size
            out.font.setPointSize(size);
        const QFontMetrics fm(out.font);
        if (wrapWords(paragraphs, fm, room.width(), &out.lines) &&
            heightOf(fm, out.lines.size()) <= room.height())
            return out;
    }
    out.fits = false;
    // out.font is left at the last size tried, which is the smallest.
    out.lines = wrapAnywhere(paragraphs, QFontMetrics(out.font), room.width());
    return out;
}
