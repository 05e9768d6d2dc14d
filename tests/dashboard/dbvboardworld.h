#pragma once

// A dashboard board for the tests: a canvas bound to a real data manager
// and a project (the board's own initialisation comes with the page
// display), and an element kind of the tests' own that draws its title and
// its first slot's value in the slot's colours.

#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvdashboardelement.h"
#include "dashboard/ui/dbvlayoutreactive.h"

#include <QApplication>
#include <QMouseEvent>

class TestBoard : public DbvCanvas
{
public:
    // 24 x 24 cells; 964 x 484 pixels make the grid's inner rectangle
    // 960 x 480 (2-pixel margins): columns of 40, rows of 20 pixels.
    explicit TestBoard(QSharedPointer<DbvDataManager> manager = QSharedPointer<DbvDataManager>(),
                       QSharedPointer<DbvProject> project = QSharedPointer<DbvProject>())
    {
        m_dataManager = manager;
        m_project = project;
        setupTheme();
        setupBoard();
        resize(964, 484);
    }
    using DbvCanvas::setTime;
    void setLiveFlagForTest(bool live) { setLiveFlag(live); }

    // A layout pass (and a full replot), as a data tick runs it.
    void pass() { replot(QCustomPlot::rpImmediateRefresh); }

    // A mouse move with buttons held, as the window system sends it.
    void moveMouse(const QPoint &position, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseMove, position, mapToGlobal(position), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(this, &event);
    }
};

class TestElement : public DbvDashboardElement
{
public:
    static constexpr const char *Name = "Test - Element";

    explicit TestElement(DbvCanvas *board = nullptr, int columns = 1, int rows = 1,
                         const QString &title = QString())
        : DbvDashboardElement(board), m_columns(columns), m_rows(rows), m_title(title)
    {
        setConfigKind(1);
    }
    int defaultColumnSpan() const override { return m_columns; }
    int defaultRowSpan() const override { return m_rows; }
    QString elementName() const override { return QString::fromLatin1(Name); }
    void openEditor() override { ++editorRuns; }
    void updateDisplay() override { ++displays; }
    void updateLabels() override { ++labelUpdates; }

    int editorRuns = 0;
    int displays = 0;
    int labelUpdates = 0;

protected:
    void draw(QCPPainter *painter) override
    {
        DbvLayoutReactiveElement::draw(painter);
        const ParameterPtr slot = parameter(0);
        QString text = m_title;
        QColor pen = QColor(220, 230, 240);
        if (slot) {
            text +=
                QLatin1Char('\n') + (slot->valueText(0) + QLatin1Char(' ') + slot->displayUnit()).trimmed();
            if (slot->foregroundColor().alpha() > 0)
                pen = slot->foregroundColor();
            if (slot->backgroundBrush().style() != Qt::NoBrush)
                painter->fillRect(mOuterRect, slot->backgroundBrush());
        }
        if (board())
            painter->setFont(board()->regularFont());
        painter->setPen(pen);
        painter->drawText(mOuterRect, Qt::AlignCenter, text);
    }

private:
    int m_columns;
    int m_rows;
    QString m_title;
};
