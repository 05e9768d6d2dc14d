/*
 * Supplies the row that edits one device per window. The lookup finds the device in the show's
 * items, build creates the editor on it, and bind gives the same editor another device when the
 * user moves through the siblings. Without a show the lookup returns null and the sibling list is
 * empty.
 */
#include "contents_deviceeditor.h"

#include "app/appdata.h"
#include "floatingwindow.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/ui/devicesettings.h"
#include "show/showdata.h"

namespace DeviceEditorContents {

namespace {
Items *deviceEditorItems(FloatingWindow *window)
{
    return window->show() ? window->show()->items() : nullptr;
}
} // namespace

QHash<int, ContentFactory::Row> rows()
{
    ContentFactory::Row editor;
    editor.lookup = [](FloatingWindow *window, const QUuid &uuid) -> void * {
        Items *items = deviceEditorItems(window);
        return items ? items->findDevice(uuid) : nullptr;
    };
    editor.build = [](FloatingWindow *window, void *object) -> QWidget * {
        // No editor is made for an unknown device, so the window shows nothing.
        if (!object)
            return nullptr;
        auto *settings =
            new DeviceSettings(window->appData() ? window->appData()->library() : nullptr, window);
        QObject::connect(settings, &DeviceSettings::openSibling, window,
                         &FloatingWindow::openSiblingUuidFromWidget);
        // The editor closes itself when its device goes; the window goes too.
        QObject::connect(settings, &DeviceSettings::deviceGone, window, &QWidget::close);
        // The signals are connected before the device is set, so anything the editor emits during
        // this call already reaches the window.
        settings->setDevice(static_cast<Device *>(object));
        return settings;
    };
    editor.bind = [](QWidget *content, void *object) {
        auto *settings = qobject_cast<DeviceSettings *>(content);
        // A null device is ignored and the editor stays on its current one.
        if (settings && object)
            settings->setDevice(static_cast<Device *>(object));
    };
    editor.siblings = [](FloatingWindow *window, const QUuid &) {
        QList<QUuid> uuids;
        if (Items *items = deviceEditorItems(window)) {
            // The const copy of the list lets the loop run without detaching it from the
            // container's data.
            const QList<Device *> devices = *items->devices();
            for (const Device *device : devices)
                uuids << device->uuid();
        }
        return uuids;
    };
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetDeviceSettings, editor);
    return rows;
}

} // namespace DeviceEditorContents
