/*
 * Supplies the chat panel's row. The builder takes the radio client and the properties from the
 * window's application data at the moment the content is built.
 */
#include "contents_chat.h"

#include "app/appdata.h"
#include "comms/ui/chatwidget.h"
#include "floatingwindow.h"

namespace ChatContents {

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetChat, {[](FloatingWindow *window, void *) -> QWidget * {
                                                 AppData *appData = window->appData();
                                                 // Without application data or a radio client there
                                                 // is nothing to chat through, so the builder returns
                                                 // null and the window shows no content.
                                                 if (!appData || !appData->radioClient())
                                                     return nullptr;
                                                 return new ChatWidget(appData->radioClient(),
                                                                       appData->appProperties(), window);
                                             },
                                             {},
                                             {},
                                             {},
                                             {}});
    return rows;
}

} // namespace ChatContents
