/*
 * Draws the rows of the note list and grows, shrinks or slides them while an animation runs.
 * setAnimationState() records which row is concerned and starts the time line; on a new frame
 * onFrameChanged() announces a change, after which the view can ask sizeHint() for the height and
 * call paint(). Both take their geometry from progress(), so height and drawing agree within a
 * frame. For a row that leaves, setAnimationState() has to run before the model drops it. At the
 * end onFinished() clears the animation state and announces the resting sizes.
 */
#include "desktop/notes/notewidgetdelegate.h"

#include "desktop/notes/notedatetext.h"
#include "desktop/notes/notemodel.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

NoteWidgetDelegate::NoteWidgetDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_titleFont(QStringLiteral("Roboto"), 10, 60),
      m_titleSelectedFont(QStringLiteral("Roboto"), 10), m_dateFont(QStringLiteral("Roboto"), 10),
      m_timeLine(new QTimeLine(kFrameCount, this)), m_clock([] { return QDateTime::currentDateTime(); })
{
    m_timeLine->setFrameRange(0, kFrameCount);
    m_timeLine->setUpdateInterval(10);
    m_timeLine->setEasingCurve(QEasingCurve::InCurve); // the time line's ease-in shape
    connect(m_timeLine, &QTimeLine::frameChanged, this, &NoteWidgetDelegate::onFrameChanged);
    connect(m_timeLine, &QTimeLine::finished, this, &NoteWidgetDelegate::onFinished);
}

void NoteWidgetDelegate::setAnimationState(AnimationState state, const QModelIndex &index)
{
    // A leaving row keeps shrinking while the moved row comes in at the top;
    // any other start ends it.
    const bool keepLeaving = state == MoveIn && m_leaving.active;
    if (!keepLeaving)
        m_leaving = Leaving();
    // The time line may still be running, but with no animated index and no leaving row its frames
    // have nothing to announce.
    if (state == None) {
        m_animatedIndex = QPersistentModelIndex();
        m_state = None;
        return;
    }
    if (state == Remove || state == MoveOut) {
        // The row is about to leave the model: draw it from what it shows now.
        m_animatedIndex = QPersistentModelIndex();
        m_leaving.active = index.isValid();
        m_leaving.title = index.data(NoteModel::FullTitleRole).toString();
        m_leaving.modified = index.data(NoteModel::ModificationDateRole).toDateTime();
        m_leaving.selected = index.isValid() && index == QModelIndex(m_currentSelectedIndex);
        // Persistent, so it follows its row: taken at row 5 while row 4 leaves, it ends up at row
        // 4. followedByRow records that such a row existed, which lets leavingShown() tell a row
        // that left from the end of the list from one whose follower has since been removed.
        m_leaving.following = index.sibling(index.row() + 1, index.column());
        m_leaving.followedByRow = m_leaving.following.isValid();
    } else {
        m_animatedIndex = index;
    }
    // start() begins at frame 0 going forward and at frame 200 going backward, so an inserted row
    // grows from 0 to 42 pixels and the other states count down from 42 to 0. A MoveIn after a
    // MoveOut restarts the run, with the leaving row back at full height.
    m_timeLine->stop();
    m_timeLine->setDirection(state == Insert ? QTimeLine::Forward : QTimeLine::Backward);
    m_timeLine->setDuration(kFrameCount);
    m_state = state;
    m_timeLine->start();
}

NoteWidgetDelegate::AnimationState NoteWidgetDelegate::animationState() const
{
    return m_state;
}

QTimeLine::State NoteWidgetDelegate::timeLineState() const
{
    return m_timeLine->state();
}

void NoteWidgetDelegate::setActive(bool active)
{
    m_isActive = active;
}

void NoteWidgetDelegate::setRowRightOffset(int offset)
{
    m_rowRightOffset = offset;
}

void NoteWidgetDelegate::setHoveredIndex(const QModelIndex &index)
{
    m_hoveredIndex = index;
}

void NoteWidgetDelegate::setCurrentSelectedIndex(const QModelIndex &index)
{
    m_currentSelectedIndex = index;
}

void NoteWidgetDelegate::setClock(Clock clock)
{
    // Must hold a callable: dateText() calls it without a check.
    m_clock = std::move(clock);
}

QString NoteWidgetDelegate::dateText(const QDateTime &modified) const
{
    return NoteDateText::text(modified, m_clock());
}

double NoteWidgetDelegate::progress() const
{
    return double(m_timeLine->currentFrame()) / kFrameCount;
}

int NoteWidgetDelegate::animatedX() const
{
    // Truncated to whole pixels: frame 150 of 200 gives 0.75 * 42 = 31.5, so 31.
    return int(progress() * kRowHeight);
}

bool NoteWidgetDelegate::isAnimated(const QModelIndex &index) const
{
    return m_state != None && m_animatedIndex.isValid() && index.isValid() &&
           index.row() == m_animatedIndex.row() && index.column() == m_animatedIndex.column() &&
           index.model() == m_animatedIndex.model() && index.internalId() == m_animatedIndex.internalId();
}

// False once the follower has itself been removed, as the gap then has no row to sit above.
bool NoteWidgetDelegate::leavingShown() const
{
    return m_leaving.active && (!m_leaving.followedByRow || m_leaving.following.isValid());
}

bool NoteWidgetDelegate::isLeavingFollower(const QModelIndex &index) const
{
    return leavingShown() && m_leaving.followedByRow && index.isValid() &&
           index.row() == m_leaving.following.row() && index.model() == m_leaving.following.model();
}

int NoteWidgetDelegate::leavingHeight() const
{
    return leavingShown() ? animatedX() : 0;
}

bool NoteWidgetDelegate::leavingRowAtEnd() const
{
    return leavingShown() && !m_leaving.followedByRow;
}

QSize NoteWidgetDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    int height = kRowHeight;
    // A row moving in keeps its full height, since only its background and labels slide.
    if (isAnimated(index) && m_state != MoveIn)
        height = animatedX();
    // At frame 150 a resting follower is 42 + 31 = 73 pixels high. At frame 200, the start, it is
    // 84, the height the two rows had together, so the rows below do not jump when the row leaves
    // the model.
    if (isLeavingFollower(index))
        height += leavingHeight();
    size.setHeight(height);
    return size;
}

void NoteWidgetDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem rowOption = option;
    if (isLeavingFollower(index)) {
        // The gap of the leaving row first, then this row below it.
        const int gap = leavingHeight();
        QStyleOptionViewItem leavingOption = option;
        // The leaving row is laid out in a full 42-pixel slot and clipped to the gap, because
        // paintLabels() works out positions from the row height, not from the shrinking gap.
        leavingOption.rect.setHeight(kRowHeight);
        painter->save();
        painter->setClipRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), gap));
        paintLeavingRow(painter, leavingOption);
        painter->restore();
        rowOption.rect.setTop(option.rect.top() + gap);
        rowOption.rect.setHeight(option.rect.height() - gap);
    }

    QRect background = rowOption.rect;
    background.setRight(background.right() - m_rowRightOffset);
    const bool animated = isAnimated(index);
    if (animated) {
        const int x = animatedX();
        // Moving in fills the background from the bottom up: at frame 200 its top is 42 pixels
        // down and nothing shows, at frame 0 it covers the row. In the other states it hangs from
        // the top with the current height.
        if (m_state == MoveIn)
            background.setTop(rowOption.rect.top() + x);
        else
            background.setHeight(x);
    }
    paintBackground(painter, rowOption, background, index.row());
    paintLabels(painter, rowOption, index.data(NoteModel::FullTitleRole).toString(),
                index.data(NoteModel::ModificationDateRole).toDateTime(), animated ? m_state : None);
}

void NoteWidgetDelegate::paintLeavingRow(QPainter *painter, const QStyleOptionViewItem &option) const
{
    if (!leavingShown())
        return;
    QStyleOptionViewItem leavingOption = option;
    // The option may come from the row below the gap, so its hover flag is dropped and its
    // selection replaced by the snapshot's.
    leavingOption.state &= ~QStyle::State_MouseOver;
    if (m_leaving.selected)
        leavingOption.state |= QStyle::State_Selected;
    else
        leavingOption.state &= ~QStyle::State_Selected;
    QRect background = leavingOption.rect;
    background.setRight(background.right() - m_rowRightOffset);
    background.setHeight(animatedX());
    painter->save();
    painter->setClipRect(background.adjusted(0, 0, m_rowRightOffset, 0));
    // The negative row number keeps paintBackground() from treating this row as the neighbour of
    // the current or the hovered one.
    paintBackground(painter, leavingOption, background, -2);
    paintLabels(painter, leavingOption, m_leaving.title, m_leaving.modified, Remove);
    painter->restore();
}

void NoteWidgetDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QRect &rect, int row) const
{
    if (option.state & QStyle::State_Selected) {
        switch (QGuiApplication::applicationState()) {
        case Qt::ApplicationActive:
            painter->fillRect(rect, m_isActive ? m_activeColor : m_notActiveColor);
            break;
        case Qt::ApplicationInactive:
            painter->fillRect(rect, m_applicationInactiveColor);
            break;
        default:
            break;
        }
        return;
    }
    if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(rect, m_hoverColor);
        return;
    }
    // The row just above the current or the hovered row keeps no separator,
    // which would show as a line along the highlighted row's top.
    const int currentRow = m_currentSelectedIndex.isValid() ? m_currentSelectedIndex.row() : -1;
    const int hoveredRow = m_hoveredIndex.isValid() ? m_hoveredIndex.row() : -1;
    if (row >= 0 && (row == currentRow - 1 || row == hoveredRow - 1))
        return;
    painter->fillRect(rect, m_defaultColor);
    // An animated row can have zero height, and the separator would still draw a line there.
    if (rect.height() <= 0)
        return;
    painter->setPen(m_separatorColor);
    painter->drawLine(QPointF(rect.left() + 11, rect.bottom()), QPointF(rect.right() - 11, rect.bottom()));
}

void NoteWidgetDelegate::paintLabels(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QString &title, const QDateTime &modified,
                                     AnimationState state) const
{
    // Metrics of the fonts as the painter's device renders them, so that the
    // elided title fits what is drawn.
    const QFont &titleFont = (option.state & QStyle::State_Selected) ? m_titleSelectedFont : m_titleFont;
    painter->save();
    painter->setFont(titleFont);
    const QFontMetrics titleMetrics = painter->fontMetrics();
    painter->setFont(m_dateFont);
    const QFontMetrics dateMetrics = painter->fontMetrics();
    const QString date = dateText(modified);
    const int titleHeight = titleMetrics.boundingRect(title).height();
    const int dateHeight = dateMetrics.boundingRect(date).height();
    const int left = option.rect.left() + 10;
    const int width = option.rect.width() - 20;
    const QString elided = titleMetrics.elidedText(title, Qt::ElideRight, width);

    QRect titleRect(left, option.rect.top(), width, titleHeight + 5);
    QRect dateRect(left, option.rect.top() + titleHeight + 5, width, dateHeight + 1);
    // The labels are bottom-aligned, so a taller title rectangle pushes the title down by x; as x
    // falls from 42 to 0 both lines slide up into place.
    if (state == MoveIn) {
        const int x = animatedX();
        titleRect.setHeight(titleHeight + 5 + x);
        dateRect.moveTop(option.rect.top() + titleHeight + 5 + x);
    } else if (state != None) {
        const double x = progress() * kRowHeight;
        const double s = (1.0 - progress()) * kRowHeight;
        // s is how much of the row is hidden. The title's rectangle is used up first, then the
        // date's. With a title 16 and a date 13 pixels high, the title is gone at s = 21, where x
        // = 21 and rest = 21 - (42 - 35) = 14, the date's full 13 + 1; the date is gone at x = 7.
        // Insert runs through the same steps in reverse.
        if (titleHeight + 5 >= s) {
            titleRect.setHeight(int(titleHeight + 5 - s));
            dateRect.moveTop(option.rect.top() + titleRect.height());
        } else {
            titleRect.setHeight(0);
            dateRect.moveTop(option.rect.top());
            const double rest = x - (kRowHeight - (titleHeight + dateHeight + 6));
            dateRect.setHeight(rest > 0 ? int(rest) : 0);
        }
    }

    painter->setPen(m_titleColor);
    painter->setFont(titleFont);
    painter->drawText(titleRect, Qt::AlignBottom | Qt::AlignLeft, elided);
    painter->setPen(m_dateColor);
    painter->setFont(m_dateFont);
    painter->drawText(dateRect, Qt::AlignBottom | Qt::AlignLeft, date);
    painter->restore();
}

void NoteWidgetDelegate::onFrameChanged()
{
    if (m_animatedIndex.isValid())
        emit sizeHintChanged(m_animatedIndex);
    if (leavingShown()) {
        if (m_leaving.followedByRow)
            emit sizeHintChanged(m_leaving.following);
        else
            emit leavingRowChanged();
    }
}

void NoteWidgetDelegate::onFinished()
{
    // Copied and reset before the signals, so that a slot asking for sizes gets the resting ones
    // and an animation started from a slot is not wiped afterwards.
    const QPersistentModelIndex animated = m_animatedIndex;
    const Leaving leaving = m_leaving;
    m_animatedIndex = QPersistentModelIndex();
    m_state = None;
    m_leaving = Leaving();
    if (animated.isValid())
        emit sizeHintChanged(animated);
    // The second branch covers a row that left from the end of the list, and one whose follower is
    // gone.
    if (leaving.following.isValid())
        emit sizeHintChanged(leaving.following);
    else if (leaving.active)
        emit leavingRowChanged();
}
