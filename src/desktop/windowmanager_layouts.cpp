/*
 * Captures the floating windows into named layouts, applies a layout back to the windows and
 * mirrors the layout list in the settings. Adding, updating and deleting change the list first and
 * end in saveConfigurations, which writes the whole list and then emits
 * windowConfigurationChanged. Menu actions hold bare layout pointers, so opening, updating and
 * deleting check the pointer against m_configurations before using it.
 */
#include "windowmanager.h"

#include "core/appproperties.h"
#include "core/prompt.h"
#include "windowconfiguration.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QSettings>

namespace {
const QString kGroup = QStringLiteral("window_manager");

// Schedules every action of the menu and, recursively, of its actions'
// menus for deletion.
void clearMenu(QMenu *menu)
{
    // A copy of the list, so removing actions from the menu does not disturb the loop.
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (QMenu *sub = action->menu()) {
            clearMenu(sub);
            sub->deleteLater();
        }
        menu->removeAction(action);
        // Deferred deletion keeps an action alive until control is back in the event loop, which
        // matters when a rebuild is started from that action's own triggered signal.
        action->deleteLater();
    }
}
} // namespace

bool WindowManager::isStorableName(const QString &name)
{
    // A slash would add a segment to the key: the name "a/b" gives three slashes below the group,
    // and saveConfigurations would then never remove that key as stale.
    return !name.isEmpty() && !name.contains(QLatin1Char('/'));
}

bool WindowManager::isConfiguration(const WindowConfiguration *configuration) const
{
    // Only addresses are compared and the layout is not dereferenced, so a pointer to an already
    // deleted layout can still be tested here. The cast is needed because the list holds non-const
    // pointers.
    return configuration && m_configurations.contains(const_cast<WindowConfiguration *>(configuration));
}

void WindowManager::applyStoredValue(const QString &name, const QString &kindString, const QString &field,
                                     int value)
{
    bool found = false;
    for (WindowConfiguration *configuration : qAsConst(m_configurations))
        found = found || configuration->name == name;
    // The first value of an unknown name creates the layout from the present state of the windows.
    // Fields that the settings do not hold therefore keep the captured values.
    if (!found)
        addConfiguration(name);
    for (WindowConfiguration *configuration : qAsConst(m_configurations))
        if (configuration->name == name)
            configuration->applyStoredValue(kindString, field, value);
}

void WindowManager::captureWindows(WindowConfiguration *configuration)
{
    // Replaces the earlier entries entirely; the new ones follow the order of m_windows.
    configuration->windows.clear();
    configuration->windows.reserve(m_windows.size());
    for (FloatingWindow *window : qAsConst(m_windows))
        configuration->windows.append(window->currentEntry());
}

WindowConfiguration *WindowManager::addConfiguration(const QString &name)
{
    auto *configuration = new WindowConfiguration;
    configuration->name = name;
    captureWindows(configuration);
    // From here the list owns the layout. The returned pointer is valid until deleteConfiguration
    // removes it.
    m_configurations.append(configuration);
    saveConfigurations();
    return configuration;
}

void WindowManager::saveConfigurations()
{
    // While saving is off, a call neither writes nor emits. Otherwise saving a half-read list
    // would remove the stored keys of layouts that have not been read yet.
    if (!m_savingEnabled)
        return;
    // The values to store, relative to the group: "<name>/<kind>/<field>";
    // entries of one kind string overwrite one another, the last one stays.
    QHash<QString, int> values;
    for (const WindowConfiguration *configuration : qAsConst(m_configurations)) {
        for (const WindowEntry &entry : configuration->windows) {
            const QString prefix = configuration->name + QLatin1Char('/') +
                                   FloatingWindow::widgetTypeName(entry.kind) + QLatin1Char('/');
            values.insert(prefix + QStringLiteral("x"), entry.x);
            values.insert(prefix + QStringLiteral("y"), entry.y);
            values.insert(prefix + QStringLiteral("height"), entry.height);
            values.insert(prefix + QStringLiteral("width"), entry.width);
            values.insert(prefix + QStringLiteral("visible"), entry.visible);
        }
    }
    QSettings settings = AppProperties::appSettings();
    settings.beginGroup(kGroup);
    // Every stored key of four segments goes, unless it is written again.
    const QStringList keys = settings.allKeys();
    // Keys are relative to the group here, so two slashes mean four segments in full: "a/b/x"
    // stands for "window_manager/a/b/x". This is the step that clears the keys of a deleted
    // layout, since its name no longer appears in the values.
    for (const QString &key : keys)
        if (key.count(QLatin1Char('/')) == 2 && !values.contains(key))
            settings.remove(key);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
    // Writes pending changes to permanent storage now instead of leaving that to a later moment.
    // The signal comes last, when list and settings already agree.
    settings.sync();
    emit windowConfigurationChanged();
}

void WindowManager::openConfiguration(WindowConfiguration *configuration)
{
    if (!isConfiguration(configuration))
        return;
    // Works on a copy, so the loop does not depend on the layout staying unchanged or alive while
    // the windows react to their new state.
    const QList<WindowEntry> entries = configuration->windows;
    for (const WindowEntry &entry : entries)
        if (entry.window)
            entry.window->applyEntry(entry);
}

void WindowManager::deleteConfiguration(WindowConfiguration *configuration)
{
    if (!isConfiguration(configuration))
        return;
    // Leaves the list before it is deleted, because saveConfigurations walks the list and would
    // otherwise read a freed layout.
    m_configurations.removeOne(configuration);
    delete configuration;
    saveConfigurations();
}

void WindowManager::updateConfiguration(WindowConfiguration *configuration)
{
    if (!isConfiguration(configuration))
        return;
    captureWindows(configuration);
    saveConfigurations();
}

void WindowManager::storeConfiguration(const QString &name)
{
    // Only the first layout of the name is captured again; later ones of the same name stay as
    // they are. Without a match a new layout is appended.
    for (WindowConfiguration *configuration : qAsConst(m_configurations)) {
        if (configuration->name == name) {
            updateConfiguration(configuration);
            return;
        }
    }
    addConfiguration(name);
}

void WindowManager::openConfigurationNamed(const QString &name)
{
    for (WindowConfiguration *configuration : qAsConst(m_configurations)) {
        if (configuration->name == name) {
            openConfiguration(configuration);
            return;
        }
    }
}

void WindowManager::newWindow()
{
    bool accepted = false;
    const QString name = Prompt::instance()->text(this, QStringLiteral("New window"),
                                                  QStringLiteral("Insert new window Name:"),
                                                  Prompt::Echo::Normal, QString(), &accepted);
    // Cancelling is told apart from confirming an empty text by the flag: the first ends silently,
    // the second reaches the warning below.
    if (!accepted)
        return;
    if (!isStorableName(name)) {
        Prompt::instance()->message(this, Prompt::Icon::Warning, QStringLiteral("New window"),
                                    QStringLiteral("A window layout needs a name that is not empty and holds "
                                                   "no \"/\"."));
        return;
    }
    addConfiguration(name);
}

void WindowManager::closeAll()
{
    for (FloatingWindow *window : qAsConst(m_windows))
        window->close();
}

void WindowManager::buildWindowMenu(QMenu *menu)
{
    // Remembered before the null check, so passing null forgets the previous menu. The QPointer
    // also becomes null by itself when the menu is destroyed.
    m_windowMenu = menu;
    if (!menu)
        return;
    clearMenu(menu);
    QMenu *saved = menu->addMenu(QStringLiteral("Saved Windows"));
    QMenu *operations = menu->addMenu(QStringLiteral("Operations"));
    QMenu *remove = operations->addMenu(QStringLiteral("Delete"));
    QMenu *update = operations->addMenu(QStringLiteral("Update"));
    for (WindowConfiguration *configuration : qAsConst(m_configurations)) {
        // The menus are rebuilt after every change of the list; a stale
        // action finds its layout gone and does nothing.
        connect(saved->addAction(configuration->name), &QAction::triggered, this,
                [this, configuration] { openConfiguration(configuration); });
        connect(remove->addAction(configuration->name), &QAction::triggered, this,
                [this, configuration] { deleteConfiguration(configuration); });
        connect(update->addAction(configuration->name), &QAction::triggered, this,
                [this, configuration] { updateConfiguration(configuration); });
    }
    connect(menu->addAction(QStringLiteral("Add New")), &QAction::triggered, this, &WindowManager::newWindow);
    connect(menu->addAction(QStringLiteral("Close All")), &QAction::triggered, this,
            &WindowManager::closeAll);
}
