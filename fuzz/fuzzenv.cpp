#include "fuzzenv.h"

#include "motion/device.h"
#include "motion/engine.h"
#include "motion/motioncontrol.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

namespace FuzzEnv {

void init(int *argc, char ***argv)
{
    static QCoreApplication *app = nullptr;
    if (app)
        return;
    if (qEnvironmentVariableIsEmpty("TARVEL_FUZZ_VERBOSE"))
        qInstallMessageHandler(dropMessages);
    app = new QCoreApplication(*argc, *argv);
    Engine::setStartDelayForTests(24 * 3600 * 1000);
    Device::setDriverFactory([](Device *device) {
        Device::Drivers drivers;
        drivers.simulator = new MotionControl(device->uuid(), device);
        return drivers;
    });
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QJsonObject object(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace FuzzEnv
