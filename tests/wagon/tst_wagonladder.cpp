/*
 * Runs the ladder script with sh on a source tree and judges it by its exit code and a phrase in
 * its output. One test gives it the project's own src folder, which must pass. The other builds a
 * small temporary tree for each data row, with a single file whose includes are either allowed or
 * forbidden. Both go through runCheck() and need TARVEL_SOURCE_DIR in the environment to find the
 * script.
 */
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

// The ladder check keeps the wagon folder beside the ladder: it includes no
// rung and no widget header, and no rung includes it or its generated
// schema headers.
class WagonLadderTest : public QObject
{
    Q_OBJECT

    static QString script()
    {
        // An unset variable reads as an empty string, and the path would then start at the root
        // directory.
        return qEnvironmentVariable("TARVEL_SOURCE_DIR") + QStringLiteral("/cmake/check-ladder.sh");
    }

    // Gives the script's exit code, or -1 if it could not be started, took over a minute or
    // crashed. As -1 is neither 0 nor 1, such a run fails both kinds of row. On a timeout or
    // failed start, output is left as it was.
    static int runCheck(const QString &src, QByteArray *output)
    {
        QProcess check;
        // Joins standard error to standard output, so readAll() finds a complaint on either. It
        // has to be set before start().
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(QStringLiteral("sh"), {script(), src});
        if (!check.waitForFinished(60000))
            return -1;
        *output = check.readAll();
        // exitCode() means something only after a normal exit.
        return check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1;
    }

private slots:
    void realTreeHolds()
    {
        QByteArray output;
        QCOMPARE(runCheck(qEnvironmentVariable("TARVEL_SOURCE_DIR") + QStringLiteral("/src"), &output), 0);
        QVERIFY2(output.contains("ladder holds"), output.constData());
    }

    void includes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("holds");
        // A phrase the output has to contain; rows that hold expect the success text instead.
        QTest::addColumn<QByteArray>("complaint");

        QTest::newRow("core includes wagon")
            << "core/helper.cpp" << QByteArray("#include \"wagon/configurationtext.h\"") << false
            << QByteArray("core includes wagon");
        QTest::newRow("desktop includes wagon")
            << "desktop/window.h" << QByteArray("#include \"wagon/schemautf8.h\"") << false
            << QByteArray("desktop includes wagon");
        // The generated header is included without a folder, so the script has to know it as the
        // wagon's by its name. The last row includes the same header from the wagon folder, where
        // it is allowed.
        QTest::newRow("rung includes a generated schema header")
            << "comms/link.cpp" << QByteArray("#include \"WagonConfiguration.pb.h\"") << false
            << QByteArray("comms includes wagon");
        QTest::newRow("wagon includes platform")
            << "wagon/client.cpp" << QByteArray("#include \"platform/rtscheduling.h\"") << false
            << QByteArray("wagon includes platform");
        QTest::newRow("wagon includes core") << "wagon/client.h" << QByteArray("#include \"core/helpers.h\"")
                                             << false << QByteArray("wagon includes core");
        QTest::newRow("wagon includes a widget header")
            << "wagon/client.cpp" << QByteArray("#include <QWidget>") << false
            << QByteArray("wagon includes a widget header");
        QTest::newRow("wagon includes its own header")
            << "wagon/client.cpp" << QByteArray("#include \"wagon/configurationtext.h\"") << true
            << QByteArray("ladder holds");
        QTest::newRow("wagon includes Qt Network and the schema")
            << "wagon/client.cpp" << QByteArray("#include <QUdpSocket>\n#include \"WagonConfiguration.pb.h\"")
            << true << QByteArray("ladder holds");
    }

    // A small tree with one file of each rung and of the wagon folder, and
    // one include line added.
    void includes()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, line);
        QFETCH(bool, holds);
        QFETCH(QByteArray, complaint);

        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        const QString src = tree.path() + QStringLiteral("/src");
        // The folders have to exist first, since QFile::open() does not create them; mkpath() also
        // makes src itself.
        for (const char *rung : {"platform", "core", "comms", "desktop", "wagon"}) {
            QVERIFY(QDir().mkpath(src + QLatin1Char('/') + QLatin1String(rung)));
        }
        QFile target(src + QLatin1Char('/') + file);
        QVERIFY(target.open(QIODevice::WriteOnly));
        // The QString include is harmless in any folder, so the verdict depends on the row's line
        // alone.
        target.write("#include <QString>\n" + line + "\n");
        // Closing flushes the text to disk before the script reads it.
        target.close();

        QByteArray output;
        // A forbidden include must give exactly 1, so a script that breaks with another code does
        // not pass as a complaint.
        QCOMPARE(runCheck(src, &output), holds ? 0 : 1);
        QVERIFY2(output.contains(complaint), output.constData());
    }
};

QTEST_GUILESS_MAIN(WagonLadderTest)
#include "tst_wagonladder.moc"
