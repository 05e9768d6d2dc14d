#pragma once

#include <QEasingCurve>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QAction;
class QMenu;
class QScrollArea;
class SegmentProperties;

// The editor of an easing curve from (0, 0) to (1, 1) made of cubic Bezier
// segments. The curve is kept twice: as the QEasingCurve value and as its
// control points, three per segment k: first handle 3k, second handle
// 3k + 1, end point 3k + 2 (the start (0, 0) is not listed; the last point
// is the final end). Every edit changes the points and rebuilds the curve;
// the two signals follow only when the rebuilt curve differs.
//
// The canvas is fixed at 960 x 640 px: curve point (x, y) is drawn at
// (160 + 640 x, 480 - 320 y). Drags hold x in [-0.25, 1.25] and y in
// [-0.5, 1.5]. The segment rows live in a scroll area that is the editor's
// own child, laid in its top margin (no point is drawn above y = 1.5, at
// 160 px); a host may take it with segmentListWidget().
//
// The editor sends nothing anywhere; only its signals carry changes.
// Thread: GUI thread.
class SplineEditor final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QEasingCurve easingCurve READ easingCurve WRITE setEasingCurve)
public:
    static constexpr double MinX = -0.25;
    static constexpr double MaxX = 1.25;
    static constexpr double MinY = -0.5;
    static constexpr double MaxY = 1.5;

    explicit SplineEditor(QWidget *parent = nullptr);
    ~SplineEditor() override;

    QEasingCurve easingCurve() const { return m_curve; }
    const QVector<QPointF> &controlPoints() const { return m_points; }
    int segmentCount() const { return m_segments; }
    const QVector<bool> &smoothFlags() const { return m_smoothFlags; }
    QList<SegmentProperties *> segmentRows() const { return m_segmentRows; }

    // "[x,y,...]": x with two significant digits, y with three.
    static QString curveCode(const QVector<QPointF> &points);
    QString curveCode() const { return curveCode(m_points); }

    // Pixel position of a curve point and back (no limits).
    static QPointF toPixel(const QPointF &point);
    static QPointF toCurve(const QPointF &pixel);

    // The point within 10 px of a pixel position, nearest first and the
    // lower index on a tie; the final end point is never picked. -1: none.
    int hitPoint(const QPointF &pos) const;
    bool isPointSmooth(int index) const;
    bool tangentIsContinuous(int index) const;

    // Writes one control point without rebuilding the curve (segment rows).
    void setControlPoint(int index, const QPointF &point);
    QAction *smoothAction() const { return m_smoothAction; }

    // End point operations on an inner end point `index`.
    void makeSmooth(int index);
    void makeCorner(int index);
    void removeEndPoint(int index);
    // Splits the segment under a pixel position by a new end point there.
    void insertEndPoint(const QPointF &pos);

    QScrollArea *segmentListWidget();
    QStringList presetList() const { return m_presetNames; }

signals:
    void easingCurveChanged();
    void easingCurveCodeChanged(QString code);

public slots:
    void setEasingCurve(QEasingCurve easingCurve);
    void setPreset(QString name);
    void setEasingCurve(QString code);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void buildPresets();
    void recomputeSmoothFlags();
    void rebuildCurve();
    void buildSegmentRows();
    void refreshSegmentRows();
    void dragTo(const QPointF &pos);
    void setSmoothFlag(int endIndex, bool smooth);
    QPointF previousEnd(int index) const;
    QPointF nextEnd(int index) const;

    QEasingCurve m_curve{QEasingCurve::Linear};
    QVector<QPointF> m_points;
    QVector<bool> m_smoothFlags; // one per inner end point, in order
    int m_segments = 2;
    int m_activePoint = -1;
    bool m_dragging = false;
    QPoint m_pressPos;
    QHash<QString, QEasingCurve> m_presets;
    QStringList m_presetNames; // table order
    QMenu *m_pointMenu = nullptr;
    QMenu *m_curveMenu = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_smoothAction = nullptr;
    QAction *m_cornerAction = nullptr;
    QAction *m_addPoint = nullptr;
    QPointer<QScrollArea> m_segmentArea; // child; built on first use
    QList<SegmentProperties *> m_segmentRows;
    bool m_emitting = false;
    // The context menu's target: the point and the pixel position.
    int m_menuPoint = -1;
    QPointF m_menuPos;
};
