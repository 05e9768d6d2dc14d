#pragma once

#include "app/appdata.h"
#include "core/appproperties.h"
#include "desktop/contentfactory.h"
#include "desktop/floatingwindow.h"
#include "desktop/windowmanager.h"
#include "framework/mirrorpair.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QBoxLayout>
#include <QSettings>
#include <QWidget>

#include <memory>

// A window manager in desktop mode on the front-end mirror of a back-end
// show (MirrorPair), so that what a window sends is what the back end
// applies. Kinds without a content of their own yet (given to standIns) get
// a plain stand-in content named "standIn<kind>", removed again at
// destruction.
class FormsWorld
{
public:
    explicit FormsWorld(const QList<int> &standIns = {}, bool connectMirror = true)
    {
        {
            QSettings settings = AppProperties::appSettings();
            settings.remove(QStringLiteral("window_manager"));
        }
        pair = MirrorPair::create(MirrorPair::NoModule, false);
        if (connectMirror)
            pair->connectMirror();
        properties = std::make_unique<AppProperties>();
        properties->setWindowMode(AppProperties::Desktop);
        properties->setAppMode(AppProperties::SingleApp);
        access = std::make_unique<Access>(properties.get(), true);
        appData = std::make_unique<AppData>(access.get());
        main = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(main.get());
        manager = new WindowManager(main.get());
        layout->addWidget(manager);
        main->resize(1600, 1000);
        manager->init(nullptr, pair->mirror(), properties.get(), appData.get());
        for (int kind : standIns) {
            ContentFactory::registerKind(kind, [kind](FloatingWindow *window, void *) -> QWidget * {
                auto *content = new QWidget(window);
                content->setObjectName(QStringLiteral("standIn%1").arg(kind));
                content->resize(300, 200);
                return content;
            });
            m_standIns << kind;
        }
        main->show();
    }
    ~FormsWorld()
    {
        main.reset();
        for (int kind : qAsConst(m_standIns))
            ContentFactory::unregisterKind(kind);
        appData.reset();
        access.reset();
        properties.reset();
        pair.reset();
    }

    FloatingWindow *first(FloatingWindow::WidgetType type) const
    {
        return FloatingWindow::firstWindowOfType(type, manager->windows());
    }
    void open(FloatingWindow::WidgetType type, const QUuid &uuid = QUuid()) const
    {
        FloatingWindow::openWindow(type, manager->windows(), uuid);
    }
    // A few event loop turns, for anything queued to pass.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<MirrorPair> pair;
    std::unique_ptr<AppProperties> properties;
    std::unique_ptr<Access> access;
    std::unique_ptr<AppData> appData;
    std::unique_ptr<QWidget> main;
    WindowManager *manager = nullptr; // child of main

private:
    QList<int> m_standIns;
};
