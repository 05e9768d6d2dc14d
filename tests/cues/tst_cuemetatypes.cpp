#include <QtTest>

#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "cues/timerengine.h"
#include "framework/cueworld.h"
#include "motion/device.h"

Q_DECLARE_METATYPE(const QMetaObject *)

namespace {

// Warnings of the meta-type system about a type it does not know by name.
QStringList unknownTypeWarnings;
QtMessageHandler previousHandler = nullptr;

void watchUnknownTypes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Don't know how to handle")) ||
        message.contains(QLatin1String("Unable to handle parameter")) ||
        message.contains(QLatin1String("Cannot queue arguments")))
        unknownTypeWarnings << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

// The pointer types that signals of the cue classes carry are known by name
// from the start of the program, so that QSignalSpy, QVariant and callers
// through QMetaMethod can handle them. The cases run in this order: the
// first one before anything in the test registers a type by using it.
class CueMetaTypesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(watchUnknownTypes); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    void cleanup() { QVERIFY2(unknownTypeWarnings.isEmpty(), qPrintable(unknownTypeWarnings.join('\n'))); }

    void everySignalTypeIsKnown_data()
    {
        QTest::addColumn<const QMetaObject *>("metaObject");
        QTest::newRow("Cue") << &Cue::staticMetaObject;
        QTest::newRow("SimpleCue") << &SimpleCue::staticMetaObject;
        QTest::newRow("TimeCue") << &TimeCue::staticMetaObject;
        QTest::newRow("TimeLine") << &TimeLine::staticMetaObject;
        QTest::newRow("Playback") << &Playback::staticMetaObject;
        QTest::newRow("PBHolder") << &PBHolder::staticMetaObject;
        QTest::newRow("TimerEngine") << &TimerEngine::staticMetaObject;
    }
    void everySignalTypeIsKnown()
    {
        QFETCH(const QMetaObject *, metaObject);
        int checked = 0;
        for (int i = metaObject->methodOffset(); i < metaObject->methodCount(); ++i) {
            const QMetaMethod method = metaObject->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            for (int p = 0; p < method.parameterCount(); ++p) {
                QVERIFY2(method.parameterType(p) != QMetaType::UnknownType,
                         method.methodSignature().constData());
                ++checked;
            }
        }
        QVERIFY(checked > 0);
    }

    void spyRecordsTheTarget()
    {
        CueWorld world;
        QList<Cue *> top;
        Cue cue(nullptr, QStringLiteral("Cue"), Cue::SimpleCueKind, &top, world.items.devices(),
                &world.settings, QString());
        QSignalSpy modified(&cue, &Cue::targetModified);
        QVERIFY(modified.isValid());
        cue.setDeviceTargetValue(world.device, Target::Speed, 250, false);
        QCOMPARE(modified.count(), 1);
        QCOMPARE(modified.at(0).at(0).value<Target *>(), cue.targetAt(0));
    }
};

QTEST_GUILESS_MAIN(CueMetaTypesTest)
#include "tst_cuemetatypes.moc"
