// test-labels: gui
#include <QtTest>

#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/ui/cuetableconstruct.h"
#include "cues/ui/cuetree.h"
#include "cues/ui/simplecuebuilder.h"
#include "cues/ui/simplecuecombowidget.h"
#include "formsworld.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"

#include <QTabWidget>

#include <cstdlib>

namespace {
// This is an upper limit only: the waiting check goes on as soon as its value appears.
constexpr int kWait = 20000; // ms; generous bound on a loaded machine

// How far apart two colours are in lightness (0..255).
int contrast(const QColor &a, const QColor &b)
{
    // Black on white gives 255 and passes the limit of 100 used below, while a grey of lightness
    // 200 on white gives 55 and fails it.
    return std::abs(a.lightness() - b.lightness());
}
} // namespace

// The tree cue creator as the desktop opens it on the 3D demo, in a
// program without themes (no style sheet: the window is drawn with the
// platform's palette while the application's theme flag says dark):
// selecting "Loads Up" shows every stored value of its two targets, each
// in a colour that reads on the table's background.
class CueCreatorValuesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FormsWorld> m_world;

    // The pointer belongs to m_world, so it is valid only between init() and cleanup() and must
    // not be kept across data rows.
    ShowData *mirror() const { return m_world->pair->mirror(); }

    // Finds the first row with this name in column 0 and this axis in column 1, or -1. Both are
    // needed because a name alone does not settle the axis.
    static int row(QTableWidget *table, const QString &name, const QString &axis)
    {
        for (int r = 0; r < table->rowCount(); ++r) {
            // item() returns null for a cell that was never filled, so each cell is tested before
            // its text is read.
            if (table->item(r, 0) && table->item(r, 0)->text() == name && table->item(r, 1) &&
                table->item(r, 1)->text() == axis)
                return r;
        }
        return -1;
    }

    // Selects a cue with a real mouse click, so the table is filled through the same path as for
    // an operator. The name is resolved to a uuid on the mirror's cues, and the uuid to a row of
    // the tree.
    void press(CueTreeView *tree, const QString &name)
    {
        Cue *cue = nullptr;
        for (Cue *each : mirror()->simpleCue()->cues())
            cue = each->name() == name ? each : cue;
        QVERIFY(cue);
        // An item under a collapsed parent has no visible rectangle, so the click needs the whole
        // tree open.
        tree->expandAll();
        QTreeWidgetItem *item = tree->itemOfCue(cue->uuid());
        QVERIFY(item);
        // visualItemRect() is in viewport coordinates, hence the click goes to the viewport and
        // not to the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(item).center());
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }
    void init()
    {
        // QtTest calls init() before each data row, so the builder and the creator each start with
        // a fresh world. The back end has the demo open before the mirror connects to it.
        m_world = std::make_unique<FormsWorld>(QList<int>{}, false);
        QFile demo(TestEnv::sourceDir() + QStringLiteral("/resources/demo/demo3d.kx"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QVERIFY(m_world->pair->backEnd()->openShowData(demo.readAll(), false));
        m_world->pair->connectMirror();
        QVERIFY(mirror()->simpleCue()->cueCount() >= 3);
    }
    void cleanup() { m_world.reset(); }

    void storedValuesShow_data()
    {
        QTest::addColumn<bool>("combined");
        QTest::newRow("builder") << false;
        QTest::newRow("creator") << true;
    }
    void storedValuesShow()
    {
        QFETCH(bool, combined);
        // The theme flag of a program that found no theme: dark, while no
        // style sheet darkens the window.
        QVERIFY(m_world->properties->themeFile().isEmpty());
        // This is set before the window opens, as it decides which content the test expects: the
        // plain builder, or the creator that holds builders in tabs.
        m_world->properties->setCombineTreeCues(combined);
        m_world->open(FloatingWindow::WidgetSimpleCueBuilder);
        FloatingWindow *window = m_world->first(FloatingWindow::WidgetSimpleCueBuilder);
        QVERIFY(window && window->content());
        // In the combined case this result is replaced below by the builder the creator makes for
        // the opened cue.
        SimpleCueBuilder *builder = qobject_cast<SimpleCueBuilder *>(window->content());
        if (combined) {
            auto *creator = qobject_cast<SimpleCueComboWidget *>(window->content());
            QVERIFY(creator);
            Cue *act = mirror()->simpleCue()->topCueAt(0);
            QVERIFY(act);
            creator->openSimpleCue(act->uuid());
            QCOMPARE(creator->builders().size(), 1);
            // The builder's page has to be the current one, since the click in its tree needs a
            // visible widget.
            creator->tabWidget()->setCurrentIndex(1);
            builder = creator->builders().first();
        }
        QVERIFY(builder);
        window->resize(1400, 700);
        press(builder->tree(), QStringLiteral("Loads Up"));
        CueTableConstruct *table = builder->constructTable();
        // The rows are looked up once, straight after the click, and only the cell text is waited
        // for afterwards. A missing row gives -1 and stops the test before item() is called.
        const int box = row(table, QStringLiteral("Box Load"), QStringLiteral("Z"));
        const int drum = row(table, QStringLiteral("Drum Load"), QStringLiteral("Z"));
        QVERIFY(box >= 0 && drum >= 0);
        // Target, Accel, Speed, Decel, Delay.
        const QStringList boxValues{"6000", "500", "800", "500", "0"};
        const QStringList drumValues{"8000", "500", "800", "500", "1"};
        // Only the box's target value is waited for. Once it shows, the remaining cells are
        // expected to be filled and are compared without a retry.
        QTRY_COMPARE_WITH_TIMEOUT(table->item(box, 2)->text(), boxValues.first(), kWait);
        const QColor background = table->palette().color(QPalette::Base);
        // Columns 0 and 1 hold the name and the axis, so the values start at column 2: column 6
        // reads index 4, the delay, which is 0 for the box and 1 for the drum.
        for (int column = 2; column <= 6; ++column) {
            for (const auto &[r, values] :
                 {std::make_pair(box, boxValues), std::make_pair(drum, drumValues)}) {
                QTableWidgetItem *cell = table->item(r, column);
                QVERIFY(cell);
                QCOMPARE(cell->text(), values.at(column - 2));
                // A cell without a colour of its own returns an invalid variant and is painted in
                // the palette's text colour, so that colour is measured instead.
                const QVariant foreground = cell->data(Qt::ForegroundRole);
                const QColor text = foreground.isValid() ? foreground.value<QBrush>().color()
                                                         : table->palette().color(QPalette::Text);
                QVERIFY2(contrast(text, background) > 100,
                         qPrintable(QStringLiteral("row %1 column %2: %3 on %4")
                                        .arg(r)
                                        .arg(column)
                                        .arg(text.name(), background.name())));
            }
        }
        // Each data row saves under its own name, otherwise the second picture would replace the
        // first.
        QVERIFY(saveScreenshot(window, combined ? QStringLiteral("cuecreator_demo_loadsup")
                                                : QStringLiteral("cuebuilder_demo_loadsup")));
    }
};

QTEST_MAIN(CueCreatorValuesTest)
#include "tst_cuecreatorvalues.moc"
