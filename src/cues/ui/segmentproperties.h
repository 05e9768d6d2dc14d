#pragma once

#include <QPointF>
#include <QPointer>
#include <QVector>
#include <QWidget>

class SplineEditor;

namespace Ui {
class Pane;
}

// The property rows of one segment of a SplineEditor: its first handle
// ("c1"), second handle ("c2") and end point ("p<index>", with the smooth
// box), each a "Pane" row. A typed value writes the point straight into the
// editor; the end-point row also applies its smooth box through the
// editor's smooth operation. The rows of the three panes are named
// "c1Row", "c2Row" and "pRow". Thread: GUI thread.
class SegmentProperties final : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentProperties(QWidget *parent = nullptr);
    ~SegmentProperties() override;

    // points: first handle, second handle, end point.
    void setSegment(SplineEditor *editor, const QVector<QPointF> &points, int index, bool smooth, bool last);
    // Writes the fields into the rows without reacting to the changes.
    void refreshRows();

    int index() const { return m_index; }

private slots:
    void c1Updated();
    void c2Updated();
    void pUpdated();

private:
    QWidget *buildRow(Ui::Pane *ui, const QString &name, const QString &label, bool withSmooth);

    Ui::Pane *m_c1;
    Ui::Pane *m_c2;
    Ui::Pane *m_p;
    QWidget *m_pRow = nullptr;       // the end-point row
    QPointer<SplineEditor> m_editor; // not owned
    QVector<QPointF> m_points{QPointF(), QPointF(), QPointF()};
    int m_index = 0;
    bool m_smooth = false;
    bool m_last = false;
    bool m_refreshing = false;
};
