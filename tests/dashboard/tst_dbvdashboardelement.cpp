// test-labels: gui
#include "dbvboardworld.h"

#include "dashboard/dataparameter.h"
#include "framework/testenv.h"

#include <QtTest>

#include <atomic>
#include <cmath>

namespace {

// The uuid is left as the new parameter got it; the tests use it as the key both in the manager
// and in the slots.
QSharedPointer<DataParameter> makeParameter(const QString &label, const QString &unit)
{
    auto parameter = QSharedPointer<DataParameter>::create();
    parameter->setLabel(label);
    parameter->setUnit(unit);
    return parameter;
}

// Feeds a parameter from a thread of its own, as an IO indicator does:
// values counting up from 1, every 5 ms, until stopped.
class Feeder
{
public:
    Feeder(QSharedPointer<DbvDataManager> manager, QUuid uuid)
    {
        // The lambda holds its own shared pointer to the manager, so the manager outlives the loop
        // even if the test drops its pointer first. The captured this is good only because the
        // destructor waits for the thread.
        m_thread.reset(QThread::create([this, manager, uuid] {
            qint32 value = 0;
            while (!m_stop) {
                ++value;
                // Time and value are tied together, value 25 always going in at 3625.0, so a
                // reader can tell whether the two it sees came from the same sample.
                manager->addValue(uuid, 3600.0 + value, DbvSampleValue::fromInt32(value));
                // Set after addValue has returned: once last() gives n, the manager has already
                // been handed value n.
                m_last = value;
                QThread::msleep(5);
            }
        }));
        m_thread->start();
    }
    ~Feeder()
    {
        // The flag has to go up before the wait, or the loop would never end. The wait then lasts
        // about one 5 ms sleep at most.
        m_stop = true;
        m_thread->wait();
    }
    qint32 last() const { return m_last; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint32> m_last{0};
    QScopedPointer<QThread> m_thread;
};

} // namespace

// Qt Test runs the private slots as test functions and takes the rows for each from the slot of
// the same name ending in _data. Every test builds its own board and elements, so none depends on
// what an earlier one left behind.
class TstDbvDashboardElement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void singleSlotReplaced();
    void maximumOfTwo();
    void loweredMaximum();
    void removeParameter();
    void valueText_data();
    void valueText();
    void outOfRange_data();
    void outOfRange();
    void stateColours_data();
    void stateColours();
    void liveValuesFromAnotherThread();
    void missingParameterStaysMissing();
    void records_data();
    void records();
    void connectedRecordWithoutSharedConfig();
    void settingsRecords();
    void constructors();
};

void TstDbvDashboardElement::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
}

void TstDbvDashboardElement::singleSlotReplaced()
{
    // No maximum is set here, so this shows the default of one slot: the same parameter added
    // twice still gives one slot, and a different parameter takes that slot over instead of being
    // refused. The key list has to follow the replacement.
    auto manager = QSharedPointer<DbvDataManager>::create();
    TestBoard board(manager);
    const auto first = makeParameter("Load", "kg");
    const auto second = makeParameter("Speed", "mm/s");
    QVERIFY(manager->addParameter(first));
    QVERIFY(manager->addParameter(second));
    TestElement element(&board);
    element.addParameter(first);
    element.addParameter(first);
    QCOMPARE(element.parameterCount(), 1);
    QCOMPARE(element.parameter(0)->uuid(), first->uuid());
    QCOMPARE(element.parameter(0)->unit(), QString("kg"));
    element.addParameter(second);
    QCOMPARE(element.parameterCount(), 1);
    QCOMPARE(element.parameter(0)->uuid(), second->uuid());
    QCOMPARE(element.parameterKeys(), QList<QUuid>{second->uuid()});
}

// With room for two, a and b fill the slots and c takes over the last one. The keys therefore end
// as a, c and not b, c.
void TstDbvDashboardElement::maximumOfTwo()
{
    TestBoard board;
    TestElement element(&board);
    element.setMaximumParameters(2);
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    element.parameterFor(a);
    element.parameterFor(b);
    const auto third = element.parameterFor(c);
    QCOMPARE(element.parameterCount(), 2);
    QCOMPARE(element.parameterKeys(), (QList<QUuid>{a, c}));
    // The object handed back by parameterFor is the one stored in the slot, not a copy of it.
    QCOMPARE(element.parameter(1), third);
    // Found again by its key, even though no data manager knows it (its
    // uuid was cleared by checkParameters).
    QVERIFY(element.parameter(1)->uuid().isNull());
    QCOMPARE(element.parameterFor(c), third);
    QCOMPARE(element.parameterCount(), 2);
}

void TstDbvDashboardElement::loweredMaximum()
{
    TestBoard board;
    TestElement element(&board);
    element.setMaximumParameters(3);
    for (int i = 0; i < 3; ++i)
        element.parameterFor(QUuid::createUuid());
    // Lowering the maximum does not trim the three slots already there. A further key still gets a
    // usable slot object back, so callers need not expect null, but it is not stored and its key
    // is not listed.
    element.setMaximumParameters(2);
    const QUuid extra = QUuid::createUuid();
    const auto returned = element.parameterFor(extra);
    QVERIFY(returned);
    QCOMPARE(element.parameterCount(), 3);
    QVERIFY(!element.parameterKeys().contains(extra));
    // Adding the same slot object twice does nothing.
    element.setMaximumParameters(8);
    element.addElementParameter(element.parameter(0));
    QCOMPARE(element.parameterCount(), 3);
}

void TstDbvDashboardElement::removeParameter()
{
    TestBoard board;
    TestElement element(&board);
    element.setMaximumParameters(3);
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    element.parameterFor(a);
    element.parameterFor(b);
    // Two slots exist, so 5 and -1 are both out of range. Such an index is ignored without
    // touching the slots.
    element.removeParameter(5);
    element.removeParameter(-1);
    QCOMPARE(element.parameterCount(), 2);
    // Slots and keys must move up together: b goes from index 1 to 0, and asking for index 1
    // afterwards gives a null pointer.
    element.removeParameter(0);
    QCOMPARE(element.parameterCount(), 1);
    QCOMPARE(element.parameterKeys(), QList<QUuid>{b});
    QVERIFY(element.parameter(1).isNull());
}

// The expected texts fix what each format does: 0 is decimal, 1 all 32 bits as eight hex digits, 2
// the low word and 3 the high word as four digits. Any other format gives "X". Precision matters
// to the Float rows alone, as the integers print no decimals although theirs is 2.
void TstDbvDashboardElement::valueText_data()
{
    QTest::addColumn<quint32>("type");
    QTest::addColumn<quint32>("raw");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");

    const quint32 pi = DbvSampleValue::fromFloat(3.14159f).raw();
    QTest::newRow("float, 2 decimals") << quint32(DbvSampleValue::Float) << pi << 2 << 0 << "3.14";
    // A negative precision prints like a precision of zero, so 3.14159 becomes "3".
    QTest::newRow("float, negative precision") << quint32(DbvSampleValue::Float) << pi << -1 << 0 << "3";
    QTest::newRow("int16 all bits, decimal") << quint32(DbvSampleValue::Int16) << 0xFFFFu << 2 << 0 << "-1";
    QTest::newRow("int16 all bits, low word")
        << quint32(DbvSampleValue::Int16) << 0xFFFFu << 2 << 2 << "FFFF";
    QTest::newRow("uint16 all bits") << quint32(DbvSampleValue::UInt16) << 0xFFFFu << 2 << 0 << "65535";
    // Just the low eight bits count for an Int8: 0x1FF is cut to 0xFF, which is -1 as a signed
    // byte.
    QTest::newRow("int8 high bits ignored") << quint32(DbvSampleValue::Int8) << 0x1FFu << 2 << 0 << "-1";
    QTest::newRow("uint32 top value")
        << quint32(DbvSampleValue::UInt32) << 0xFFFFFFFFu << 2 << 0 << "4294967295";
    // The cast keeps the two's complement bits, 0xFFFFCFC7, and the Int32 kind turns them back
    // into -12345.
    QTest::newRow("int32 negative") << quint32(DbvSampleValue::Int32) << quint32(-12345) << 2 << 0
                                    << "-12345";
    QTest::newRow("255, 32 bits") << quint32(DbvSampleValue::UInt32) << 255u << 2 << 1 << "000000FF";
    QTest::newRow("255, low word") << quint32(DbvSampleValue::UInt32) << 255u << 2 << 2 << "00FF";
    QTest::newRow("255, high word") << quint32(DbvSampleValue::UInt32) << 255u << 2 << 3 << "0000";
    QTest::newRow("high word") << quint32(DbvSampleValue::Int32) << 0xABCD1234u << 2 << 3 << "ABCD";
    QTest::newRow("format 4") << quint32(DbvSampleValue::UInt32) << 255u << 2 << 4 << "X";
    QTest::newRow("format -1") << quint32(DbvSampleValue::UInt32) << 255u << 2 << -1 << "X";
    // Kind 9 has no decimal reading, so the text is empty, which differs from the "X" of an
    // unknown format. The hex formats need no kind and still show the bits.
    QTest::newRow("invalid kind, decimal") << 9u << 255u << 2 << 0 << "";
    QTest::newRow("invalid kind, raw bits") << 9u << 255u << 2 << 1 << "000000FF";
}

void TstDbvDashboardElement::valueText()
{
    QFETCH(quint32, type);
    QFETCH(quint32, raw);
    QFETCH(int, precision);
    QFETCH(int, format);
    QFETCH(QString, text);
    auto manager = QSharedPointer<DbvDataManager>::create();
    TestBoard board(manager);
    const auto parameter = makeParameter("Value", "");
    QVERIFY(manager->addParameter(parameter));
    // Comes after addParameter, since the manager drops values for a uuid it does not know.
    manager->addValue(parameter->uuid(), 10.0, DbvSampleValue(raw, type));
    TestElement element(&board);
    element.addParameter(parameter);
    const auto slot = element.parameter(0);
    slot->config()->setPrecision(precision);
    // Reads the newest sample into the slot; the text checked below is made from that.
    element.refreshElement();
    QCOMPARE(slot->valueText(format), text);
    // Picks out the rows with an invalid kind, here those with type 9. Their numeric value must be
    // NaN, so that it cannot pass for a real reading.
    if (type > DbvSampleValue::Float)
        QVERIFY(std::isnan(slot->value()));
}

// The test sets a range of -10 to 10 and a high threshold at 9.5. 11 is past both, and the range
// colour wins. 10 still belongs to the range, so its threshold shows. -10 belongs to it too and
// has no low threshold to meet. NaN compares false with every limit and so keeps the default
// colour.
void TstDbvDashboardElement::outOfRange_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("colour"); // "range", "threshold" or "default"

    QTest::newRow("above") << 11.0f << "range";
    QTest::newRow("below") << -11.0f << "range";
    QTest::newRow("upper end") << 10.0f << "threshold";
    QTest::newRow("lower end") << -10.0f << "default";
    QTest::newRow("inside") << 3.0f << "default";
    QTest::newRow("NaN") << std::nanf("") << "default";
}

void TstDbvDashboardElement::outOfRange()
{
    QFETCH(float, value);
    QFETCH(QString, colour);
    auto manager = QSharedPointer<DbvDataManager>::create();
    TestBoard board(manager);
    const auto parameter = makeParameter("Pressure", "bar");
    QVERIFY(manager->addParameter(parameter));
    manager->addValue(parameter->uuid(), 10.0, DbvSampleValue::fromFloat(value));
    TestElement element(&board);
    element.addParameter(parameter);
    // The reference is into the configuration held by the slot, so the slot must neither be
    // reloaded nor switched to another configuration while it is in use.
    DbvParamConfig &config = *element.parameter(0)->config();
    config.setValidRange(true);
    config.setOutOfRange(true);
    config.setRangeMinimum(-10);
    config.setRangeMaximum(10);
    config.defaultColor().setColor(QColor("#73BF69"));
    config.outOfRangeColor().setColor(QColor("#C4162A"));
    // Another mode than the other two colours are given, so that the foreground and background
    // checks below can tell whether the whole setting was taken over and not just its colour.
    config.outOfRangeColor().setMode(DbvColorSetting::Background);
    DbvColorSetting high;
    high.setColor(QColor("#FF9830"));
    config.thresholds().addHighThreshold(9.5, high);
    // The colour is worked out from the sample and the limits during the refresh, so all settings
    // have to be in place by now.
    element.refreshElement();
    const auto slot = element.parameter(0);
    const DbvColorSetting expected = colour == "range"       ? config.outOfRangeColor()
                                     : colour == "threshold" ? high
                                                             : config.defaultColor();
    QCOMPARE(slot->color(), expected.color());
    QCOMPARE(slot->foregroundColor(), expected.foregroundColor());
    QCOMPARE(slot->backgroundBrush(), expected.backgroundBrush());
}

// State keys are 64 bits wide so that the UInt32 value 4294967295 and the Int8 value -1, both made
// of set bits alone, stay different keys. Floats are cut towards zero, -2.7 giving -2 and not -3.
// An invalid kind looks up key 0.
void TstDbvDashboardElement::stateColours_data()
{
    QTest::addColumn<quint32>("type");
    QTest::addColumn<quint32>("raw");
    QTest::addColumn<qint64>("key");

    QTest::newRow("int8 -1") << quint32(DbvSampleValue::Int8) << 0xFFu << qint64(-1);
    QTest::newRow("uint32 top stays positive")
        << quint32(DbvSampleValue::UInt32) << 0xFFFFFFFFu << qint64(4294967295LL);
    QTest::newRow("float truncated") << quint32(DbvSampleValue::Float)
                                     << DbvSampleValue::fromFloat(-2.7f).raw() << qint64(-2);
    QTest::newRow("invalid kind") << 7u << 5u << qint64(0);
}

void TstDbvDashboardElement::stateColours()
{
    QFETCH(quint32, type);
    QFETCH(quint32, raw);
    QFETCH(qint64, key);
    auto manager = QSharedPointer<DbvDataManager>::create();
    TestBoard board(manager);
    const auto parameter = makeParameter("Door", "");
    QVERIFY(manager->addParameter(parameter));
    manager->addValue(parameter->uuid(), 10.0, DbvSampleValue(raw, type));
    TestElement element(&board);
    // The same kind, 2, is passed to updateValues below.
    element.setConfigKind(2);
    element.addParameter(parameter);
    const auto slot = element.parameter(0);
    DbvColorSetting open;
    open.setColor(QColor("#FADE2A"));
    slot->config()->states().setState(true, key, "Open", open);
    // A neighbour that must not be chosen. For key -1 it sits at 0, so a lookup that fell back to
    // 0 would show "Other" and fail.
    slot->config()->states().setState(true, key + 1, "Other", DbvColorSetting());
    element.updateValues(2);
    QCOMPARE(slot->stateText(), QString("Open"));
    QCOMPARE(slot->color(), QColor("#FADE2A"));
}

// A real data manager whose parameter is fed from another thread: every
// layout pass of the board reads the newest sample under the manager's
// lock and shows it.
void TstDbvDashboardElement::liveValuesFromAnotherThread()
{
    auto manager = QSharedPointer<DbvDataManager>::create();
    TestBoard board(manager);
    board.show();
    const auto parameter = makeParameter("Hoist 1 load", "kg");
    QVERIFY(manager->addParameter(parameter));
    auto *element = new TestElement;
    element->initializeElement(&board);
    QVERIFY(board.layout()->addElement(element, 0, 0, 4, 2));
    element->addParameter(parameter);
    const auto slot = element->parameter(0);
    // Unit and label come from the parameter, as no user-defined text is enabled in the slot's
    // configuration.
    QCOMPARE(slot->displayUnit(), QString("kg"));
    QCOMPARE(slot->displayLabel(), QString("Hoist 1 load"));
    // Declared after the manager and the board, so it is destroyed before them and its thread has
    // ended by the time they go.
    Feeder feeder(manager, parameter->uuid());
    // Once the feeder is past 20, the manager holds a value above 20 as well, so the single pass
    // that follows is certain to show one.
    QTRY_VERIFY_WITH_TIMEOUT(feeder.last() > 20, 10000);
    board.pass();
    const int shown = slot->valueText(0).toInt();
    QVERIFY2(shown > 20, qPrintable(slot->valueText(0)));
    // Value and time must come from one sample: 25 has to show with 3625.0. A read that mixed two
    // samples would break the sum.
    QCOMPARE(slot->secondsOfDay(), 3600.0 + shown);
    QVERIFY(element->displays > 0);
    // The comma expression runs a layout pass at each poll before it compares, so the slot is
    // brought up to date every time the condition is tried.
    QTRY_VERIFY_WITH_TIMEOUT((board.pass(), slot->valueText(0).toInt() > shown), 10000);
    // Paused: values are read, the display is not redrawn.
    board.setLiveFlagForTest(false);
    // No event loop runs between this read and the comparison, so the explicit pass is the only
    // thing that could change the count.
    const int displays = element->displays;
    board.pass();
    QCOMPARE(element->displays, displays);
}

// A slot whose parameter went away shows "X", also after the parameter
// comes back, until the page is read again.
void TstDbvDashboardElement::missingParameterStaysMissing()
{
    auto manager = QSharedPointer<DbvDataManager>::create();
    TestBoard board(manager);
    const auto parameter = makeParameter("Speed", "mm/s");
    QVERIFY(manager->addParameter(parameter));
    manager->addValue(parameter->uuid(), 10.0, DbvSampleValue::fromInt32(42));
    TestElement element(&board);
    element.addParameter(parameter);
    element.refreshElement();
    QCOMPARE(element.parameter(0)->valueText(0), QString("42"));
    // Saved while the parameter is still known, so the record carries its uuid. The slot loses its
    // own further down.
    QJsonArray record;
    element.saveParametersJson(record);

    // The spy has to exist before the removal. The announcement is delayed and merged with others,
    // so the test waits for it in the event loop.
    QSignalSpy announced(manager.data(), &DbvDataManager::parametersUpdated);
    manager->removeParameter(parameter);
    QVERIFY(announced.wait(5000));
    element.checkParameters();
    element.refreshElement();
    const auto slot = element.parameter(0);
    QCOMPARE(slot->valueText(0), QString("X"));
    QVERIFY(std::isnan(slot->value()));
    // An alpha of 0 is fully transparent: a missing parameter paints no colour.
    QCOMPARE(slot->color().alpha(), 0);
    QCOMPARE(slot->unit(), QString());

    QVERIFY(manager->addParameter(parameter));
    // A new value, so that the slot read from the record can be seen to show the live 43 and not
    // the 42 from before saving.
    manager->addValue(parameter->uuid(), 11.0, DbvSampleValue::fromInt32(43));
    // The same uuid is registered again, yet the check does not attach the old slot to it.
    element.checkParameters();
    element.refreshElement();
    QCOMPARE(element.parameter(0)->valueText(0), QString("X"));

    // The page read again.
    TestElement reread(&board);
    reread.loadParametersJson(record);
    reread.refreshElement();
    QCOMPARE(reread.parameter(0)->valueText(0), QString("43"));
    QCOMPARE(reread.parameter(0)->unit(), QString("mm/s"));
}

// A record is taken over only if "connected" is a JSON bool and "excl-config" is present. The
// number 0 is not a bool, so that row is refused although its configuration is complete.
void TstDbvDashboardElement::records_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<bool>("changes");

    QTest::newRow("no exclusive configuration") << QJsonObject{{"connected", false}} << false;
    QTest::newRow("no connected flag")
        << QJsonObject{{"excl-config", QJsonObject{{"label", "Read"}}}} << false;
    QTest::newRow("connected not a bool")
        << QJsonObject{{"connected", 0}, {"excl-config", QJsonObject{{"label", "Read"}}}} << false;
    QTest::newRow("exclusive configuration")
        << QJsonObject{{"connected", false}, {"excl-config", QJsonObject{{"label", "Read"}}}} << true;
}

void TstDbvDashboardElement::records()
{
    QFETCH(QJsonObject, record);
    QFETCH(bool, changes);
    TestBoard board;
    DbvElementParameter slot(&board);
    // Kept to compare pointers later: a refused record must leave the very same configuration
    // object active, not an equal new one.
    const auto active = slot.config();
    slot.fromJson(record);
    QVERIFY(!slot.isConnected());
    if (changes) {
        QCOMPARE(slot.label(), QString("Read"));
        QCOMPARE(slot.config(), slot.exclusiveConfig());
    } else {
        QVERIFY(slot.uuid().isNull());
        QVERIFY(slot.label().isEmpty());
        QCOMPARE(slot.config(), active);
        QVERIFY(slot.config()->label().isEmpty());
    }
}

void TstDbvDashboardElement::connectedRecordWithoutSharedConfig()
{
    // The project has no shared configurations, so the one named in the record cannot be found.
    // The slot then falls back to its exclusive configuration, labelled from "con-param-label",
    // and counts as not connected.
    auto project = QSharedPointer<DbvProject>::create();
    TestBoard board(QSharedPointer<DbvDataManager>(), project);
    DbvElementParameter slot(&board);
    // This also demands the message: Qt Test fails the function if it never appears.
    QTest::ignoreMessage(QtDebugMsg, "Cant find Param Config");
    slot.fromJson(
        QJsonObject{{"connected", true}, {"con-param-label", "Shared"}, {"con-properties", "Desk"}});
    QVERIFY(!slot.isConnected());
    QCOMPARE(slot.label(), QString("Shared"));
    QCOMPARE(slot.exclusiveConfig()->label(), QString("Shared"));
    QCOMPARE(slot.config(), slot.exclusiveConfig());
    // It took the board's next automatic colour (the sequence's first).
    QCOMPARE(slot.config()->defaultColor().color().hsvHue(), 137);
    // Written back as an exclusive record.
    const QJsonObject written = slot.toJson(1);
    // A missing key would give an undefined value, which is not equal to false, so this proves
    // that the flag was written as well.
    QCOMPARE(written.value("connected"), QJsonValue(false));
    QVERIFY(written.value("excl-config").isObject());
    QVERIFY(!written.contains("con-param-label"));
}

void TstDbvDashboardElement::settingsRecords()
{
    auto manager = QSharedPointer<DbvDataManager>::create();
    TestBoard board(manager);
    const auto parameter = makeParameter("Load", "kg");
    QVERIFY(manager->addParameter(parameter));
    TestElement element(&board);
    element.addParameter(parameter);
    // Changed before saving, so that reading it back shows that the configuration travels along
    // with the uuid.
    element.parameter(0)->config()->setPrecision(4);
    QTemporaryDir dir;
    QSettings settings(dir.filePath("element.ini"), QSettings::IniFormat);
    element.saveParameters(&settings);
    TestElement read(&board);
    read.loadParameters(&settings);
    QCOMPARE(read.parameterCount(), 1);
    QCOMPARE(read.parameter(0)->uuid(), parameter->uuid());
    QCOMPARE(read.parameter(0)->config()->precision(), 4);
    QCOMPARE(read.parameterKeys(), QList<QUuid>{parameter->uuid()});

    QJsonArray json;
    element.saveParametersJson(json);
    QCOMPARE(json.size(), 1);
    // Read slots follow the ones already there.
    read.setMaximumParameters(4);
    read.loadParametersJson(json);
    QCOMPARE(read.parameterCount(), 2);
    read.loadParametersJson(QJsonArray());
    QCOMPARE(read.parameterCount(), 2);
}

void TstDbvDashboardElement::constructors()
{
    TestBoard board;
    DbvElementParameter::ConfigPtr shared(new DbvParamConfig);
    shared->setLabel("Shared");
    shared->setUuid(QUuid::createUuid());
    shared->setPrecision(5);
    // Built on a shared configuration, the slot uses that object itself, uuid included, and keeps
    // a separate exclusive copy of its settings. Disconnecting switches to the copy, which is why
    // precision 5 is still there afterwards.
    DbvElementParameter connected(shared, &board);
    QVERIFY(connected.isConnected());
    QCOMPARE(connected.config(), shared);
    QCOMPARE(connected.uuid(), shared->uuid());
    QVERIFY(connected.exclusiveConfig() != shared);
    QCOMPARE(connected.exclusiveConfig()->precision(), 5);
    connected.disconnectConfig();
    QVERIFY(!connected.isConnected());
    QCOMPARE(connected.config()->precision(), 5);
    QVERIFY(connected.connectedConfig().data() == nullptr);

    // A slot without a parameter must still answer every query: "X" as text, time 0, and after an
    // update a transparent colour and no brush.
    DbvElementParameter none(QUuid(), &board);
    QVERIFY(!none.config()->defaultColor().color().isValid() || none.config()->uuid().isNull());
    QCOMPARE(none.valueText(0), QString("X"));
    QCOMPARE(none.secondsOfDay(), 0.0);
    none.updateValue(1);
    QCOMPARE(none.color(), QColor(0, 0, 0, 0));
    QCOMPARE(none.backgroundBrush().style(), Qt::NoBrush);

    // The user's own label and unit win when enabled.
    const auto parameter = makeParameter("Raw", "mm");
    DbvElementParameter labelled(parameter, &board);
    labelled.config()->setUserDefinedLabel("Own");
    labelled.config()->setUserLabelEnabled(true);
    // Setting the text alone has no effect. The unit stays "mm" until its own flag is set below,
    // and the flag for the label does not cover it.
    labelled.config()->setUserDefinedUnit("m");
    QCOMPARE(labelled.displayLabel(), QString("Own"));
    QCOMPARE(labelled.displayUnit(), QString("mm"));
    labelled.config()->setUserUnitEnabled(true);
    QCOMPARE(labelled.displayUnit(), QString("m"));
}

// Supplies a main with a GUI application object, which the boards need. The moc include after it
// is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstDbvDashboardElement)
#include "tst_dbvdashboardelement.moc"
