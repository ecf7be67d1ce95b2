#pragma once
#include <QFont>
#include <QSize>
#include <QStringList>

// How a button caption fills its room: lines break between words only, and a word too long for the
// room makes the font smaller (down to a smallest size) instead of being cut in two. Only when even the
// smallest size cannot hold a word is that word broken, as a last resort.
struct CaptionLayout {
    QFont font;        // the font to draw with
    QStringList lines; // the lines, each drawn centred
    bool fits = true;  // false: even the smallest size overflows the room (a word was broken)
};

// text: the caption with "\n" between lines the caption asks for; font: the button's font (its
// point size or pixel size is the largest tried); room: the area the text may take.
CaptionLayout LayoutCaption(const QString& text, const QFont& font, const QSize& room,
                            int smallestPointSize = 6);
