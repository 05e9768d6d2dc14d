/*
 * Checks the conversions between hour, minute, second and frame fields, frame counts, ticks,
 * milliseconds, BCD and text in both directions, and then the clock that builds on them. Ticks are
 * the common unit: at 24, 25 and 30 fps a second is 24000 ticks, so a frame is 1000, 960 or 800 of
 * them. The table-driven slots hold the type as a plain int and cast it in the test body, which
 * also lets them pass numbers that name no type. The clock slots count signals with spies, and the
 * last one needs the event loop of the test's own thread.
 */
#include <QtTest>

#include "cues/commonclock.h"
#include "cues/commontimecode.h"

#include <cmath>
#include <limits>
#include <thread>

// Test tables carry a CommonTimeCode inside a QVariant, which needs this declaration before the
// first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(CommonTimeCode)

namespace {
CommonTimeCode tc(int h, int m, int s, int f)
{
    return CommonTimeCode{h, m, s, f};
}
} // namespace

namespace QTest {
// QCOMPARE calls this to print both codes when they differ. QTest frees the text with delete[], so
// it must be a fresh copy from qstrdup and not a pointer into the temporary QByteArray.
template <> char *toString(const CommonTimeCode &code)
{
    return qstrdup(QStringLiteral("%1:%2:%3 %4")
                       .arg(code.hours)
                       .arg(code.minutes)
                       .arg(code.seconds)
                       .arg(code.frame)
                       .toLatin1()
                       .constData());
}
} // namespace QTest

class CommonTimeCodeTest : public QObject
{
    Q_OBJECT

private slots:
    // For whole rates the ticks are 24000 / fps, as in 24000 / 25 = 960. The two fractional rates
    // take one tick more than their whole neighbour, 1001 against 1000 and 801 against 800, so
    // their frames last slightly longer while fps stays the whole number used for counting.
    void typeTable_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("fps");
        QTest::addColumn<float>("rate");
        QTest::addColumn<qint64>("ticks");
        QTest::addColumn<bool>("drop");
        QTest::newRow("none") << 0 << 0 << 0.0f << qint64(0) << false;
        QTest::newRow("23.98") << 1 << 24 << 23.98f << qint64(1001) << false;
        QTest::newRow("24") << 2 << 24 << 24.0f << qint64(1000) << false;
        QTest::newRow("25") << 3 << 25 << 25.0f << qint64(960) << false;
        QTest::newRow("29.97 drop") << 4 << 30 << 29.97f << qint64(801) << true;
        QTest::newRow("30") << 5 << 30 << 30.0f << qint64(800) << false;
        // Numbers past either end of the types, here 6 and -1, have to give the same zeros as type
        // 0.
        QTest::newRow("beyond") << 6 << 0 << 0.0f << qint64(0) << false;
        QTest::newRow("negative") << -1 << 0 << 0.0f << qint64(0) << false;
    }
    void typeTable()
    {
        QFETCH(int, type);
        const auto t = CommonTimeCodeType(type);
        QFETCH(int, fps);
        QCOMPARE(fpsOfType(t), fps);
        QFETCH(float, rate);
        QCOMPARE(frameRateOfType(t), rate);
        QFETCH(qint64, ticks);
        QCOMPARE(ticksPerFrame(t), ticks);
        QFETCH(bool, drop);
        QCOMPARE(isDropFrame(t), drop);
    }

    // A rate that matches no type falls back to 25 fps (type 3), and 24.5 is not rounded to a
    // neighbour. This is therefore no full inverse of frameRateOfType: type 0 has the rate 0,
    // which comes back as 3.
    void typeFromRate_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<int>("type");
        QTest::newRow("0") << 0.0f << 3;
        QTest::newRow("23.98") << 23.98f << 1;
        QTest::newRow("24") << 24.0f << 2;
        QTest::newRow("24.5") << 24.5f << 3;
        QTest::newRow("25") << 25.0f << 3;
        QTest::newRow("29.97") << 29.97f << 4;
        QTest::newRow("30") << 30.0f << 5;
        QTest::newRow("31") << 31.0f << 3;
        QTest::newRow("60") << 60.0f << 3;
        // NaN fails every equality and range test, so it has to end in the fallback too.
        QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << 3;
    }
    void typeFromRate()
    {
        QFETCH(float, rate);
        QFETCH(int, type);
        QCOMPARE(int(typeFromFrameRate(rate)), type);
    }

    // Drop frame skips two frame numbers at the start of each minute, except in minutes divisible
    // by ten. One minute is 1800 - 2 = 1798 frames, ten minutes are 18000 - 9 * 2 = 17982, and an
    // hour loses 54 * 2 = 108.
    void timeCodeToFrames_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("s");
        QTest::addColumn<int>("f");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("frames");
        QTest::newRow("drop 1 min") << 0 << 1 << 0 << 0 << 4 << 1798;
        QTest::newRow("drop 10 min") << 0 << 10 << 0 << 0 << 4 << 17982;
        QTest::newRow("25 1 h") << 1 << 0 << 0 << 0 << 3 << 90000;
        QTest::newRow("drop 1 h") << 1 << 0 << 0 << 0 << 4 << 108000 - 108;
        // A field out of range counts as 0 by itself, without a carry into the next field and
        // without spoiling the others: 75 minutes vanish and 10 * 25 + 3 = 253 remains.
        QTest::newRow("minutes 75 count as 0") << 0 << 75 << 10 << 3 << 3 << 253;
        QTest::newRow("seconds 60 count as 0") << 0 << 1 << 60 << 3 << 3 << 1503;
        QTest::newRow("frame = fps counts as 0") << 0 << 0 << 2 << 25 << 3 << 50;
        QTest::newRow("negative minutes count as 0") << 0 << -5 << 1 << 0 << 3 << 25;
        QTest::newRow("invalid type") << 1 << 2 << 3 << 4 << 0 << 0;
        QTest::newRow("99 hours at 30") << 99 << 59 << 59 << 29 << 5 << 10799999;
    }
    void timeCodeToFrames()
    {
        QFETCH(int, h);
        QFETCH(int, m);
        QFETCH(int, s);
        QFETCH(int, f);
        QFETCH(int, type);
        QFETCH(int, frames);
        const auto t = CommonTimeCodeType(type);
        // The leading :: is needed because the slot of the same name hides the free function
        // inside this class.
        QCOMPARE(::timeCodeToFrames(h, m, s, f, t), frames);
        QCOMPARE(tc(h, m, s, f).frames(t), frames);
        QCOMPARE(timeCodeToTicks(h, m, s, f, t), qint64(frames) * ticksPerFrame(t));
    }

    void framesToTimeCode_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<int>("type");
        QTest::addColumn<CommonTimeCode>("code");
        // Frame 1799 is the last of the first minute. The next one is numbered 02, since 00 and 01
        // do not exist in minute 1.
        QTest::newRow("drop 1800") << qint64(1800) << 4 << tc(0, 1, 0, 2);
        QTest::newRow("drop 1799") << qint64(1799) << 4 << tc(0, 0, 59, 29);
        QTest::newRow("drop 17982") << qint64(17982) << 4 << tc(0, 10, 0, 0);
        QTest::newRow("drop 17981") << qint64(17981) << 4 << tc(0, 9, 59, 29);
        // The fields carry no sign, so -25 and 25 frames give the same code. The text functions
        // tested in bcdAndText do keep the sign.
        QTest::newRow("25 sign dropped") << qint64(-25) << 3 << tc(0, 0, 1, 0);
        // Hours run on past 24 instead of wrapping to a new day.
        QTest::newRow("24 beyond a day") << qint64(24 * 3600 * 30 + 5) << 2 << tc(30, 0, 0, 5);
        QTest::newRow("invalid type") << qint64(1234) << 0 << tc(0, 0, 0, 0);
    }
    void framesToTimeCode()
    {
        QFETCH(qint64, frames);
        QFETCH(int, type);
        QFETCH(CommonTimeCode, code);
        QCOMPARE(::framesToTimeCode(frames, CommonTimeCodeType(type)), code);
        // For the invalid type ticksPerFrame is 0, so this passes 0 ticks and still expects the
        // zero code.
        QCOMPARE(ticksToTimeCode(frames * ticksPerFrame(CommonTimeCodeType(type)), CommonTimeCodeType(type)),
                 code);
    }

    // Every valid drop-frame time code of a day counts one frame on from the
    // one before, and framesToTimeCode gives it back.
    void dropFrameRoundTripOverADay()
    {
        const auto type = TimeCode29_97Drop;
        // Counts the valid codes in order, so it is the frame number the next code must have. It
        // moves on only after a code passed, and the skipped numbers must not raise it.
        int expected = 0;
        for (int h = 0; h < 24; ++h)
            for (int m = 0; m < 60; ++m)
                for (int s = 0; s < 60; ++s)
                    for (int f = 0; f < 30; ++f) {
                        if (s == 0 && f < 2 && m % 10 != 0)
                            continue; // dropped numbers
                        const int frames = ::timeCodeToFrames(h, m, s, f, type);
                        if (frames != expected || !(::framesToTimeCode(frames, type) == tc(h, m, s, f)))
                            QFAIL(qPrintable(QStringLiteral("%1:%2:%3 %4 gave %5, expected %6")
                                                 .arg(h)
                                                 .arg(m)
                                                 .arg(s)
                                                 .arg(f)
                                                 .arg(frames)
                                                 .arg(expected)));
                        ++expected;
                    }
        // Guards the loop itself: if the skip rule above left out too much or too little, the
        // total for 24 hours would be off.
        QCOMPARE(expected, 24 * (108000 - 108));
    }

    void plainRoundTrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("23.98") << 1;
        QTest::newRow("24") << 2;
        QTest::newRow("25") << 3;
        QTest::newRow("30") << 5;
    }
    void plainRoundTrip()
    {
        QFETCH(int, type);
        const auto t = CommonTimeCodeType(type);
        // The bound is 30 hours at 30 fps and therefore longer at the slower rates, 36 hours at 25
        // fps, so codes beyond a day are covered. The step 997 is prime and shares no factor with
        // the frame rates or with 60, so the samples do not settle on the same frame or second.
        for (qint64 n = 0; n < 30LL * 3600 * 30; n += 997) {
            const CommonTimeCode code = ::framesToTimeCode(n, t);
            if (code.frames(t) != n)
                QFAIL(qPrintable(QStringLiteral("frame %1 gave %2").arg(n).arg(code.frames(t))));
        }
    }

    void ticksOfAnHour_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("ticks");
        QTest::newRow("24") << 2 << qint64(3600) * 24000;
        QTest::newRow("25") << 3 << qint64(3600) * 24000;
        QTest::newRow("30") << 5 << qint64(3600) * 24000;
        // An hour at this rate is 86400 frames of 1001 ticks, 86486400 in all, a thousandth more
        // than at 24 fps.
        QTest::newRow("23.98") << 1 << qint64(3600) * 24000 * 1001 / 1000;
        QTest::newRow("invalid") << 0 << qint64(0);
    }
    void ticksOfAnHour()
    {
        QFETCH(int, type);
        QFETCH(qint64, ticks);
        QCOMPARE(tc(1, 0, 0, 0).ticks(CommonTimeCodeType(type)), ticks);
    }

    // Text input allows 99 hours: beyond about 24.85 hours ticks no longer
    // fit into 32 bits.
    void ticksBeyondThirtyTwoBits()
    {
        // The first factor is widened to 64 bits so that the whole product is. The result,
        // 8553600000, is about four times what a signed 32-bit number holds.
        const qint64 ticks99h = qint64(99) * 3600 * 24000;
        QCOMPARE(tc(99, 0, 0, 0).ticks(TimeCode25), ticks99h);
        QCOMPARE(timeCodeToTicks(99, 0, 0, 0, TimeCode30), ticks99h);
        QCOMPARE(textToTicks(QStringLiteral("99:00:00:00"), TimeCode24), ticks99h);
        QCOMPARE(bcdToTicks(0x99000000u, TimeCode25), ticks99h);
        QCOMPARE(ticksToMs(ticks99h, TimeCode25), qint64(99) * 3600000);
        QCOMPARE(ticksToText(ticks99h + 960 * 3, TimeCode25), QStringLiteral("99:00:00 03f"));
    }

    // The optional third argument of ticksToMs receives the same time split into fields, with
    // milliseconds and not frames in its last field: frame 12 at 25 fps is stored as 480.
    void milliseconds_data()
    {
        QTest::addColumn<qint64>("ticks");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<CommonTimeCode>("record");
        QTest::newRow("25 frame 12 of 01:00:00")
            << tc(1, 0, 0, 12).ticks(TimeCode25) << 3 << qint64(3600480) << tc(1, 0, 0, 480);
        // Fractions are cut, not rounded: 29 * 1000 / 30 is 966.67 and gives 966.
        QTest::newRow("30 frame 29") << tc(0, 0, 1, 29).ticks(TimeCode30) << 5 << qint64(1966)
                                     << tc(0, 0, 1, 966);
        // The returned milliseconds keep the sign, while the split fields hold the magnitude.
        QTest::newRow("negative") << -tc(0, 0, 2, 5).ticks(TimeCode25) << 3 << qint64(-2200)
                                  << tc(0, 0, 2, 200);
        QTest::newRow("invalid type") << qint64(123456) << 0 << qint64(0) << tc(0, 0, 0, 0);
    }
    void milliseconds()
    {
        QFETCH(qint64, ticks);
        QFETCH(int, type);
        QFETCH(qint64, ms);
        QFETCH(CommonTimeCode, record);
        CommonTimeCode got;
        QCOMPARE(ticksToMs(ticks, CommonTimeCodeType(type), &got), ms);
        QCOMPARE(got, record);
    }

    // The result stays within 0 to 999 so that it fits a milliseconds field. A frame number at or
    // past the rate is capped and does not carry into the seconds.
    void frameToMs_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("ms");
        QTest::newRow("25 frame 12") << 12 << 3 << 480;
        QTest::newRow("24 frame 23") << 23 << 2 << 958;
        QTest::newRow("exactly 1000 gives 999") << 25 << 3 << 999;
        QTest::newRow("above 1000 gives 999") << 40 << 5 << 999;
        QTest::newRow("invalid type") << 5 << 0 << 0;
    }
    void frameToMs()
    {
        QFETCH(int, frame);
        QFETCH(int, type);
        QFETCH(int, ms);
        QCOMPARE(::frameToMs(frame, CommonTimeCodeType(type)), ms);
    }

    void bcdAndText()
    {
        // BCD holds one field per byte, hours highest, with each decimal digit in four bits, so
        // 01:02:03:04 reads directly as 0x01020304.
        const int frames = ::timeCodeToFrames(1, 2, 3, 4, TimeCode25);
        QCOMPARE(framesToBcd(frames, TimeCode25), quint32(0x01020304));
        QCOMPARE(ticksToBcd(qint64(frames) * 960, TimeCode25), quint32(0x01020304));
        QCOMPARE(bcdToFrames(0x01020304, TimeCode25), frames);
        QCOMPARE(bcdToFrames(0x01020304, TimeCodeNone), 0);
        // The fourth part is milliseconds here, not frames, and the flag makes the result
        // negative: -(3600000 + 120000 + 3000 + 4).
        QCOMPARE(partsToMs(1, 2, 3, 4, true), qint64(-3723004));

        QCOMPARE(framesToText(-25, TimeCode25), QStringLiteral("-00:00:01 00f"));
        QCOMPARE(framesToText(1800, TimeCode29_97Drop), QStringLiteral("00:01:00 02f"));
        QCOMPARE(framesToText(25, TimeCodeNone), QString());
        QCOMPARE(framesToTickText(-25, TimeCode25), QStringLiteral("-24000"));
        QCOMPARE(framesToTickText(0, TimeCode25), QStringLiteral("00"));
    }

    // Fields are assigned from the right, the last one being frames: "2:5" is 2 * 25 + 5 = 55.
    // With more than four fields the first four count, so "0:0:1:2:9" is 25 + 2 = 27.
    void textToFrames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("frames");
        QTest::newRow("four fields") << "01:00:00:00" << 3 << 90000;
        QTest::newRow("negative") << "-00:00:01:00" << 3 << -25;
        QTest::newRow("two fields are seconds and frames") << "2:5" << 3 << 55;
        QTest::newRow("one field is frames") << "7" << 3 << 7;
        QTest::newRow("fifth field ignored") << "0:0:1:2:9" << 3 << 27;
        QTest::newRow("non-numbers are 0") << "x:1:y" << 3 << 25;
        QTest::newRow("empty") << "" << 3 << 0;
        QTest::newRow("drop frame") << "00:10:00:00" << 4 << 17982;
        QTest::newRow("invalid type") << "01:00:00:00" << 0 << 0;
    }
    void textToFrames()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(int, frames);
        QCOMPARE(::textToFrames(text, CommonTimeCodeType(type)), frames);
    }

    void clockChangesOnlyWhenDifferent()
    {
        CommonClock clock;
        QSignalSpy times(&clock, &CommonClock::timeChanged);
        QSignalSpy rates(&clock, &CommonClock::rateChanged);
        // A new clock stands at time 0 with rate 0, so none of these three calls may signal.
        clock.setTime(0);
        clock.setRate(0.0);
        clock.elapse(960); // rate 0
        QCOMPARE(times.count() + rates.count(), 0);

        clock.setTime(24000);
        clock.setTime(24000);
        QCOMPARE(times.count(), 1);
        // Elapsed ticks are multiplied by the rate, so at -1 the clock runs back: 24000 - 960 =
        // 23040.
        clock.setRate(-1.0);
        clock.elapse(960);
        QCOMPARE(clock.time(), CommonTime(23040));
        QCOMPARE(times.count(), 2);
        QCOMPARE(times.last().first().value<CommonTime>(), CommonTime(23040));

        // NaN is unequal even to itself, so setting it twice counts as a change both times.
        clock.setRate(std::nan(""));
        clock.setRate(std::nan(""));
        QCOMPARE(rates.count(), 3); // -1 and twice not-a-number
        clock.elapse(960);          // no tick count: the time stays
        QCOMPARE(clock.time(), CommonTime(23040));
    }

    void clockConversions()
    {
        CommonClock clock;
        // A millisecond is 24 ticks, so -1001 ms gives -24024. Going back, 47 / 24 is cut to 1.
        clock.setTimeMs(-1001);
        QCOMPARE(clock.time(), CommonTime(-24024));
        QCOMPARE(clock.timeMs(), qint64(-1001));
        clock.setTime(47); // truncated toward zero
        QCOMPARE(clock.timeMs(), qint64(1));
        clock.setFrames25(26);
        QCOMPARE(clock.time(), CommonTime(26 * 960));
        QCOMPARE(clock.frames(TimeCode25), qint64(26));
        QCOMPARE(clock.frames(TimeCodeNone), qint64(0));
        QCOMPARE(clock.timeText(TimeCode25), QStringLiteral("00:00:01 01f"));
        clock.setTimeText(QStringLiteral("00:10:00:00"), TimeCode29_97Drop);
        QCOMPARE(clock.time(), CommonTime(17982) * 801);
    }

    // The clock's signals cross threads queued: the types are registered.
    void clockSignalsCrossThreads()
    {
        // Both lists are declared before the receiver and so outlive it, because the queued
        // lambdas write to them by reference.
        QVector<CommonTime> seen;
        QVector<CommonRate> rates;
        QObject receiver; // its queued calls go with it
        CommonClock clock;
        connect(&clock, &CommonClock::timeChanged, &receiver, [&](CommonTime t) { seen << t; });
        connect(&clock, &CommonClock::rateChanged, &receiver, [&](CommonRate r) { rates << r; });
        std::thread writer([&clock] {
            clock.setRate(1.0);
            clock.setTime(960);
        });
        // Joining first makes the next check certain: both signals have been sent, but this thread
        // has not run its event loop yet.
        writer.join();
        QVERIFY(seen.isEmpty()); // queued, not yet delivered
        // The rate was set before the time and queued calls to one receiver arrive in order, so
        // once the time is here the rate is too.
        QTRY_COMPARE_WITH_TIMEOUT(seen, QVector<CommonTime>{960}, 10000);
        QCOMPARE(rates, QVector<CommonRate>{1.0});
        QVERIFY(QMetaType::type("CommonTimeCodeType") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("CommonFrame") != QMetaType::UnknownType);
    }
};

// Supplies the application object whose event loop delivers the queued signals.
QTEST_MAIN(CommonTimeCodeTest)
#include "tst_commontimecode.moc"
