/*
 * Shows one spline segment as rows of x/y boxes and sends typed values back to the SplineEditor.
 * Data comes in by two calls in order: setSegment() only stores the values, and refreshRows() then
 * copies them into the boxes. On the way out, the slots turn the segment number into positions
 * among the editor's control points.
 */
#include "cues/ui/segmentproperties.h"

#include "cues/ui/splineeditor.h"
#include "ui_pane.h"

#include <QAction>
#include <QVBoxLayout>

SegmentProperties::SegmentProperties(QWidget *parent)
    : QWidget(parent), m_c1(new Ui::Pane), m_c2(new Ui::Pane), m_p(new Ui::Pane)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(buildRow(m_c1, QStringLiteral("c1Row"), QStringLiteral("c1"), false));
    layout->addWidget(buildRow(m_c2, QStringLiteral("c2Row"), QStringLiteral("c2"), false));
    m_pRow = buildRow(m_p, QStringLiteral("pRow"), QStringLiteral("p1"), true);
    layout->addWidget(m_pRow);

    const auto valueChanged = qOverload<double>(&QDoubleSpinBox::valueChanged);
    connect(m_c1->p1_x, valueChanged, this, &SegmentProperties::c1Updated);
    connect(m_c1->p1_y, valueChanged, this, &SegmentProperties::c1Updated);
    connect(m_c2->p1_x, valueChanged, this, &SegmentProperties::c2Updated);
    connect(m_c2->p1_y, valueChanged, this, &SegmentProperties::c2Updated);
    connect(m_p->smooth, &QCheckBox::toggled, this, &SegmentProperties::pUpdated);
    connect(m_p->p1_x, valueChanged, this, &SegmentProperties::pUpdated);
    connect(m_p->p1_y, valueChanged, this, &SegmentProperties::pUpdated);
}

SegmentProperties::~SegmentProperties()
{
    // The row widgets go with their parent, but the Ui::Pane structs are plain objects without one
    // and must be deleted here.
    delete m_c1;
    delete m_c2;
    delete m_p;
}

QWidget *SegmentProperties::buildRow(Ui::Pane *ui, const QString &name, const QString &label, bool withSmooth)
{
    auto *row = new QWidget(this);
    ui->setupUi(row);
    row->setObjectName(name);
    ui->label->setText(label);
    ui->smooth->setVisible(withSmooth);
    return row;
}

void SegmentProperties::setSegment(SplineEditor *editor, const QVector<QPointF> &points, int index,
                                   bool smooth, bool last)
{
    m_editor = editor;
    // A list of any other length leaves the previous points in place, so m_points keeps the three
    // entries that refreshRows() reads with at().
    if (points.size() == 3)
        m_points = points;
    m_index = index;
    m_smooth = smooth;
    m_last = last;
}

void SegmentProperties::refreshRows()
{
    // The setters below emit their change signals at once. Without the flag, setChecked() alone
    // could make pUpdated() write the old end point to the new segment index.
    m_refreshing = true;
    m_p->label->setText(QStringLiteral("p%1").arg(m_index));
    m_p->smooth->setChecked(m_smooth);
    m_pRow->setEnabled(!m_last);
    const Ui::Pane *rows[] = {m_c1, m_c2, m_p};
    for (int i = 0; i < 3; ++i) {
        rows[i]->p1_x->setValue(m_points.at(i).x());
        rows[i]->p1_y->setValue(m_points.at(i).y());
    }
    m_refreshing = false;
}

void SegmentProperties::c1Updated()
{
    if (m_refreshing || !m_editor)
        return;
    // A segment takes three consecutive control points: for index 2, the first handle is point 6,
    // the second is 7 and the end point is 8.
    m_editor->setControlPoint(3 * m_index, QPointF(m_c1->p1_x->value(), m_c1->p1_y->value()));
    m_editor->update();
}

void SegmentProperties::c2Updated()
{
    if (m_refreshing || !m_editor)
        return;
    m_editor->setControlPoint(3 * m_index + 1, QPointF(m_c2->p1_x->value(), m_c2->p1_y->value()));
    m_editor->update();
}

void SegmentProperties::pUpdated()
{
    if (m_refreshing || !m_editor)
        return;
    m_editor->setControlPoint(3 * m_index + 2, QPointF(m_p->p1_x->value(), m_p->p1_y->value()));
    m_editor->update();
    m_editor->smoothAction()->setChecked(m_p->smooth->isChecked());
    m_editor->makeSmooth(3 * m_index + 2);
}
