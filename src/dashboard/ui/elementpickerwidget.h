#pragma once

#include <QWidget>

class ElementListWidget;
class QListWidget;

namespace Ui {
class ElementPickerWidget;
}

// The list of the registered dashboard element kinds that a kind filter
// admits, sorted ascending by name: every kind for filter 0, else the kinds
// of that type; filter 2 also admits type 3 (the time plot shows a single
// value as well). Each entry shows the registry's icon fitted into 25 by 25
// pixels (none when the registry has no icon for the kind); entries are
// dragged as "dbv/element" (ElementListWidget).
//
// Thread: GUI thread only.
class ElementPickerWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ElementPickerWidget(QWidget *parent = nullptr, int kindFilter = 0);
    ~ElementPickerWidget() override;

    // The text of the first selected entry; empty when none is selected.
    QString selectedElement() const;
    // The names listed, in list order.
    QStringList elementNames() const;
    QListWidget *list() const;

    // Whether a name of that kind is listed under that filter (a kind below
    // 0, a name the registry does not hold, counts as type 4).
    static bool admits(int kindFilter, int kind);

signals:
    void elementDoubleClicked();

private:
    Ui::ElementPickerWidget *ui;
};
