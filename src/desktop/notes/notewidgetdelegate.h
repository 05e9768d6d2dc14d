#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTimeLine>

#include <functional>

// Paints a row of the note list as a two-line entry (title, date) 42 pixels
// high and animates rows that are added, removed or moved to the top. GUI
// thread only.
//
// Every animation runs on the delegate's time line alone (200 ms, frames
// 0..200, ease-in, a frame every 10 ms); nothing waits for it. A row that
// leaves the list (Remove, MoveOut) is drawn from a snapshot taken when
// the animation starts, while the row is still in the model: the snapshot
// shrinks in the gap above the row that followed it (that row's size hint
// carries the gap), or below the last row, where the view draws it through
// paintLeavingRow().
class NoteWidgetDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum AnimationState { None = 0, Insert = 1, Remove = 2, MoveOut = 3, MoveIn = 4 };
    Q_ENUM(AnimationState)

    using Clock = std::function<QDateTime()>;

    static constexpr int kRowHeight = 42;
    static constexpr int kFrameCount = 200; // also every animation's length, ms

    explicit NoteWidgetDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Starts `state` on `index` (restarting the time line when one runs);
    // None stops nothing and only forgets the animated index. For Remove and
    // MoveOut, `index` must still be in the model: its title, date and
    // whether it is the current row are kept for the drawing.
    void setAnimationState(AnimationState state, const QModelIndex &index);
    AnimationState animationState() const;
    QTimeLine::State timeLineState() const;

    void setActive(bool active);
    void setRowRightOffset(int offset);
    void setHoveredIndex(const QModelIndex &index);
    void setCurrentSelectedIndex(const QModelIndex &index);

    // The clock the date lines are written against (the current local
    // date-time unless set).
    void setClock(Clock clock);
    // The date line of a note modified at `modified`.
    QString dateText(const QDateTime &modified) const;

    // True while a leaving row is drawn below the last row of the list.
    bool leavingRowAtEnd() const;
    // Draws the leaving row in `rect` (its full 42-pixel slot).
    void paintLeavingRow(QPainter *painter, const QStyleOptionViewItem &option) const;
    // Height, in pixels, of the leaving row's gap now (0 when none).
    int leavingHeight() const;

signals:
    // Each frame while a leaving row is drawn below the last row.
    void leavingRowChanged();

private:
    struct Leaving
    {
        bool active = false;
        QString title;
        QDateTime modified;
        bool selected = false;
        QPersistentModelIndex following; // the row the gap sits above
        bool followedByRow = false;      // else drawn below the last row
    };

    double progress() const;
    int animatedX() const;
    bool isAnimated(const QModelIndex &index) const;
    bool leavingShown() const;
    bool isLeavingFollower(const QModelIndex &index) const;
    void paintBackground(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                         int row) const;
    // Labels of a row animated in `state` (None: at rest).
    void paintLabels(QPainter *painter, const QStyleOptionViewItem &option, const QString &title,
                     const QDateTime &modified, AnimationState state) const;
    void onFrameChanged();
    void onFinished();

    QFont m_titleFont;
    QFont m_titleSelectedFont;
    QFont m_dateFont;
    QColor m_titleColor{26, 26, 26};
    QColor m_dateColor{132, 132, 132};
    QColor m_activeColor{218, 233, 239};
    QColor m_notActiveColor{175, 212, 228};
    QColor m_hoverColor{207, 207, 207};
    QColor m_applicationInactiveColor{207, 207, 207};
    QColor m_separatorColor{221, 221, 221};
    QColor m_defaultColor{255, 255, 255};

    int m_rowRightOffset = 0;
    AnimationState m_state = None;
    bool m_isActive = false;
    QTimeLine *m_timeLine;
    QPersistentModelIndex m_animatedIndex;
    QPersistentModelIndex m_currentSelectedIndex;
    QPersistentModelIndex m_hoveredIndex;
    Leaving m_leaving;
    Clock m_clock;
};
