#pragma once

#include <QLabel>

class QGridLayout;

// The line of a window that moves machinery where it tells the operator
// why an action did nothing ("No device selected"). A notice never opens a
// box: a modal box would take the next Space, the stop key, for its own
// button. The line keeps its height while it holds no text.
//
// Thread: GUI thread only.
class NoticeLine final : public QLabel
{
    Q_OBJECT
public:
    // Built as the first row of the window's grid: every item of the grid
    // moves one row down.
    NoticeLine(QWidget *window, QGridLayout *grid);

    // The text shown; empty for none.
    QString notice() const;
    // Shows the text; an empty text clears the line.
    void showNotice(const QString &text);
};
