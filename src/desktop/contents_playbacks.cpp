/*
 * Builds the playback and timer windows from the parts of the window's show. Neither is tied to a
 * uuid, so both rows have a build step alone. The two differ without a show: the playback widget
 * is left without its setup call, while the timer view is constructed with a null engine.
 */
#include "contents_playbacks.h"

#include "app/appdata.h"
#include "cues/ui/playbackholder.h"
#include "cues/ui/timerview.h"
#include "floatingwindow.h"
#include "show/showdata.h"

namespace PlaybacksContents {

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetPlaybackHolder,
                {[](FloatingWindow *window, void *) -> QWidget * {
                     auto *holder = new PlaybackHolder(window);
                     ShowData *show = window->show();
                     LabJack *desk = window->appData() ? window->appData()->labJack() : nullptr;
                     // The desk is handed over in the same call as the show's cues, so without a
                     // show the widget does not receive the desk either.
                     if (show)
                         holder->setPBHolder(show->pbHolder(), show->simpleCue(), show->timeCue(), desk);
                     return holder;
                 },
                 {},
                 {},
                 {},
                 {}});
    rows.insert(FloatingWindow::WidgetTimerView,
                {[](FloatingWindow *window, void *) -> QWidget * {
                     ShowData *show = window->show();
                     return new TimerView(show ? show->timerEngine() : nullptr, window);
                 },
                 {},
                 {},
                 {},
                 {}});
    return rows;
}

} // namespace PlaybacksContents
