/*
 * Supplies the rows of the small desk tools that need no show data. Each builder creates its
 * widget as a child of the window, so Qt deletes the two together. The object argument is ignored,
 * because without a lookup there is no model object to bind.
 */
#include "contents_accessories.h"

#include "accessories/calculator.h"
#include "accessories/calendar.h"
#include "accessories/digitalclock.h"
#include "accessories/encoderscalingcalculator.h"
#include "accessories/movieplayer.h"
#include "accessories/scribblewidget.h"
#include "accessories/stopwatch.h"
#include "floatingwindow.h"

namespace AccessoriesContents {

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    // The braces fill the row by position: build, lookup, bind, siblings, shown. The four empty
    // pairs leave empty functions, which test as false. Adding or reordering members in the row
    // struct changes what these positions mean, here and in the rows below.
    rows.insert(
        FloatingWindow::WidgetCalculator,
        {[](FloatingWindow *window, void *) -> QWidget * { return new Calculator(window); }, {}, {}, {}, {}});
    rows.insert(FloatingWindow::WidgetDigitalClock,
                {[](FloatingWindow *window, void *) -> QWidget * { return new DigitalClock(window); },
                 {},
                 {},
                 {},
                 {}});
    rows.insert(
        FloatingWindow::WidgetStopWatch,
        {[](FloatingWindow *window, void *) -> QWidget * { return new StopWatch(window); }, {}, {}, {}, {}});
    rows.insert(
        FloatingWindow::WidgetEncoderScalingCalculator,
        {[](FloatingWindow *window, void *) -> QWidget * { return new EncoderScalingCalculator(window); },
         {},
         {},
         {},
         {}});
    rows.insert(
        FloatingWindow::WidgetCalendar,
        {[](FloatingWindow *window, void *) -> QWidget * { return new Calendar(window); }, {}, {}, {}, {}});
    rows.insert(FloatingWindow::WidgetMoviePlayer,
                {[](FloatingWindow *window, void *) -> QWidget * { return new MoviePlayer(window); },
                 {},
                 {},
                 {},
                 {}});
    rows.insert(FloatingWindow::WidgetScribble,
                {[](FloatingWindow *window, void *) -> QWidget * { return new ScribbleWidget(window); },
                 {},
                 {},
                 {},
                 {}});
    return rows;
}

} // namespace AccessoriesContents
