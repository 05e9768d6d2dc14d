// test-labels: gui
#include "framework/screenshot.h"
#include "motion/ui/axisdialwidget.h"
#include "motion/ui/customdial.h"

#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QtTest>

#include <cmath>

namespace {
// The style sheet the manual control panels give a dial (colour scheme 1
// dark: white; 0: blue).
QString dialStyle(int scheme, double arcWidth)
{
    // The colour fills both places marked %1, text and arc, and the width fills %2. The qproperty-
    // entries set properties of the widget when the style is applied, so the getters show them
    // only after polishing.
    const QString colour = scheme == 1 ? QStringLiteral("#FFFFFF") : QStringLiteral("#0d13e1");
    return QStringLiteral(
               "CustomDial { background-color: transparent; color: %1; font-size: 12pt;"
               " font-family: \"MS Shell Dlg 2\"; qproperty-arcColor: %1; qproperty-arcWidth: %2; }")
        .arg(colour)
        .arg(arcWidth);
}
} // namespace

// Every test and data row builds its own widgets, so no range, value or enlarged minimum size
// carries over from one to the next.
class TestCustomDial : public QObject
{
    Q_OBJECT

private slots:
    void styleSheetGeometry();
    void configureShowsOrHides_data();
    void configureShowsOrHides();
    void arcSpan_data();
    void arcSpan();
    void valueText_data();
    void valueText();
    void enlargingRaisesTheMinimum();
    void axisDisplay();
    void screenshots_data();
    void screenshots();
};

void TestCustomDial::styleSheetGeometry()
{
    CustomDial dial;
    dial.setStyleSheet(dialStyle(0, 7));
    dial.configure("Speed", "mm/s", 0, 1000);
    // Applies the style sheet now. Without it the arc width and colour would keep their earlier
    // values until the dial is first shown.
    dial.ensurePolished();
    QCOMPARE(dial.arcWidth(), 7.0);
    QCOMPARE(dial.arcColor(), QString("#0d13e1"));
    dial.resize(155, 155);
    dial.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dial));
    // With side 155 and arc width 7 the text area is 155 - 2·7 = 141 wide and each box is half of
    // that, 70.5, high. The value box starts at a quarter of the side, 38.75, and so overlaps the
    // other two.
    QCOMPARE(dial.titleRect(), QRectF(7, 7, 141, 70.5));
    QCOMPARE(dial.valueRect(), QRectF(7, 38.75, 141, 70.5));
    QCOMPARE(dial.unitRect(), QRectF(7, 70.5, 141, 70.5));
    // A pen paints half its width on either side of its path. Insetting by 3.5 and using a side of
    // 155 - 7 = 148 puts the outer edge of the arc exactly on the widget's edge.
    QCOMPARE(dial.arcRect(), QRectF(3.5, 3.5, 148, 148));
    QCOMPARE(dial.arcPen().width(), 7);
    QCOMPARE(dial.arcPen().color(), QColor("#0d13e1"));
}

void TestCustomDial::configureShowsOrHides_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no quantity") << "--"
                                 << "" << 0 << 0 << false;
    QTest::newRow("speed") << "Speed"
                           << "mm/s" << 10 << 2000 << true;
    // A maximum of 0 alone must not hide the dial, since a range of -100 to 0 is a real one.
    QTest::newRow("range ending at 0") << "Down"
                                       << "mm/s" << -100 << 0 << true;
}

void TestCustomDial::configureShowsOrHides()
{
    QFETCH(QString, title);
    QFETCH(QString, unit);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(bool, shown);
    // isVisible is true only while the parent is visible too, so the dial sits in a holder that is
    // shown before it is configured.
    QWidget holder;
    auto *dial = new CustomDial(&holder);
    holder.show();
    dial->configure("Accel", "mm/s²", 0, 500);
    dial->setValue(300);
    dial->configure(title, unit, minimum, maximum);
    QCOMPARE(dial->isVisible(), shown);
    QCOMPARE(dial->title(), title);
    QCOMPARE(dial->unit(), unit);
    QCOMPARE(dial->minimum(), minimum);
    QCOMPARE(dial->maximum(), maximum);
    QCOMPARE(dial->minimumSize(), QSize(100, 100));
    QCOMPARE(dial->cursor().shape(), Qt::PointingHandCursor);
    // The first configure left the value at 300. Hiding must not keep it, as 0 is the only value
    // in a range of 0 to 0.
    if (!shown)
        QCOMPARE(dial->value(), 0);
    // A value change after a repeated configure still updates the text.
    dial->setValue(maximum == 0 ? minimum : maximum);
    // For the range ending at 0 the value 300 was already limited to 0, so setting the maximum
    // would change nothing; the minimum, -100, is used to force a real change.
    QCOMPARE(dial->valueText(), QString::number(dial->value()));
}

void TestCustomDial::arcSpan_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("span");
    // Spans are in sixteenths of a degree, as QPainter takes them, and negative means clockwise:
    // -355 · 16 = -5680. Half scale gives -177.5 · 16 = -2840.
    QTest::newRow("full scale: 355 degrees clockwise") << 0 << 1000 << 1000 << -5680.0;
    QTest::newRow("zero: no arc") << 0 << 1000 << 0 << 0.0;
    QTest::newRow("half: 177.5 degrees") << 0 << 1000 << 500 << -2840.0;
    QTest::newRow("negative value: counter-clockwise") << -1000 << 1000 << -500 << 2840.0;
    QTest::newRow("maximum 0: no arc") << -100 << 0 << -50 << 0.0;
    QTest::newRow("maximum 0 at 0: no arc") << -100 << 0 << 0 << 0.0;
}

// The arc is the value's share of the maximum; a maximum of 0 draws none
// (no division by zero, nothing that is not a number reaches the painter).
void TestCustomDial::arcSpan()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(double, span);
    CustomDial dial;
    dial.setStyleSheet(dialStyle(0, 7));
    dial.configure("Speed", "mm/s", minimum, maximum);
    dial.setValue(value);
    // Checked first, so that a division by a maximum of 0 shows up as such and not as a mere
    // mismatch.
    QVERIFY(std::isfinite(dial.currentSpan()));
    QCOMPARE(dial.currentSpan(), span);
    // From 265 degrees, 355 degrees clockwise ends at -90, which is 270. A gap of 5 degrees stays
    // open at the bottom.
    QCOMPARE(dial.startAngle(), 265.0);
    QCOMPARE(dial.spanAngle(), -355.0);
    dial.resize(155, 155);
    // Renders the dial without showing it, so the painting code runs for every row, including
    // those with maximum 0.
    QVERIFY(!dial.grab().isNull());
}

void TestCustomDial::valueText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("1500") << 1500 << "1500";
    QTest::newRow("999999") << 999999 << "999999";
    // The text has six significant digits, as in Qt's default format for a double. 999999 just
    // fits, while 1000000 needs seven and turns to exponent form.
    QTest::newRow("one million") << 1000000 << "1e+06";
    QTest::newRow("negative") << -250 << "-250";
}

void TestCustomDial::valueText()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    CustomDial dial;
    // The range is wider than every row's value, so none is limited before its text is read.
    dial.configure("Speed", "mm/s", -2000000, 2000000);
    dial.setValue(value);
    QCOMPARE(dial.valueText(), text);
}

void TestCustomDial::enlargingRaisesTheMinimum()
{
    CustomDial dial;
    dial.configure("Speed", "mm/s", 0, 100);
    dial.resize(155, 155);
    dial.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dial));
    dial.resize(216, 216);
    // Polls with the event loop running, since the new minimum may be set only once the resize has
    // been handled.
    QTRY_COMPARE(dial.minimumSize(), QSize(216, 216));
    dial.resize(120, 120);
    QCoreApplication::processEvents();
    // The minimum is now 216, and a widget cannot be resized below its minimum, so the request for
    // 120 has no effect.
    QCOMPARE(dial.size(), QSize(216, 216));
}

void TestCustomDial::axisDisplay()
{
    AxisDialWidget display;
    QCOMPARE(display.size(), QSize(154, 89));
    display.setup("Pitch (X)", "cdeg/s");
    display.clear();
    // Labels are found by object name and the result is used at once, so renaming one in the
    // widget crashes this test instead of failing a comparison.
    auto text = [&display](const char *name) { return display.findChild<QLabel *>(name)->text(); };
    QCOMPARE(text("label"), QString("Pitch (X)"));
    // After clear the unit stands alone. The speed text ends in a space and the other two do not,
    // which the exact comparison keeps fixed.
    QCOMPARE(text("speed"), QString("cdeg/s "));
    QCOMPARE(text("accel"), QString("cdeg/s\u00B2"));
    QCOMPARE(text("decel"), QString("cdeg/s\u00B2"));
    display.setValues(120, 500, 800);
    QCOMPARE(text("speed"), QString("120 cdeg/s "));
    QCOMPARE(text("accel"), QString("500 cdeg/s\u00B2"));
    QCOMPARE(text("decel"), QString("800 cdeg/s\u00B2"));
    display.display(-42);
    QCOMPARE(display.findChild<QLCDNumber *>("number")->intValue(), -42);
}

void TestCustomDial::screenshots_data()
{
    QTest::addColumn<int>("scheme");
    QTest::newRow("light") << 0;
    QTest::newRow("dark") << 1;
}

// Three dials at 0, half and full scale, and an axis display, on the
// panel's background of each colour scheme.
void TestCustomDial::screenshots()
{
    QFETCH(int, scheme);
    QWidget panel;
    // The background is tied to the object name, so it colours the panel alone and not the dials
    // and labels inside it.
    panel.setStyleSheet(scheme == 1 ? "QWidget#panel { background-color: #202020; } QLabel { color: white; }"
                                    : "QWidget#panel { background-color: #e8e8e8; }");
    panel.setObjectName("panel");
    panel.setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QHBoxLayout(&panel);
    const int values[] = {0, 1000, 2000};
    for (int value : values) {
        auto *dial = new CustomDial(&panel);
        dial->setStyleSheet(dialStyle(scheme, 7));
        dial->configure("Speed", "mm/s", 0, 2000);
        dial->setValue(value);
        // Fixes minimum and maximum size together, so the layout cannot stretch the dials and the
        // pictures keep one size.
        dial->setFixedSize(155, 155);
        layout->addWidget(dial);
    }
    auto *axis = new AxisDialWidget(&panel);
    axis->setup("Pitch (X)", "cdeg/s");
    axis->setValues(120, 500, 800);
    axis->display(35);
    axis->setFixedSize(154, 89);
    layout->addWidget(axis);
    // Each scheme has its own file name, so the second row does not overwrite the first one's
    // picture.
    QVERIFY(saveScreenshot(&panel, scheme == 1 ? "custom_dials_dark" : "custom_dials_light"));
}

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(TestCustomDial)
#include "tst_customdial.moc"
