#pragma once
#include <QWidget>

// The main window's page "Einführung": three read-only memos (me_einfuehrung1 … 3) whose texts
// follow the language (German, English or Spanish introduction texts; other languages keep them).
class IntroPage : public QWidget {
    Q_OBJECT
public:
    explicit IntroPage(QWidget* parent = nullptr);
};
