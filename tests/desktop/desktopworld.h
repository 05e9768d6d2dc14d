#pragma once

#include "app/appdata.h"
#include "core/appproperties.h"
#include "desktop/contentfactory.h"
#include "desktop/floatingwindow.h"
#include "desktop/windowconfiguration.h"
#include "desktop/windowmanager.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QBoxLayout>
#include <QList>
#include <QSettings>
#include <QUuid>
#include <QWidget>

#include <memory>

// A content that stands in for the real one of a kind: 300 x 200 px, with
// a layout. Per-object stand-ins record the object they were bound to. The
// tests call the window's request slots as a content's signals would.
class StandInContent : public QWidget
{
public:
    StandInContent(int kind, const QUuid &object, QWidget *parent)
        : QWidget(parent), kind(kind), object(object)
    {
        setObjectName(QStringLiteral("standIn%1").arg(kind));
        setWindowTitle(QStringLiteral("Stand-in %1").arg(kind));
        new QVBoxLayout(this);
        resize(300, 200);
    }
    void bind(const QUuid &to)
    {
        object = to;
        ++binds;
    }

    const int kind;
    QUuid object;
    int binds = 0;
};

// The front end's objects a window manager needs, a skin-like top level
// with a main widget holding the manager and the single-window placeholder,
// and a test model of devices (kind 65) and time-cue stores (kind 14).
// Stand-in rows are registered for the kinds given to registerStandIns and
// removed again at destruction.
class DesktopWorld
{
public:
    // keepLayouts: the layouts stored by an earlier world stay (a restart).
    explicit DesktopWorld(AppProperties::WindowMode mode = AppProperties::Desktop, bool keepLayouts = false)
    {
        if (!keepLayouts) {
            QSettings settings = AppProperties::appSettings();
            settings.remove(QStringLiteral("window_manager"));
        }
        properties.reset(new AppProperties);
        properties->setWindowMode(mode);
        properties->setAppMode(AppProperties::SingleApp);
        access.reset(new Access(properties.data(), true));
        appData.reset(new AppData(access.data()));
        show.reset(new ShowData(ShowData::FrontEnd, properties->appId()));
        skin.reset(new QWidget);
        skin->setWindowTitle(QStringLiteral("TARVEL | first"));
        auto *skinLayout = new QVBoxLayout(skin.data());
        main = new QWidget(skin.data());
        skinLayout->addWidget(main);
        auto *mainLayout = new QHBoxLayout(main);
        manager = new WindowManager(main);
        mainLayout->addWidget(manager, 1);
        auto *single = new QWidget(main);
        single->setObjectName(QStringLiteral("mainSingleWindowWidget"));
        placeholder = new QVBoxLayout(single);
        placeholder->setObjectName(QStringLiteral("placeholderLayout"));
        mainLayout->addWidget(single);
        for (int i = 0; i < 3; ++i)
            devices << QUuid::createUuid();
        for (int i = 0; i < 21; ++i)
            stores << QUuid::createUuid();
    }

    ~DesktopWorld()
    {
        // The manager stores the screen as it goes: before the model.
        skin.reset();
        for (int kind : qAsConst(m_registered))
            ContentFactory::unregisterKind(kind);
    }

    void init() { manager->init(nullptr, show.data(), properties.data(), appData.data()); }

    // Fixed-view stand-ins for the given kinds, and the per-object ones
    // of kinds 65 (bound by a setter) and 14 (replaced on rebinding).
    void registerStandIns(const QList<int> &fixedKinds)
    {
        for (int kind : fixedKinds) {
            ContentFactory::registerKind(kind, [kind](FloatingWindow *window, void *) -> QWidget * {
                return new StandInContent(kind, QUuid(), window);
            });
            m_registered << kind;
        }
        const auto lookupIn = [](QList<QUuid> *list) {
            return [list](FloatingWindow *, const QUuid &uuid) -> void * {
                const int i = list->indexOf(uuid);
                return i < 0 ? nullptr : &(*list)[i];
            };
        };
        ContentFactory::registerKind(
            FloatingWindow::WidgetDeviceSettings,
            [](FloatingWindow *window, void *object) -> QWidget * {
                return new StandInContent(65, *static_cast<QUuid *>(object), window);
            },
            lookupIn(&devices),
            [](QWidget *content, void *object) {
                static_cast<StandInContent *>(content)->bind(*static_cast<QUuid *>(object));
            },
            [this](FloatingWindow *, const QUuid &uuid) {
                return devices.contains(uuid) ? devices : QList<QUuid>();
            });
        ContentFactory::registerKind(
            FloatingWindow::WidgetTimeCueBuilder,
            [](FloatingWindow *window, void *object) -> QWidget * {
                return new StandInContent(14, *static_cast<QUuid *>(object), window);
            },
            lookupIn(&stores));
        m_registered << FloatingWindow::WidgetDeviceSettings << FloatingWindow::WidgetTimeCueBuilder;
    }

    FloatingWindow *first(FloatingWindow::WidgetType type) const
    {
        return FloatingWindow::firstWindowOfType(type, manager->windows());
    }
    StandInContent *standIn(const FloatingWindow *window) const
    {
        return dynamic_cast<StandInContent *>(window->content());
    }

    QScopedPointer<AppProperties> properties;
    QScopedPointer<Access> access;
    QScopedPointer<AppData> appData;
    QScopedPointer<ShowData> show;
    QScopedPointer<QWidget> skin;
    QWidget *main = nullptr;
    WindowManager *manager = nullptr;
    QVBoxLayout *placeholder = nullptr;
    QList<QUuid> devices;
    QList<QUuid> stores;

private:
    QList<int> m_registered;
};
