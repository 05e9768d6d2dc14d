#include "core/labjack.h"
#include "framework/fakedesk.h"
#include "platform/labjack/labjackdriver.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {
// Steps are driven by hand: the timer is armed with periods no test waits
// for, so each step runs exactly when the test calls it.
const LabJack::Intervals kManualSteps{600000, 3600000};

std::unique_ptr<LabJackDriver> fakeDriver(bool withEdo = true)
{
    return std::make_unique<LabJackDriver>(FakeDesk::path(withEdo));
}

const QStringList kOpenCalls{
    QStringLiteral("OpenLabJack(6, 1, \"1\", 1)"), QStringLiteral("ePut(2017, 0, 0, 0)"),
    QStringLiteral("AddRequest(10, 8, 0, 0, 0)"),  QStringLiteral("AddRequest(10, 9, 0, 0, 0)"),
    QStringLiteral("AddRequest(10, 10, 0, 0, 0)"), QStringLiteral("AddRequest(10, 3, 0, 0, 0)"),
    QStringLiteral("AddRequest(35, 0, 0, 8, 0)"),  QStringLiteral("AddRequest(35, 8, 0, 2, 0)"),
};

QStringList eDOCalls(const QStringList &log)
{
    return log.filter(QRegularExpression(QStringLiteral("^eDO\\(")));
}

// The desk's traces of the test's thread, with their message type.
QList<QPair<QtMsgType, QString>> g_deskTraces;
QtMessageHandler g_previousHandler = nullptr;

void recordDeskTraces(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (QLatin1String(context.category) == QLatin1String("tarvel.desk"))
        g_deskTraces.append({type, message});
    g_previousHandler(type, context, message);
}
} // namespace

class TestLabJack : public QObject
{
    Q_OBJECT

private slots:
    void loaderRefusesWhatIsNotAWholeDriver_data();
    void loaderRefusesWhatIsNotAWholeDriver();
    void noDriverNeverPolls_data();
    void noDriverNeverPolls();
    void missingDriverWrittenOnce();
    void openFollowsTheCallContract();
    void failingOpenCallEndsTheOpen_data();
    void failingOpenCallEndsTheOpen();
    void pollChainRunsOnItsOwn();
    void conversion_data();
    void conversion();
    void buttons_data();
    void buttons();
    void reportsOnlyChanges();
    void missingPortKeepsTheButtonWord_data();
    void missingPortKeepsTheButtonWord();
    void failedReadReopens_data();
    void failedReadReopens();
    void lampsWriteChangedLinesOnly();
    void lampsRewrittenAfterReconnect();
    void lampWordSetByReceiverGoesOutInTheSameStep();
};

void TestLabJack::loaderRefusesWhatIsNotAWholeDriver_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    const QString name = QFileInfo(FakeDesk::path()).fileName();
    // A bare name would go through the library search path; a relative
    // one through the working folder (set to the stand-in's folder here).
    QTest::newRow("bare name") << name << "absolute";
    QTest::newRow("relative path") << QStringLiteral("./") + name << "absolute";
    QTest::newRow("empty") << QString() << "absolute";
    QTest::newRow("missing file") << QCoreApplication::applicationDirPath() + "/liblabjackud-absent.so"
                                  << "no desk driver";
    QTest::newRow("library without eDO") << FakeDesk::path(false) << "eDO";
}

void TestLabJack::loaderRefusesWhatIsNotAWholeDriver()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    LabJackDriver driver(path);
    QDir::setCurrent(previous);
    QVERIFY(!driver.isLoaded());
    QVERIFY2(driver.errorString().contains(reason), qPrintable(driver.errorString()));

    LabJackDriver whole(FakeDesk::path());
    QVERIFY2(whole.isLoaded(), qPrintable(whole.errorString()));
}

void TestLabJack::noDriverNeverPolls_data()
{
    QTest::addColumn<bool>("withEdo");
    QTest::newRow("no library") << true;
    QTest::newRow("library without eDO") << false;
}

// Without a whole driver: status 0, no call into the library, no timer, no
// signal; the values read 0.
void TestLabJack::noDriverNeverPolls()
{
    QFETCH(bool, withEdo);
    FakeDesk desk(withEdo);
    QVERIFY2(desk.isLoaded(), qPrintable(desk.errorString()));
    auto driver = withEdo
                      ? std::make_unique<LabJackDriver>(QCoreApplication::applicationDirPath() + "/absent.so")
                      : fakeDriver(false);
    LabJack labJack(std::move(driver), nullptr, LabJack::Intervals{1, 1});
    QSignalSpy status(&labJack, &LabJack::changeStatus);
    QSignalSpy data(&labJack, &LabJack::dataChanged);
    QCOMPARE(labJack.status, LabJackNoDriver);
    QVERIFY(!labJack.isPollArmed());
    labJack.requestNewData();
    QTest::qWait(50);
    QCOMPARE(labJack.status, LabJackNoDriver);
    QCOMPARE(status.count(), 0);
    QCOMPARE(data.count(), 0);
    QCOMPARE(labJack.values, (std::array<qint32, 12>{}));
    if (!withEdo)
        QCOMPARE(desk.log(), QStringList());
}

// A missing driver lasts: the first desk writes it, the next ones with the
// same problem only trace it; another problem, or one after a driver
// loaded, is written again.
void TestLabJack::missingDriverWrittenOnce()
{
    FakeDesk desk;
    QVERIFY2(desk.isLoaded(), qPrintable(desk.errorString()));
    const QString folder = QCoreApplication::applicationDirPath();
    const QString first = folder + "/absent-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".so";
    const QString second = folder + "/absent-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".so";
    g_deskTraces.clear();
    g_previousHandler = qInstallMessageHandler(recordDeskTraces);
    const auto build = [](std::unique_ptr<LabJackDriver> driver) {
        LabJack labJack(std::move(driver), nullptr, kManualSteps);
    };
    for (const QString &path : {first, first, second, second})
        build(std::make_unique<LabJackDriver>(path));
    build(fakeDriver());
    build(std::make_unique<LabJackDriver>(second));
    qInstallMessageHandler(g_previousHandler);

    QStringList written;
    int traced = 0;
    for (const auto &trace : qAsConst(g_deskTraces)) {
        if (trace.first == QtInfoMsg)
            written << trace.second;
        else if (trace.first == QtDebugMsg && trace.second == "Failed to load DLL")
            ++traced;
    }
    // Which driver is missing and that the desk is not used, then the
    // fixed text; no empty line.
    const auto explained = [](const QString &path) {
        return QStringList{"LabJack: no desk driver at " + path + "; the control desk is not used",
                           "Failed to load DLL"};
    };
    QCOMPARE(written, explained(first) + explained(second) + explained(second));
    QCOMPARE(traced, 2);
}

void TestLabJack::openFollowsTheCallContract()
{
    FakeDesk desk;
    LabJack labJack(fakeDriver(), nullptr, kManualSteps);
    QCOMPARE(desk.log(), QStringList{"GetDriverVersion()"} + kOpenCalls);
    QCOMPARE(labJack.status, LabJackConnected);
    QCOMPARE(labJack.handle, 1);
    // The step that opened was armed for the retry period; reads follow.
    QCOMPARE(labJack.armedInterval(), kManualSteps.retryMs);
    desk.clearLog();
    labJack.requestNewData();
    QCOMPARE(labJack.armedInterval(), kManualSteps.connectedMs);
    const QStringList read = desk.log();
    QCOMPARE(read.mid(0, 2), (QStringList{"GoOne()", "GetFirstResult()"}));
    QCOMPARE(read.count("GetNextResult()"), 6); // five more results, then "none left"
    QVERIFY(!read.join(' ').contains("bad-handle"));
    QVERIFY(!read.join(' ').contains("AddRequest")); // the request list is built once per open

    const LabJack::Intervals defaults;
    QCOMPARE(defaults.connectedMs, 100);
    QCOMPARE(defaults.retryMs, 5000);
}

void TestLabJack::failingOpenCallEndsTheOpen_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("skip"); // calls of that name that succeed first
    QTest::addColumn<int>("callsMade");
    QTest::newRow("OpenLabJack") << "OpenLabJack" << 0 << 1;
    QTest::newRow("ePut") << "ePut" << 0 << 2;
    QTest::newRow("first AddRequest") << "AddRequest" << 0 << 3;
    QTest::newRow("fourth AddRequest") << "AddRequest" << 3 << 6;
    QTest::newRow("last AddRequest") << "AddRequest" << 5 << 8;
}

// The first failing call ends the open; the status stays 1, nothing is
// signalled and the next attempt follows one retry period later.
void TestLabJack::failingOpenCallEndsTheOpen()
{
    QFETCH(QString, call);
    QFETCH(int, skip);
    QFETCH(int, callsMade);
    FakeDesk desk;
    desk.script(QStringLiteral("fail %1 1 %2").arg(call).arg(skip));
    LabJack labJack(fakeDriver(), nullptr, kManualSteps);
    QSignalSpy status(&labJack, &LabJack::changeStatus);
    QCOMPARE(desk.log(), QStringList{"GetDriverVersion()"} + kOpenCalls.mid(0, callsMade));
    QCOMPARE(labJack.status, LabJackDriverLoaded);
    QCOMPARE(labJack.armedInterval(), kManualSteps.retryMs);

    desk.clearLog();
    labJack.requestNewData();
    QCOMPARE(desk.log(), kOpenCalls);
    QCOMPARE(labJack.status, LabJackConnected);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).value<SetSetting>(), LabJackConnected);
}

void TestLabJack::pollChainRunsOnItsOwn()
{
    FakeDesk desk;
    LabJack labJack(fakeDriver(), nullptr, LabJack::Intervals{5, 20});
    QTRY_VERIFY_WITH_TIMEOUT(desk.count("GoOne") >= 3, 20000);
    QCOMPARE(labJack.status, LabJackConnected);
    QCOMPARE(desk.count("OpenLabJack"), 1);
}

// Inputs 8, 9, 10 and 3 are read and converted; every other input stays 0
// whatever its line carries.
void TestLabJack::conversion_data()
{
    QTest::addColumn<double>("volts");
    QTest::addColumn<int>("value");
    QTest::newRow("0.5 V") << 0.5 << -100;
    QTest::newRow("1.0 V") << 1.0 << -80;
    QTest::newRow("2.5 V") << 2.5 << 0;
    QTest::newRow("3.0 V") << 3.0 << 7;
    QTest::newRow("4.5 V") << 4.5 << 100;
    QTest::newRow("below full scale, clamped") << 0.0 << -100;
    QTest::newRow("above full scale, clamped") << 5.0 << 100;
    QTest::newRow("inside the dead band") << 2.85 << 0;
    QTest::newRow("just past the dead band") << 2.9 << 0;
    QTest::newRow("negative side") << 2.0 << -11;
}

void TestLabJack::conversion()
{
    QFETCH(double, volts);
    QFETCH(int, value);
    FakeDesk desk;
    for (int input = 0; input < 14; ++input)
        desk.script(QStringLiteral("volts %1 %2").arg(input).arg(volts));
    LabJack labJack(fakeDriver(), nullptr, kManualSteps);
    labJack.requestNewData();
    QCOMPARE(labJack.status, LabJackConnected);
    for (int input = 0; input < 12; ++input) {
        const bool read = input == 3 || input == 8 || input == 9 || input == 10;
        QCOMPARE(labJack.values[size_t(input)], read ? value : 0);
    }
    QCOMPARE(LabJack::convertVolts(volts), value);
}

void TestLabJack::buttons_data()
{
    QTest::addColumn<int>("portA");
    QTest::addColumn<int>("portB");
    QTest::addColumn<int>("word");
    QTest::newRow("nothing pressed") << 0xFF << 0x01 << 0x1000;
    QTest::newRow("enable button") << 0xFF << 0x00 << 0x1300;
    QTest::newRow("line 9 is not used") << 0xFF << 0x02 << 0x1300;
    QTest::newRow("line 0 is bit 0") << 0xFE << 0x01 << 0x1001;
    QTest::newRow("line 4 is bit 1") << 0xEF << 0x01 << 0x1002;
    QTest::newRow("line 1 is bit 2") << 0xFD << 0x01 << 0x1004;
    QTest::newRow("line 3 is bit 6") << 0xF7 << 0x01 << 0x1040;
    QTest::newRow("line 7 is bit 7") << 0x7F << 0x01 << 0x1080;
    QTest::newRow("all pressed") << 0x00 << 0x00 << 0x13FF;
}

void TestLabJack::buttons()
{
    QFETCH(int, portA);
    QFETCH(int, portB);
    QFETCH(int, word);
    FakeDesk desk;
    desk.script(QStringLiteral("port 0 %1").arg(portA));
    desk.script(QStringLiteral("port 8 %1").arg(portB));
    LabJack labJack(fakeDriver(), nullptr, kManualSteps);
    labJack.requestNewData();
    QCOMPARE(labJack.buttons, quint32(word));
}

// The first good read always reports (bit 12 is new); a still desk reports
// nothing; each change reports once.
void TestLabJack::reportsOnlyChanges()
{
    FakeDesk desk;
    LabJack labJack(fakeDriver(), nullptr, kManualSteps);
    QSignalSpy data(&labJack, &LabJack::dataChanged);
    labJack.requestNewData();
    QCOMPARE(data.count(), 1);
    QCOMPARE(labJack.reportedButtons, 0x1000u);
    labJack.requestNewData();
    labJack.requestNewData();
    QCOMPARE(data.count(), 1);

    desk.script("volts 9 4.5");
    labJack.requestNewData();
    QCOMPARE(data.count(), 2);
    QCOMPARE(labJack.reportedValues[9], 100);
    desk.script("port 0 0xFE"); // strtod reads hexadecimal
    labJack.requestNewData();
    QCOMPARE(data.count(), 3);
    QCOMPARE(labJack.buttons, 0x1001u);
    labJack.requestNewData();
    QCOMPARE(data.count(), 3);
}

void TestLabJack::missingPortKeepsTheButtonWord_data()
{
    QTest::addColumn<int>("port");
    QTest::newRow("port A missing") << 0;
    QTest::newRow("port B missing") << 8;
}

// A step without one of the two port words reports no press that did not
// happen: the word of the last complete read stays.
void TestLabJack::missingPortKeepsTheButtonWord()
{
    QFETCH(int, port);
    FakeDesk desk;
    desk.script("port 0 0xFE");
    LabJack labJack(fakeDriver(), nullptr, kManualSteps);
    labJack.requestNewData();
    QCOMPARE(labJack.buttons, 0x1001u);
    QSignalSpy data(&labJack, &LabJack::dataChanged);
    desk.script("port 0 0x00");
    desk.script("port 8 0x00");
    desk.script(QStringLiteral("port %1 none").arg(port));
    labJack.requestNewData();
    QCOMPARE(labJack.status, LabJackConnected);
    QCOMPARE(labJack.buttons, 0x1001u);
    QCOMPARE(data.count(), 0);
}

void TestLabJack::failedReadReopens_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("GoOne") << "fail GoOne 1";
    QTest::newRow("GetFirstResult") << "fail GetFirstResult 1";
    QTest::newRow("third GetNextResult") << "fail GetNextResult 1 2";
}

// A failed read: one changeStatus(2), handle 0, no report, no lamp write;
// the next open one poll period later, then every retry period; values and
// buttons kept; reconnect reports changeStatus(3) once.
void TestLabJack::failedReadReopens()
{
    QFETCH(QString, failure);
    FakeDesk desk;
    LabJack labJack(fakeDriver(), nullptr, kManualSteps);
    labJack.requestNewData();
    const quint32 buttonsBefore = labJack.buttons;
    QSignalSpy status(&labJack, &LabJack::changeStatus);
    QSignalSpy data(&labJack, &LabJack::dataChanged);

    desk.script("volts 8 4.5"); // the first result of the exchange
    desk.script(failure);
    desk.script("fail OpenLabJack -1");
    labJack.lamps = 0x01;
    desk.clearLog();
    labJack.requestNewData();
    QCOMPARE(labJack.status, LabJackReadFailed);
    QCOMPARE(labJack.handle, 0);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).value<SetSetting>(), LabJackReadFailed);
    QCOMPARE(data.count(), 0);
    QCOMPARE(desk.count("eDO"), 0);
    QCOMPARE(labJack.buttons, buttonsBefore);
    QCOMPARE(labJack.armedInterval(), kManualSteps.connectedMs);
    // A value converted before the failure is held, but not reported.
    if (failure.contains("GetNextResult"))
        QCOMPARE(labJack.values[8], 100);
    QCOMPARE(labJack.reportedValues[8], 0);

    // Open attempts while the device is away: status stays 2, no signal.
    labJack.requestNewData();
    labJack.requestNewData();
    QCOMPARE(desk.count("OpenLabJack"), 2);
    QCOMPARE(labJack.status, LabJackReadFailed);
    QCOMPARE(labJack.armedInterval(), kManualSteps.retryMs);
    QCOMPARE(status.count(), 1);

    desk.script("fail OpenLabJack 0");
    labJack.requestNewData();
    QCOMPARE(labJack.status, LabJackConnected);
    QCOMPARE(labJack.handle, 2);
    QCOMPARE(status.count(), 2);
    QCOMPARE(status.at(1).at(0).value<SetSetting>(), LabJackConnected);
    labJack.requestNewData();
    QCOMPARE(data.count(), 1);
    QCOMPARE(labJack.reportedValues[8], 100);
}

void TestLabJack::lampsWriteChangedLinesOnly()
{
    FakeDesk desk;
    LabJack labJack(fakeDriver(), nullptr, kManualSteps);
    labJack.lamps = 0x05;
    labJack.requestNewData();
    desk.clearLog();
    labJack.requestNewData();
    QCOMPARE(eDOCalls(desk.log()), QStringList());
    labJack.lamps = 0x06;
    labJack.requestNewData();
    QCOMPARE(eDOCalls(desk.log()), (QStringList{"eDO(10, 1)", "eDO(16, 0)"}));
    QCOMPARE(labJack.writtenLamps, 0x06u);
    // A failing line write still counts as written.
    desk.clearLog();
    desk.script("fail eDO 1");
    labJack.lamps = 0x07;
    labJack.requestNewData();
    labJack.requestNewData();
    QCOMPARE(eDOCalls(desk.log()), QStringList{"eDO(10, 0)"});
}

// Every open resets the lines: the first read after it drives all eight from
// the lamp word, once.
void TestLabJack::lampsRewrittenAfterReconnect()
{
    FakeDesk desk;
    LabJack labJack(fakeDriver(), nullptr, kManualSteps);
    labJack.lamps = 0xA5;
    labJack.requestNewData();
    const QStringList allEight{"eDO(10, 0)", "eDO(16, 1)", "eDO(11, 0)", "eDO(17, 1)",
                               "eDO(12, 1)", "eDO(18, 0)", "eDO(13, 1)", "eDO(19, 0)"};
    QCOMPARE(eDOCalls(desk.log()), allEight);

    desk.script("fail GoOne 1");
    labJack.requestNewData(); // read fails
    labJack.requestNewData(); // open again
    QCOMPARE(labJack.status, LabJackConnected);
    desk.clearLog();
    labJack.requestNewData();
    QCOMPARE(eDOCalls(desk.log()), allEight);
    desk.clearLog();
    labJack.requestNewData();
    QCOMPARE(eDOCalls(desk.log()), QStringList());
}

void TestLabJack::lampWordSetByReceiverGoesOutInTheSameStep()
{
    FakeDesk desk;
    LabJack labJack(fakeDriver(), nullptr, kManualSteps);
    labJack.requestNewData();
    connect(&labJack, &LabJack::dataChanged, &labJack,
            [&labJack] { labJack.lamps = labJack.buttons & 0xFF; });
    desk.script("port 0 0xFE");
    desk.clearLog();
    labJack.requestNewData();
    QCOMPARE(eDOCalls(desk.log()), QStringList{"eDO(10, 0)"});
}

QTEST_GUILESS_MAIN(TestLabJack)
#include "tst_labjack.moc"
