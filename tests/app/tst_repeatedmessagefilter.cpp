#include <QtTest>

#include "app/repeatedmessagefilter.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcThirdParty, "qt.library.test")
Q_LOGGING_CATEGORY(lcOwn, "tarvel.own.test")

QStringList g_written;

void recordWritten(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_written << message;
}

} // namespace

// A library's repeated message is written the first time and at its 10th,
// 100th, ... appearance with the count; the system's own traces and fatal
// messages always pass.
class RepeatedMessageFilterTest : public QObject
{
    Q_OBJECT
private slots:
    // A known library line in the system's words, once like any other.
    void knownLibraryLineInOwnWords()
    {
        RepeatedMessageFilter filter;
        QStringList written;
        for (int i = 0; i < 3; ++i) {
            QString text = QStringLiteral("PulseAudioService: pa_context_connect() failed");
            if (filter.admit("default", QtWarningMsg, &text))
                written << text;
        }
        QCOMPARE(written, QStringList{"Intercom: no sound server (PulseAudio) answers on this machine; the "
                                      "intercom has no audio (no microphone, no speaker)"});
        // Only that line of that category.
        QString other = QStringLiteral("PulseAudioService: pa_context_connect() failed");
        QVERIFY(filter.admit("qt.library.test", QtWarningMsg, &other));
        QCOMPARE(other, QStringLiteral("PulseAudioService: pa_context_connect() failed"));
    }

    void thinsOutRepeatsPerCategoryAndText()
    {
        RepeatedMessageFilter filter;
        QStringList written;
        const auto offer = [&](const char *category, QtMsgType type, const QString &message) {
            QString text = message;
            if (filter.admit(category, type, &text))
                written << text;
        };
        for (int i = 0; i < 1000; ++i)
            offer("Qt3D.Renderer.OpenGL.Backend", QtWarningMsg, "makeCurrent failed");
        QCOMPARE(written, (QStringList{"makeCurrent failed", "makeCurrent failed (10 times so far)",
                                       "makeCurrent failed (100 times so far)",
                                       "makeCurrent failed (1000 times so far)"}));

        // Another text, or the same text in another category, is new.
        written.clear();
        offer("Qt3D.Renderer.OpenGL.Backend", QtWarningMsg, "context creation failed");
        offer("default", QtWarningMsg, "makeCurrent failed");
        offer(nullptr, QtWarningMsg, "makeCurrent failed");
        offer("default", QtWarningMsg, "makeCurrent failed");
        QCOMPARE(written,
                 (QStringList{"context creation failed", "makeCurrent failed", "makeCurrent failed"}));

        // The system's traces each say something; a fatal message ends the
        // program and must be seen.
        written.clear();
        for (int i = 0; i < 3; ++i) {
            offer("tarvel.motion", QtWarningMsg, "@Device refuses");
            offer("default", QtFatalMsg, "makeCurrent failed");
        }
        QCOMPARE(written.count("@Device refuses"), 3);
        QCOMPARE(written.count("makeCurrent failed"), 3);
    }

    void newTextsPassOnceTheTableIsFull()
    {
        RepeatedMessageFilter filter;
        for (int i = 0; i < RepeatedMessageFilter::MaxTexts; ++i) {
            QString text = QString::number(i);
            QVERIFY(filter.admit("qt.test", QtWarningMsg, &text));
        }
        for (int i = 0; i < 3; ++i) {
            QString counted = QStringLiteral("0");
            QString uncounted = QStringLiteral("new");
            QVERIFY(!filter.admit("qt.test", QtWarningMsg, &counted));
            QVERIFY(filter.admit("qt.test", QtWarningMsg, &uncounted));
            QCOMPARE(uncounted, QStringLiteral("new"));
        }
    }

    // Installed, it sits in front of the handler that was there.
    void installedInFrontOfTheHandler()
    {
        const QtMessageHandler testHandler = qInstallMessageHandler(recordWritten);
        QVERIFY(RepeatedMessageFilter::install() == &recordWritten);
        for (int i = 0; i < 10; ++i) {
            qCWarning(lcThirdParty) << "no context";
            qCWarning(lcOwn) << "own trace";
        }
        qInstallMessageHandler(testHandler);
        QCOMPARE(g_written.count("no context"), 1);
        QCOMPARE(g_written.count("no context (10 times so far)"), 1);
        QCOMPARE(g_written.count("own trace"), 10);
    }
};

QTEST_GUILESS_MAIN(RepeatedMessageFilterTest)
#include "tst_repeatedmessagefilter.moc"
