/*
 * Fits a text's font size to the rectangle the layout gives it. The layout phase calls fitFont,
 * which searches from the current point size, leaves the result in mFont and may hide the element;
 * draw and minimumOuterSizeHint then use that font. A new text is therefore drawn only after the
 * next layout pass has fitted it.
 */
#include "dashboard/ui/dbvadjusttextelement.h"

#include "dashboard/ui/dbvcanvas.h"

#include <QFontMetrics>

#include <atomic>

namespace {

std::atomic<quint64> dbvTextMeasurements{0};

bool dbvTextFuzzyEqual(double a, double b)
{
    // qFuzzyCompare is relative and rejects 0 against 1e-13; the second test accepts two values
    // that are both almost zero.
    return qFuzzyCompare(a, b) || (qFuzzyIsNull(a) && qFuzzyIsNull(b));
}

} // namespace

DbvAdjustTextElement::DbvAdjustTextElement(DbvCanvas *board) : QCPTextElement(board)
{
    setTextColor(QColor(255, 255, 255, 255));
    setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
    setMargins(QMargins(0, 0, 0, 0));
    setSelectable(false);
    if (board)
        setLayer(QStringLiteral("main"));
    setSizeConstraintRect(scrOuterRect);
    setAntialiased(true);
}

void DbvAdjustTextElement::setPointSize(int size)
{
    mFont.setPointSize(std::max(1, size));
}

void DbvAdjustTextElement::setBold(bool bold)
{
    mFont.setWeight(bold ? 75 : 50);
}

quint64 DbvAdjustTextElement::measurementCount()
{
    return dbvTextMeasurements.load();
}

void DbvAdjustTextElement::update(UpdatePhase phase)
{
    QCPTextElement::update(phase);
    // By this phase the parent layout has placed the element, so mRect is the room for this pass.
    if (phase == upLayout)
        fitFont();
}

void DbvAdjustTextElement::fitFont()
{
    const QRect inner = mRect;
    // The font and the size limits are not compared: changing only those starts no refit unless
    // always refit is set.
    if (!m_alwaysRefit && mText == m_fittedText && dbvTextFuzzyEqual(inner.width(), m_fittedWidth) &&
        dbvTextFuzzyEqual(inner.height(), m_fittedHeight))
        return;
    // Recorded before the search, so an element that ends up hidden is not measured again until
    // its text or room changes.
    m_fittedWidth = inner.width();
    m_fittedHeight = inner.height();
    m_fittedText = mText;
    m_displayText = mText;
    if (mText.isEmpty())
        return;
    setVisible(true);

    const int roomWidth = inner.width();
    const int roomHeight = inner.height();
    QFont work = mFont;
    auto measure = [&](int size) {
        work.setPointSize(size);
        ++dbvTextMeasurements;
        return QFontMetrics(work).boundingRect(inner, mTextFlags, mText).size();
    };

    const QSize start = measure(std::max(1, mFont.pointSize()));
    const bool grow = start.width() <= roomWidth && start.height() <= roomHeight;
    const int direction = grow ? 1 : -1;
    for (int size = mFont.pointSize() + direction;; size += direction) {
        // No font has a size below one point: that is below every minimum.
        if (size < 1) {
            setVisible(false);
            return;
        }
        const QSize measured = measure(size);
        // Growing stops at the first size that reaches the room and keeps the one before;
        // shrinking stops at the first that fits, an exact fit included. With 100 pixels of width,
        // ample height and text widths of 96 at 10 points, 100 at 11 and 105 at 12, growing from
        // 10 stays at 10, while shrinking from 12 ends at 11.
        const bool stop = grow ? (measured.width() >= roomWidth || measured.height() >= roomHeight)
                               : (measured.width() <= roomWidth && measured.height() <= roomHeight);
        if (stop) {
            if (!grow)
                mFont.setPointSize(size);
            return;
        }
        if (size < m_minimumFontSize) {
            setVisible(false);
            return;
        }
        if (size > m_maximumFontSize)
            return;
        mFont.setPointSize(size);
    }
}

QSize DbvAdjustTextElement::minimumOuterSizeHint() const
{
    if (!visible())
        return QSize(0, 0);
    const QSize text = QFontMetrics(mFont).boundingRect(0, 0, 0, 0, mTextFlags, mText).size();
    return text + QSize(mMargins.left() + mMargins.right(), mMargins.top() + mMargins.bottom());
}

QSize DbvAdjustTextElement::maximumOuterSizeHint() const
{
    return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void DbvAdjustTextElement::draw(QCPPainter *painter)
{
    if (m_backgroundBrush.style() != Qt::NoBrush) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_backgroundBrush);
        painter->drawRect(mRect);
    }
    // The background is already painted, so an element with empty text still shows it.
    if (m_displayText.isEmpty())
        return;
    painter->setFont(mFont);
    painter->setPen(QPen(mTextColor));
    // The bounding rectangle is written back for the base class's hit test.
    painter->drawText(mRect, mTextFlags, m_displayText, &mTextBoundingRect);
}
