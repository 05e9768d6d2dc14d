#pragma once

#include <QWidget>

class QListWidget;

// A list of the registered dashboard element names, sorted ascending, that
// a kind filter admits: every name for filter 0, else the names of that
// kind; filter 2 also admits kind 3 (the time plot shows a single value as
// well).
//
// Thread: GUI thread only.
class ElementPickerWidget : public QWidget
{
    Q_OBJECT
public:
    ElementPickerWidget(QWidget *parent, int kindFilter);

    // The selected name; empty when none is selected.
    QString selectedElement() const;
    // The names listed, in list order.
    QStringList elementNames() const;
    QListWidget *list() const { return m_list; }

    // Whether a name of that kind is listed under that filter.
    static bool admits(int kindFilter, int kind);

signals:
    void elementDoubleClicked();

private:
    QListWidget *m_list;
};
