// test-timeout: 120
#include <QtTest>

#include "core/utils.h"
#include "framework/iotestdevice.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "io/trackingformulas.h"
#include "platform/mqtt/mqttclient.h"

using IoTestDevice::Handle;

namespace {

// A Pozyx device that never reaches a broker: its samples are handed in.
Handle pozyx(const QJsonArray &datablocks = {}, const QJsonObject &extra = {})
{
    return IoTestDevice::backEnd(QStringLiteral("127.0.22.9"), 1, QStringLiteral("pozyx"), datablocks, extra);
}

QByteArray tag(const QString &id, const QString &x, const QString &version = QStringLiteral("2.0"))
{
    return QStringLiteral(
               R"({"version":"%1","success":true,"tagId":"%2","data":{"coordinates":{"x":%3,"y":2,"z":3}}})")
        .arg(version, id, x)
        .toUtf8();
}

QJsonObject taggedBlock(const QString &tagId, const QString &format = QStringLiteral("array3-32"))
{
    QJsonObject block = IoTestDevice::datablock({format}, QJsonObject{{"topic", "tags"}});
    QJsonArray cells = block.value("cells").toArray();
    QJsonObject cell = cells.at(0).toObject();
    cell.insert("filter", tagId);
    cells.replace(0, cell);
    block.insert("cells", cells);
    return block;
}

} // namespace

// Tracking inputs: formulas, Pozyx tag arrays and the cells of tags.
class IOTrackingTest : public QObject
{
    Q_OBJECT

private slots:
    // The IO link threads' lines bypass Qt Test's log (its logger reads
    // the current test function's name without a lock).
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }
    // Raw values are numbers in the formula, so negative ones work.
    void formulas_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("result");
        QTest::newRow("divide") << "x/10" << 1234 << 123;
        QTest::newRow("truncated toward zero") << "x*1.5" << 3 << 4;
        QTest::newRow("negative truncated toward zero") << "x*1.5" << -3 << -4;
        QTest::newRow("empty passes the raw value") << "" << -77 << -77;
        QTest::newRow("negative coordinate") << "-x" << -5 << 5;
        QTest::newRow("x inside a name") << "Math.max(x, y)" << -5 << 2;
        QTest::newRow("other variables") << "x + y + z + p + t + r" << 1 << 1 + 2 + 3 + 4 + 5 + 6;
        QTest::newRow("not a number") << "'abc'" << 1 << TrackingFormulas::Invalid;
        QTest::newRow("a bool is no number") << "x > 0" << 1 << TrackingFormulas::Invalid;
        QTest::newRow("script error") << "nothing(x)" << 1 << TrackingFormulas::Invalid;
        QTest::newRow("out of int32") << "x * 1e10" << 1 << TrackingFormulas::Invalid;
        QTest::newRow("division by zero") << "x / 0" << 1 << TrackingFormulas::Invalid;
    }
    void formulas()
    {
        QFETCH(QString, expression);
        QFETCH(int, x);
        QFETCH(int, result);
        TrackingFormulas formulas;
        formulas.setExpression(0, expression);
        const TrackingFormulas::Values raw{{x, 2, 3, 4, 5, 6}};
        QCOMPARE(formulas.evaluate(raw)[0], result);
        QCOMPARE(formulas.evaluate(raw)[0], result); // the compiled program runs again
        QCOMPARE(formulas.evaluate(raw)[1], 2);
    }

    // The column setter refuses what cannot be a formula and keeps the old one.
    void setterRefuses_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::newRow("endless loop") << "while(1){}";
        QTest::newRow("deep recursion") << "function f(n){return f(n+1)} f(0)";
        QTest::newRow("syntax") << "x +* 2";
        QTest::newRow("too long") << QString("x") + QString(" + 1").repeated(70);
    }
    void setterRefuses()
    {
        QFETCH(QString, expression);
        Handle io = pozyx();
        io->setInformation(IO::ColExpressionX, "x/10", false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the formula stays"));
        io->setInformation(IO::ColExpressionX, expression, false);
        QCOMPARE(io->getInformation(IO::ColExpressionX).toString(), QStringLiteral("x/10"));
    }

    // From a show file nothing is checked: the evaluation is cut short.
    void boundedEvaluation_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::newRow("endless loop") << "while(1){}";
        QTest::newRow("deep recursion") << "function f(n){return f(n+1)} f(0)";
        QTest::newRow("wide loop") << "var s=0; for(var i=0;i<1e12;++i){s+=i} s";
    }
    void boundedEvaluation()
    {
        QFETCH(QString, expression);
        Handle io = pozyx({taggedBlock("5")}, QJsonObject{{"x-expression", expression}});
        QCOMPARE(io->getInformation(IO::ColExpressionX).toString(), expression);
        QElapsedTimer clock;
        clock.start();
        io->updateTrackingData("5", IOCommon::Array3, 1, 2, 3, 0, 0, 0);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        const QUuid cell = IoTestDevice::cells(*io).at(0);
        QCOMPARE(io->cellValue(cell)->values[0], TrackingFormulas::Invalid);
        QCOMPARE(io->cellValue(cell)->values[1], 2);
    }

    // A sample reaches the tag's cells; the same sample again runs nothing;
    // a changed expression recomputes every cell at once.
    void samplesAndExpressionChange()
    {
        Handle io = pozyx({taggedBlock("5"), taggedBlock("6")});
        QCOMPARE(io->getDatablocks().size(), 2);
        QSignalSpy tracking(io.get(), &IO::cellTrackingDataUpdate);
        QSignalSpy cellUpdates(io.get(), &IO::cellUpdate);
        QVERIFY(io->updateTrackingData("5", IOCommon::Array3, 100, -200, 300, 0, 0, 0));
        // A tracking device keeps only its first datablock, topic "tags".
        QCOMPARE(io->getDatablocks().size(), 1);
        QCOMPARE(io->datablocks().at(0)->topic, QStringLiteral("tags"));
        const QUuid cell = IoTestDevice::cells(*io).at(0);
        QCOMPARE(tracking.count(), 1);
        QCOMPARE(tracking.at(0).at(1).value<IO::TrackingData>(),
                 (IO::TrackingData{{100, -200, 300, 0, 0, 0}}));

        tracking.clear();
        cellUpdates.clear();
        QVERIFY(!io->updateTrackingData("5", IOCommon::Array3, 100, -200, 300, 0, 0, 0));
        QCOMPARE(tracking.count(), 0);
        QCOMPARE(cellUpdates.count(), 0);

        QSignalSpy status(io.get(), &IO::statusUpdate);
        io->setInformation(IO::ColExpressionX + 1, "-y", false);
        QCOMPARE(tracking.count(), 1);
        QCOMPARE(io->cellValue(cell)->values[1], 200);
        QCOMPARE(status.count(), 1);
    }

    // Each status delta lists a changed tracking cell with all four values
    // as they are now: not those of an earlier delta (the entries of one
    // cell share their keys and uuid text), and six zeros again once the
    // sample is back at the origin. An earlier delta keeps its own values.
    void statusDeltaOfTrackingCell_data()
    {
        QTest::addColumn<QVector<int>>("xs"); // x of successive samples; y = -x, z = 2x
        QTest::newRow("one sample") << QVector<int>{100};
        QTest::newRow("moves on") << QVector<int>{100, 250, -40};
        QTest::newRow("back to the origin") << QVector<int>{100, 0};
        QTest::newRow("away and back again") << QVector<int>{7, 0, 7};
    }
    void statusDeltaOfTrackingCell()
    {
        QFETCH(QVector<int>, xs);
        Handle io = pozyx({taggedBlock("5")});
        const QUuid cell = IoTestDevice::cells(*io).at(0);
        io->statusToJson(false); // what setting up changed
        QList<QJsonObject> deltas;
        for (int x : xs) {
            QVERIFY(io->updateTrackingData("5", IOCommon::Array3, x, -x, 2 * x, 0, 0, 0));
            deltas << io->statusToJson(false);
            QCOMPARE(io->statusToJson(false), QJsonObject());
        }
        for (int i = 0; i < xs.size(); ++i) {
            const int x = xs.at(i);
            QCOMPARE(deltas.at(i).value("uuid").toString(), Utils::uuidToText(io->getUuid()));
            const QJsonArray cells = deltas.at(i).value("cells").toArray();
            QCOMPARE(cells.size(), 1);
            const QJsonObject expected{{"cell-uuid", Utils::uuidToText(cell)},
                                       {"cell-data-bool", false},
                                       {"cell-data-int", 0},
                                       {"cell-data-6d", QJsonArray{x, -x, 2 * x, 0, 0, 0}}};
            QCOMPARE(cells.at(0).toObject(), expected);
        }
    }

    // Tags without a cell get one only while discovering; its format
    // follows the sample.
    void discovery()
    {
        Handle io = pozyx();
        QVERIFY(!io->updateTrackingData("17", IOCommon::Array3, 1, 2, 3, 0, 0, 0));
        QCOMPARE(io->getDatablocks().size(), 1);
        QVERIFY(IoTestDevice::cells(*io).isEmpty());

        io->setDiscover(true, false);
        QVERIFY(io->updateTrackingData("17", IOCommon::Array3, 1, 2, 3, 0, 0, 0));
        const QUuid cell = IoTestDevice::cells(*io).at(0);
        QCOMPARE(io->getCellInformationByUuid(IOCommon::ColName, cell).toString(),
                 QStringLiteral("Discovered - 17"));
        QCOMPARE(io->getCellInformationByUuid(IOCommon::ColFilter, cell).toString(), QStringLiteral("17"));
        QCOMPARE(io->getCellInformationByUuid(IOCommon::ColFormat, cell).toString(),
                 QStringLiteral("array3-32"));
        QCOMPARE(io->cellValue(cell)->format, IOCommon::Array3);

        // An empty tag id would be the filter of every ordinary cell.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("empty or overlong tag id"));
        QVERIFY(!io->updateTrackingData("", IOCommon::Array6, 1, 2, 3, 0, 0, 0));
        QCOMPARE(IoTestDevice::cells(*io).size(), 1);
    }

    // Pozyx arrays: tags are applied in order until one fails its checks,
    // which stops the message with a debug line and no status update.
    void pozyxArrays_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QStringList>("debugLines");
        QTest::addColumn<int>("firstX"); // the first tag's x afterwards
        QTest::addColumn<int>("statusUpdates");

        QTest::newRow("second tag of an old version")
            << "[" + tag("5", "11") + "," + tag("6", "12", "1.0") + "]"
            << QStringList{"POZYX Version is  \"1.0\"", "accepted version is  \"2.0\""} << 11 << 0;
        QTest::newRow("fraction reads as 0") << "[" + tag("5", "12.5") + "]" << QStringList{} << 0 << 1;
        QTest::newRow("whole number") << "[" + tag("5", "12") + "]" << QStringList{} << 12 << 1;
        QTest::newRow("other elements skipped")
            << "[1, \"a\", " + tag("5", "13") + "]" << QStringList{} << 13 << 1;
        QTest::newRow("missing arguments")
            << QByteArray(R"([{"tagId":"5"}])") << QStringList{"POZYX Missing Arguments"} << -1 << 0;
        QTest::newRow("not success") << QByteArray(R"([{"version":"2.0","success":false}])")
                                     << QStringList{"POZYX Not success"} << -1 << 0;
        QTest::newRow("no coordinates")
            << QByteArray(R"([{"version":"2.0","success":true,"tagId":"5","data":{}}])")
            << QStringList{"POZYX No Coordinates Object"} << -1 << 0;
        QTest::newRow("text coordinate")
            << "[" + tag("5", "\"1\"") + "]" << QStringList{"POZYX No X,Y,X values"} << -1 << 0;
        QTest::newRow("not JSON") << QByteArray("[{")
                                  << QStringList{"====ERROR:POZYX:START====", "\"[{\"",
                                                 "====ERROR:POZYX:END===="}
                                  << -1 << 0;
        QTest::newRow("not an array") << QByteArray("{}") << QStringList{} << -1 << 0;
    }
    void pozyxArrays()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QStringList, debugLines);
        QFETCH(int, firstX);
        QFETCH(int, statusUpdates);
        Handle io = pozyx({taggedBlock("5")});
        io->updateTrackingData("5", IOCommon::Array3, -1, 2, 3, 0, 0, 0);
        io->connectionChanged(true); // a message marks the device connected
        QSignalSpy status(io.get(), &IO::statusUpdate);
        for (const QString &line : debugLines)
            QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
        io->processMqttMessage(QMQTT::Message(0, "tags", payload));
        QCOMPARE(io->cellValue(IoTestDevice::cells(*io).at(0))->values[0], firstX);
        QCOMPARE(status.count(), statusUpdates);
    }
};

QTEST_GUILESS_MAIN(IOTrackingTest)
#include "tst_iotracking.moc"
