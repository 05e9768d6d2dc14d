// test-labels: gui
#include <QtTest>

#include "desktop/accessories/scribblearea.h"
#include "desktop/accessories/scribblewidget.h"
#include "framework/imagepeer.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"

#include <QAction>
#include <QImageWriter>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

// The scribble pad: strokes on the canvas, its growth, saving what shows
// (read back by an independent library, PIL), the pen questions and the
// unsaved-changes question on close.
namespace {

// Sends the event synchronously, so the area's handler has finished when this returns and the
// caller can check the image at once. The parameter button is the one that caused the event
// (NoButton for a move), while buttons is the state after it: a left release passes LeftButton and
// then NoButton.
void scribbleMouse(QWidget *area, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                   Qt::MouseButtons buttons)
{
    // The event lives on the stack, which is right for sendEvent() because it does not take
    // ownership; postEvent() would delete it later. The global position is derived from the local
    // one so that the two agree.
    QMouseEvent event(type, pos, area->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &event);
}

// A left-button stroke through the points (one point: a click).
void scribbleStroke(QWidget *area, const QList<QPoint> &points)
{
    // The list must not be empty, since first() and last() need an element. With one point the
    // press and the release land on the same spot and no move is sent.
    scribbleMouse(area, QEvent::MouseButtonPress, points.first(), Qt::LeftButton, Qt::LeftButton);
    // Stops before the last point, which is delivered by the release alone. For {40,100},
    // {200,100}, {200,250} there is one move, to {200,100}, so the second leg shows up only if the
    // area also draws on release.
    for (int i = 1; i < points.size() - 1; ++i)
        scribbleMouse(area, QEvent::MouseMove, points.at(i), Qt::NoButton, Qt::LeftButton);
    scribbleMouse(area, QEvent::MouseButtonRelease, points.last(), Qt::LeftButton, Qt::NoButton);
}

// Finds an action by its exact text, including the "&" mnemonic and the trailing dots, so a
// changed label makes the lookup return null. The search covers nested children and the first
// match wins.
QAction *scribbleAction(ScribbleWidget *widget, const QString &text)
{
    for (QAction *action : widget->findChildren<QAction *>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Picks the entry by the format stored in the action's data and not by its label, because the
// label is upper-cased and has dots added. Returns null when the image writer does not offer the
// format.
QAction *saveAsAction(ScribbleWidget *widget, const QByteArray &format)
{
    for (QAction *action : widget->saveAsActions()) {
        if (action->data().toByteArray() == format)
            return action;
    }
    return nullptr;
}

// Shows a widget at a size and lets the layout give the area its share.
bool scribbleShowAt(ScribbleWidget *widget, const QSize &size)
{
    // The size is set before showing, but the layout places the area only when its posted layout
    // request is handled.
    widget->resize(size);
    widget->show();
    // Delivers the pending layout requests of all objects now, so that area->size() is settled
    // before a test computes points from it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Gives false when the window does not appear in time, so callers wrap this helper in QVERIFY.
    return QTest::qWaitForWindowExposed(widget);
}

// Compares channel by channel with the tolerance included and ignores alpha. With tolerance 40 a
// red of 215 still matches 255, and 214 does not; tolerance 0 asks for equal channels.
bool sameColour(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Each test builds its own widget or area, feeds it mouse events or triggers its actions, and then
// reads the canvas image and the modified flag. Where a dialog would open, a ScriptedPrompt holds
// the answers queued beforehand and records the calls, so the order in which answers are queued
// must match the order in which the widget asks. The temporary folder is the one member the tests
// share.
class TestScribble : public QObject
{
    Q_OBJECT

private slots:
    // When this fails, Qt Test runs none of the test functions, so the others can use the folder
    // without checking it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A click without moving draws a round dot of the pen width around the
    // point, nothing beyond it, and marks the drawing modified.
    void dot_data()
    {
        // The widths cover both ends of the permitted range, 1 and 50, and an even and an odd
        // value between them.
        QTest::addColumn<int>("width");
        QTest::newRow("width 1") << 1;
        QTest::newRow("width 6") << 6;
        QTest::newRow("width 21") << 21;
        QTest::newRow("width 50") << 50;
    }
    void dot()
    {
        QFETCH(int, width);
        ScribbleArea area;
        area.resize(300, 300);
        area.show();
        // The area stands alone here, without the surrounding widget, so its size is exactly what
        // resize() asked for and the canvas must be 428 by 428.
        QCOMPARE(area.image().size(), QSize(300 + 128, 300 + 128));
        // Creating the canvas on the first show must not count as a change to the drawing.
        QVERIFY(!area.isModified());
        area.setPenWidth(width);
        const QPoint centre(150, 150);
        scribbleStroke(&area, {centre});
        QVERIFY(area.isModified());
        const QImage &image = area.image();
        const QColor blue(Qt::blue);
        const QColor white(Qt::white);
        QCOMPARE(image.pixelColor(centre), blue);
        // Inside the round dot, and outside it (beyond the radius, also on
        // the diagonal, where a square cap would still paint).
        const int inside = (width - 1) / 2 - 1;
        // Width 21 gives (21 - 1) / 2 - 1 = 9, one pixel short of the edge. Width 1 gives -1,
        // which has no inner pixel to test, so the centre check above has to do.
        if (inside > 0) {
            QCOMPARE(image.pixelColor(centre + QPoint(inside, 0)), blue);
            QCOMPARE(image.pixelColor(centre - QPoint(0, inside)), blue);
        }
        // Leaves a margin of two pixels past the radius so that rounding at the edge does not
        // matter: width 21 is tested at 12 pixels, width 50 at 27.
        const int beyond = width / 2 + 2;
        QCOMPARE(image.pixelColor(centre + QPoint(beyond, 0)), white);
        QCOMPARE(image.pixelColor(centre - QPoint(0, beyond)), white);
        const int corner = width / 2;
        // For width 21 the point (10, 10) is about 14.1 pixels from the centre, outside a radius
        // of 10.5 but within a square of the same width. Width 1 is left out because its offset of
        // 0 would be the painted centre itself.
        if (corner > 2)
            QCOMPARE(image.pixelColor(centre + QPoint(corner, corner)), white);
    }

    // A stroke follows the moves with the button held; other buttons and
    // moves without a press draw nothing; Clear Screen paints white.
    void strokes()
    {
        ScribbleWidget widget;
        QVERIFY(scribbleShowAt(&widget, QSize(600, 600)));
        ScribbleArea *area = widget.area();
        area->setPenWidth(4);
        // A complete right-button drag comes first, then a move with no button held; neither may
        // start a stroke.
        scribbleMouse(area, QEvent::MouseButtonPress, {40, 40}, Qt::RightButton, Qt::RightButton);
        scribbleMouse(area, QEvent::MouseMove, {200, 40}, Qt::NoButton, Qt::RightButton);
        scribbleMouse(area, QEvent::MouseButtonRelease, {200, 40}, Qt::RightButton, Qt::NoButton);
        scribbleMouse(area, QEvent::MouseMove, {200, 60}, Qt::NoButton, Qt::NoButton);
        QVERIFY(!area->isModified());
        // This point lies halfway along the right-button drag, where a stroke would have left
        // paint.
        QCOMPARE(area->image().pixelColor(120, 40), QColor(Qt::white));

        scribbleStroke(area, {{40, 100}, {200, 100}, {200, 250}});
        QVERIFY(area->isModified());
        QCOMPARE(area->image().pixelColor(120, 100), QColor(Qt::blue));
        // On the second leg, which is drawn in answer to the release event and not to a move.
        QCOMPARE(area->image().pixelColor(200, 180), QColor(Qt::blue));
        // Away from both legs, so the stroke must turn at the middle point and not fill the
        // corner.
        QCOMPARE(area->image().pixelColor(120, 180), QColor(Qt::white));

        QAction *clear = scribbleAction(&widget, QStringLiteral("&Clear Screen"));
        QVERIFY(clear);
        QCOMPARE(clear->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
        clear->trigger();
        QCOMPARE(area->image().pixelColor(120, 100), QColor(Qt::white));
        // Reads the raw ARGB value, which shows that the cleared canvas is opaque white.
        QCOMPARE(area->image().pixel(200, 180), 0xffffffffu);
        // Clearing is itself a change, so the question on close still applies afterwards.
        QVERIFY(area->isModified());
    }

    // The canvas grows 128 beyond the widget when the widget outgrows it and
    // never shrinks, so shrinking and growing keeps the drawing.
    void growth()
    {
        ScribbleWidget widget;
        QVERIFY(scribbleShowAt(&widget, QSize(600, 600)));
        ScribbleArea *area = widget.area();
        // Taken from the area and not from the 600 by 600 asked of the widget, because the layout
        // decides how much of the widget the area gets.
        const QSize first = area->size();
        QCOMPARE(area->image().size(), first + QSize(128, 128));
        area->setPenWidth(8);
        // Close to the far corner, so that shrinking the widget puts the dot outside the visible
        // part. If the canvas were cut down too, the dot would be gone when the widget grows
        // again.
        const QPoint nearCorner(first.width() - 20, first.height() - 20);
        scribbleStroke(area, {nearCorner});

        widget.resize(widget.minimumSize());
        // A resize of a shown window may take effect later, so the test waits for the area itself
        // to change before it looks at the canvas.
        QTRY_VERIFY_WITH_TIMEOUT(area->width() < first.width(), 10000);
        QCOMPARE(area->image().size(), first + QSize(128, 128));

        widget.resize(1100, 900);
        // The width has to pass the first width plus 128, as the canvas would still be large
        // enough below that and would have no reason to grow. An area 600 wide has a canvas of
        // 728; at 1100 the canvas becomes 1228.
        QTRY_VERIFY_WITH_TIMEOUT(area->width() > first.width() + 128, 10000);
        QCOMPARE(area->image().size(), area->size() + QSize(128, 128));
        QCOMPARE(area->image().pixelColor(nearCorner), QColor(Qt::blue));
        // The last visible pixel lies in the part that was added, which must be filled with white.
        QCOMPARE(area->image().pixelColor(area->width() - 1, area->height() - 1), QColor(Qt::white));
        QVERIFY(area->isModified());
    }

    // Saving after shrinking writes only what shows, in the chosen format:
    // PIL reads that size, the stroke and the white around it.
    void savesVisiblePart_data()
    {
        // The format is both the writer's name and the file suffix, and pilFormat is what PIL
        // calls the same thing. PNG and BMP keep colours exactly, while JPEG is lossy and needs a
        // tolerance, even inside a 12 pixel stroke.
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("pilFormat");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("png") << QByteArray("png") << "PNG" << 0;
        QTest::newRow("bmp") << QByteArray("bmp") << "BMP" << 0;
        QTest::newRow("jpeg") << QByteArray("jpg") << "JPEG" << 40;
    }
    void savesVisiblePart()
    {
        QFETCH(QByteArray, format);
        QFETCH(QString, pilFormat);
        QFETCH(int, tolerance);
        ScriptedPrompt prompt;
        const QString fileName = m_dir.filePath(QStringLiteral("drawing.") + QString::fromLatin1(format));
        prompt.saveFileAnswers << fileName;
        ScribbleWidget widget;
        QVERIFY(scribbleShowAt(&widget, QSize(800, 700)));
        ScribbleArea *area = widget.area();
        area->setPenWidth(12);
        area->setPenColor(Qt::red);
        scribbleStroke(area, {{30, 60}, {300, 60}});
        // Computed from the area's width while it is still large, so the dot ends up right of the
        // visible part after the shrink.
        scribbleStroke(area, {{area->width() - 10, 300}}); // cut off below
        widget.resize(widget.minimumSize());
        // Waits for the smaller size to arrive. Reading the size earlier could record the old one
        // and make the comparison with the file meaningless.
        QTRY_VERIFY_WITH_TIMEOUT(area->width() < 700, 10000);
        const QSize visible = area->size();

        QAction *action = saveAsAction(&widget, format);
        QVERIFY(action);
        QCOMPARE(action->text(), QString::fromLatin1(format).toUpper() + QStringLiteral("..."));
        action->trigger();
        // Exactly one call means that the save dialog opened and no error message followed it.
        QCOMPARE(prompt.calls.size(), 1);
        const ScriptedPrompt::Call &call = prompt.calls.first();
        QCOMPARE(call.kind, ScriptedPrompt::Kind::SaveFile);
        QCOMPARE(call.title, QStringLiteral("Save As"));
        QCOMPARE(call.startPath, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                                     QStringLiteral("/untitled.") + QString::fromLatin1(format));
        QCOMPARE(call.filter, QStringLiteral("%1 Files (*.%2);;All Files (*)")
                                  .arg(QString::fromLatin1(format).toUpper(), QString::fromLatin1(format)));
        // A successful save clears the modified flag.
        QVERIFY(!area->isModified());

        ImagePeer::Facts facts;
        QString error;
        // The three points are on the red line (y 60), 40 pixels below it and well clear of the 12
        // pixel pen, and in the last visible corner. They rely on the area still being larger than
        // 150 by 100 at the widget's minimum size.
        QVERIFY2(ImagePeer::probe(fileName,
                                  {{150, 60}, {150, 100}, {visible.width() - 1, visible.height() - 1}},
                                  &facts, &error),
                 qPrintable(error));
        QCOMPARE(facts.format, pilFormat);
        // The canvas is larger than the visible part, so writing all of it would fail here.
        QCOMPARE(facts.size, visible);
        QVERIFY2(sameColour(facts.pixels.at(0), Qt::red, tolerance), qPrintable(facts.pixels.at(0).name()));
        QVERIFY2(sameColour(facts.pixels.at(1), Qt::white, tolerance), qPrintable(facts.pixels.at(1).name()));
        QVERIFY2(sameColour(facts.pixels.at(2), Qt::white, tolerance), qPrintable(facts.pixels.at(2).name()));
    }

    // "&Save As" offers every format of the image writer.
    void saveAsFormats()
    {
        ScribbleWidget widget;
        QList<QByteArray> offered;
        for (QAction *action : widget.saveAsActions())
            offered << action->data().toByteArray();
        // Compares the order as well as the content, so the menu follows the image writer's own
        // list.
        QCOMPARE(offered, QImageWriter::supportedImageFormats());
        QMenu *menu = widget.findChild<QMenuBar *>()->actions().first()->menu();
        QCOMPARE(menu->title(), QStringLiteral("&File"));
        QCOMPARE(menu->actions().at(1)->menu()->title(), QStringLiteral("&Save As"));
        // The lists hold pointers, so this shows that saveAsActions() returns the very entries of
        // the menu and that triggering one equals choosing it there.
        QCOMPARE(menu->actions().at(1)->menu()->actions(), widget.saveAsActions());
    }

    // Closing with unsaved changes asks; Cancel keeps window and drawing,
    // Discard closes, Save closes only when the drawing was written.
    void closeQuestion_data()
    {
        // An empty saveAs stands for a save dialog that was cancelled. In the first row nothing is
        // drawn and no question is expected.
        QTest::addColumn<bool>("draw");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("saveAs");
        QTest::addColumn<bool>("closed");
        QTest::newRow("nothing drawn") << false << int(Prompt::NoButton) << "" << true;
        QTest::newRow("cancel") << true << int(Prompt::Cancel) << "" << false;
        QTest::newRow("discard") << true << int(Prompt::Discard) << "" << true;
        QTest::newRow("save") << true << int(Prompt::Save) << "closing.png" << true;
        QTest::newRow("save dialog cancelled") << true << int(Prompt::Save) << "" << false;
    }
    void closeQuestion()
    {
        QFETCH(bool, draw);
        QFETCH(int, answer);
        QFETCH(QString, saveAs);
        QFETCH(bool, closed);
        ScriptedPrompt prompt;
        if (answer != Prompt::NoButton)
            prompt.buttonAnswers << Prompt::Button(answer);
        // The empty string is queued as an answer of its own, because the save dialog still opens
        // in that row.
        if (answer == Prompt::Save)
            prompt.saveFileAnswers << (saveAs.isEmpty() ? QString() : m_dir.filePath(saveAs));
        ScribbleWidget widget;
        QVERIFY(scribbleShowAt(&widget, QSize(600, 600)));
        if (draw)
            scribbleStroke(widget.area(), {{50, 50}, {100, 80}});
        // QWidget::close() returns false when the close event is refused, which is how Cancel and
        // an unfinished save show themselves.
        QCOMPARE(widget.close(), closed);
        QCOMPARE(widget.isVisible(), !closed);
        QVERIFY(prompt.allAnswered());
        // Without a drawing no call is recorded, so the checks below would have no first call to
        // look at.
        if (!draw) {
            QVERIFY(prompt.calls.isEmpty());
            return;
        }
        const ScriptedPrompt::Call &question = prompt.calls.first();
        QCOMPARE(question.kind, ScriptedPrompt::Kind::Question);
        QCOMPARE(question.title, QStringLiteral("Scribble"));
        QCOMPARE(question.text,
                 QStringLiteral("The image has been modified.\nDo you want to save your changes?"));
        QCOMPARE(question.buttons, Prompt::Save | Prompt::Discard | Prompt::Cancel);
        if (answer == Prompt::Save) {
            // Saving from the close question proposes PNG. The dialog is the second call, right
            // after the question.
            QCOMPARE(prompt.calls.at(1).startPath,
                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                         QStringLiteral("/untitled.png"));
            if (!saveAs.isEmpty())
                QVERIFY(QFile::exists(m_dir.filePath(saveAs)));
        }
        // Only a completed save clears the flag. Discard closes the window but leaves the drawing
        // marked as modified, and so does a save whose dialog was cancelled.
        QCOMPARE(widget.area()->isModified(), answer != Prompt::Save || saveAs.isEmpty());
        // The midpoint of the stroke from (50, 50) to (100, 80), drawn with the default pen. No
        // answer may erase the drawing.
        QCOMPARE(widget.area()->image().pixelColor(75, 65), QColor(Qt::blue));
    }

    // The pen width question holds 1 to 50; other answers are refused and
    // a cancelled question changes nothing.
    void penWidth_data()
    {
        // The rows with 0 and 51 are marked as accepted, so the value reaches the widget as if the
        // dialog had let it through, and the range must be enforced behind the dialog.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("width");
        QTest::newRow("smallest") << 1 << true << 1;
        QTest::newRow("largest") << 50 << true << 50;
        QTest::newRow("middle") << 17 << true << 17;
        QTest::newRow("zero refused") << 0 << true << 3;
        QTest::newRow("51 refused") << 51 << true << 3;
        QTest::newRow("cancelled") << 9 << false << 3;
    }
    void penWidth()
    {
        QFETCH(int, answer);
        QFETCH(bool, accepted);
        QFETCH(int, width);
        ScriptedPrompt prompt;
        // The first answer sets a known width of 3, which differs from the answers that follow, so
        // a refused or cancelled one is recognised by the 3 staying in place.
        prompt.integerAnswers << ScriptedPrompt::IntegerAnswer{3, true}
                              << ScriptedPrompt::IntegerAnswer{answer, accepted};
        ScribbleWidget widget;
        QAction *action = scribbleAction(&widget, QStringLiteral("Pen &Width..."));
        QVERIFY(action);
        action->trigger();
        QCOMPARE(widget.area()->penWidth(), 3);
        action->trigger();
        QCOMPARE(widget.area()->penWidth(), width);
        const ScriptedPrompt::Call &call = prompt.calls.at(1);
        QCOMPARE(call.kind, ScriptedPrompt::Kind::Integer);
        QCOMPARE(call.title, QStringLiteral("Scribble"));
        QCOMPARE(call.text, QStringLiteral("Select pen width:"));
        // The second question starts at the width set by the first one and not at a fixed default.
        QCOMPARE(call.value, 3);
        QCOMPARE(call.minimum, 1);
        QCOMPARE(call.maximum, 50);
        QCOMPARE(call.step, 1);
    }

    // The colour question starts at the pen's colour; a cancelled one keeps
    // it; strokes take the chosen colour.
    void penColor()
    {
        ScriptedPrompt prompt;
        // An invalid QColor is what a cancelled colour dialog yields.
        prompt.colorAnswers << QColor(Qt::darkGreen) << QColor();
        ScribbleWidget widget;
        QVERIFY(scribbleShowAt(&widget, QSize(600, 600)));
        QAction *action = scribbleAction(&widget, QStringLiteral("&Pen Color..."));
        QVERIFY(action);
        action->trigger();
        action->trigger();
        QCOMPARE(prompt.calls.size(), 2);
        QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Color);
        QCOMPARE(prompt.calls.at(0).color, QColor(Qt::blue));
        // The second question starts at the colour just chosen. It is then cancelled, so dark
        // green must remain.
        QCOMPARE(prompt.calls.at(1).color, QColor(Qt::darkGreen));
        QCOMPARE(widget.area()->penColor(), QColor(Qt::darkGreen));
        scribbleStroke(widget.area(), {{60, 60}});
        QCOMPARE(widget.area()->image().pixelColor(60, 60), QColor(Qt::darkGreen));
    }

    // A file that cannot be written or read is reported; a failed save
    // leaves the drawing modified, so closing asks again.
    void fileFailures()
    {
        ScriptedPrompt prompt;
        // The parent folder is not created by any test, so opening this file for writing fails.
        const QString unwritable = m_dir.filePath(QStringLiteral("no-such-folder/drawing.png"));
        const QString notAnImage = m_dir.filePath(QStringLiteral("notes.txt"));
        QFile text(notAnImage);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not an image");
        text.close();
        prompt.saveFileAnswers << unwritable;
        // The answers are used in this order: Discard when Open asks about the drawing, then
        // Cancel when the window is closed.
        prompt.buttonAnswers << Prompt::Discard << Prompt::Cancel;
        prompt.openFileAnswers << notAnImage;
        ScribbleWidget widget;
        QVERIFY(scribbleShowAt(&widget, QSize(600, 600)));
        scribbleStroke(widget.area(), {{50, 50}, {120, 50}});

        saveAsAction(&widget, "png")->trigger();
        QVERIFY(!QFile::exists(unwritable));
        // The save dialog and the warning about the failure.
        QCOMPARE(prompt.calls.size(), 2);
        QCOMPARE(prompt.calls.at(1).kind, ScriptedPrompt::Kind::Message);
        QCOMPARE(prompt.calls.at(1).icon, Prompt::Icon::Warning);
        QVERIFY2(prompt.calls.at(1).text.contains(QDir::toNativeSeparators(unwritable)),
                 qPrintable(prompt.calls.at(1).text));
        QVERIFY(widget.area()->isModified());

        // Open asks first (Discard), then reports the file it cannot read
        // and keeps the drawing.
        scribbleAction(&widget, QStringLiteral("&Open..."))->trigger();
        // Three calls were added: the question, the open dialog and the message about the
        // unreadable file.
        QCOMPARE(prompt.calls.size(), 5);
        QCOMPARE(prompt.calls.at(2).kind, ScriptedPrompt::Kind::Question);
        QCOMPARE(prompt.calls.at(3).kind, ScriptedPrompt::Kind::OpenFile);
        QCOMPARE(prompt.calls.at(3).title, QStringLiteral("Open File"));
        QCOMPARE(prompt.calls.at(4).kind, ScriptedPrompt::Kind::Message);
        QVERIFY(prompt.calls.at(4).text.contains(QDir::toNativeSeparators(notAnImage)));
        QCOMPARE(widget.area()->image().pixelColor(80, 50), QColor(Qt::blue));
        // Discard gave permission to replace the drawing, but nothing replaced it, so it stays
        // modified and close has to ask once more.
        QVERIFY(widget.area()->isModified());

        QVERIFY(!widget.close());
        QCOMPARE(prompt.calls.size(), 6);
        QCOMPARE(prompt.calls.at(5).kind, ScriptedPrompt::Kind::Question);
        QVERIFY(widget.isVisible());
    }

    // An image from another library (an indexed GIF) opens padded with
    // white to the widget's size, or at its own size when larger; the pen
    // draws on it, and the drawing is unmodified until then.
    void opensImage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smaller than the widget") << QSize(40, 30);
        QTest::newRow("larger than the widget") << QSize(1300, 1100);
    }
    void opensImage()
    {
        QFETCH(QSize, size);
        const QString gif = m_dir.filePath(QStringLiteral("opened.gif"));
        QString error;
        // Both rows write to the same path, so the second image takes the place of the first.
        QVERIFY2(ImagePeer::writeGif(gif, 1, size, &error), qPrintable(error));
        ScriptedPrompt prompt;
        prompt.openFileAnswers << gif;
        ScribbleWidget widget;
        QVERIFY(scribbleShowAt(&widget, QSize(600, 600)));
        scribbleAction(&widget, QStringLiteral("&Open..."))->trigger();
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.first().startPath,
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        ScribbleArea *area = widget.area();
        // expandedTo() takes the larger value in each direction. A 40 by 30 image gets the area's
        // full size, while 1300 by 1100 stays as it is.
        QCOMPARE(area->image().size(), size.expandedTo(area->size()));
        QCOMPARE(area->image().pixelColor(10, 10), QColor(Qt::red));
        // For the small image this looks at (45, 35), just past its corner, where the padding must
        // be white. The large image has no padding to check.
        if (size.width() < area->width())
            QCOMPARE(area->image().pixelColor(size.width() + 5, size.height() + 5), QColor(Qt::white));
        QVERIFY(!area->isModified());
        area->setPenWidth(6);
        // A short stroke from y 20 to y 25; the pixel checked below lies between its ends and was
        // part of the opened image before.
        scribbleStroke(area, {{20, 20}, {20, 25}});
        QCOMPARE(area->image().pixelColor(20, 22), QColor(Qt::blue));
        QVERIFY(area->isModified());
    }

    void scribbleScreenshot()
    {
        ScribbleWidget widget;
        QVERIFY(scribbleShowAt(&widget, QSize(600, 560)));
        ScribbleArea *area = widget.area();
        area->setPenWidth(5);
        QList<QPoint> wave;
        // A sine of 80 pixels around y 200, from x 40 to x 540. It starts at (40, 200) and reaches
        // its lowest point on the screen, y 280, near x 134.
        for (int x = 40; x <= 540; x += 4)
            wave << QPoint(x, 200 + int(std::lround(80 * std::sin((x - 40) / 60.0))));
        scribbleStroke(area, wave);
        area->setPenColor(Qt::red);
        area->setPenWidth(12);
        QList<QPoint> ring;
        // The angle grows by pi / 36, or 5 degrees, so 72 steps make a full turn and the last
        // point equals the first, which closes the ring.
        for (int step = 0; step <= 72; ++step)
            ring << QPoint(290 + int(std::lround(90 * std::cos(step * M_PI / 36))),
                           360 + int(std::lround(60 * std::sin(step * M_PI / 36))));
        scribbleStroke(area, ring);
        QVERIFY(saveScreenshot(&widget, QStringLiteral("accessory_scribble")));
        widget.area()->setPenWidth(1);
        ScriptedPrompt prompt; // the close of the drawn pad asks; Cancel
        QVERIFY(!widget.close());
        // Queued after the first close was refused, so that the second close takes this answer and
        // the window goes away.
        prompt.buttonAnswers << Prompt::Discard;
        QVERIFY(widget.close());
    }

private:
    // Deleted with its contents when the test object is destroyed. The tests use different file
    // names in it and so do not depend on each other's files.
    QTemporaryDir m_dir;
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestScribble)
#include "tst_scribble.moc"
