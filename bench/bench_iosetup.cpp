// The IO and logic setup windows and the IO editor under status deltas.
//
// Setup tables: 50 IO devices and 1,000 actions on a back-end show, the IO
// and action setup windows bound to the front-end mirror and shown. Each
// 100 ms delta changes the status of every IO device and of 100 actions.
// Printed: GUI-thread time of the table work per delta as a share of the
// period (with minus without the windows; target 10 %) and rows rebuilt
// (target 0: cells are rewritten).
//
// Editor: one IO device of 10 datablocks x 32 cells open in the editor,
// every cell value changing in each delta. Printed: the value writers'
// share of the period (target 5 %), the time of one full rebuild of the
// five tables (target 10 ms; rows whose datablock or cell stays are kept)
// and of binding the editor when every row is new.
//
//   QT_QPA_PLATFORM=offscreen bench_iosetup [deltas]   (under the isolated tool)

#include "benchstats.h"
#include "framework/mirrorpair.h"
#include "io/io.h"
#include "logic/action.h"
#include "logic/rules.h"
#include "logic/ui/actionsetup.h"
#include "logic/ui/actiontable.h"
#include "logic/ui/iosettings.h"
#include "logic/ui/iosetup.h"
#include "logic/ui/iotable.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTableWidget>
#include <QTime>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
void benchIoSetupQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// One delta's worth of mirror status changes: every IO device and 100
// actions switch; the time spent in the GUI thread, painting included.
double applySetupDelta(ShowData *mirror, int step)
{
    QElapsedTimer clock;
    clock.start();
    for (IO *io : *mirror->items()->ios())
        io->connectionChanged(step % 2 == 0);
    const QList<Action *> &actions = mirror->rules()->getActions();
    const QString time = QTime(12, 0, 0).addSecs(step).toString(QStringLiteral("HH:mm:ss"));
    for (int i = 0; i < 100; ++i) {
        Action *action = actions.at((step * 100 + i) % actions.size());
        const bool on = !action->isActive();
        action->statusFromJson(QJsonObject{{"uuid", Utils::uuidToText(action->getUuid())},
                                           {"is-active", on},
                                           {on ? "active-triggered" : "deactive-triggered", true},
                                           {on ? "active-time" : "deactive-time", time}});
    }
    QApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

// Every cell of the back-end device a new value, then one status delta.
double applyEditorDelta(MirrorPair *pair, IO *back, int step)
{
    for (const IOCommon::Datablock *datablock : back->datablocks()) {
        QVector<qint32> registers(back->registerCount(datablock));
        for (int r = 0; r < registers.size(); ++r)
            registers[r] = (step * 31 + r) & 0x7fff;
        back->mapRegistersToCells(datablock, registers);
    }
    QElapsedTimer clock;
    clock.start();
    pair->syncStatus();
    QApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

double meanOf(const std::vector<double> &values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}
} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(benchIoSetupQuiet);
    QApplication app(argc, argv);
    const int deltas = argc > 1 ? qMax(10, QByteArray(argv[1]).toInt()) : 100;
    MirrorPair::holdDevicesIdle();
    std::printf("bench_iosetup: %d deltas, %s\n", deltas, loadAverageText().c_str());

    // --- setup tables ---
    auto pair = MirrorPair::create(MirrorPair::LogicModule, false);
    ShowData *back = pair->backEnd();
    for (int i = 0; i < 50; ++i) {
        IO *io = back->items()->addIo(false);
        io->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false);
    }
    for (int i = 0; i < 1000; ++i)
        back->rules()->newAction(false);
    pair->connectMirror();
    pair->setStatusDeltaRunning(false);
    ShowData *mirror = pair->mirror();
    QCoreApplication::processEvents();

    std::vector<double> without;
    for (int step = 0; step < deltas; ++step)
        without.push_back(applySetupDelta(mirror, step));

    auto ioSetup = std::make_unique<IOSetup>();
    ioSetup->setItems(mirror->items(), 0);
    auto actionSetup = std::make_unique<ActionSetup>(mirror->rules());
    ioSetup->show();
    actionSetup->show();
    int rowsInserted = 0;
    for (QTableWidget *table :
         {static_cast<QTableWidget *>(ioSetup->table()), static_cast<QTableWidget *>(actionSetup->table())})
        QObject::connect(table->model(), &QAbstractItemModel::rowsInserted,
                         [&rowsInserted] { ++rowsInserted; });
    QApplication::processEvents();
    std::vector<double> with;
    for (int step = 0; step < deltas; ++step)
        with.push_back(applySetupDelta(mirror, step));
    const double tableShare = (meanOf(with) - meanOf(without)) / 100.0 * 100.0;
    std::printf("setup tables (50 IO, 1000 actions; 50 IO + 100 actions change per delta):\n");
    std::printf("  delta without windows: mean %.3f ms, p95 %.3f ms\n", meanOf(without),
                percentile(without, 0.95));
    std::printf("  delta with windows:    mean %.3f ms, p95 %.3f ms\n", meanOf(with), percentile(with, 0.95));
    std::printf("  table work: %.2f %% of the 100 ms period (target <= 10 %%), rows rebuilt: %d (target 0)\n",
                tableShare, rowsInserted);
    ioSetup.reset();
    actionSetup.reset();

    // --- editor ---
    IO *backIo = back->items()->ios()->first();
    for (int d = 0; d < 10; ++d) {
        const QUuid datablock = backIo->newDatablock(false);
        for (int c = 0; c < 32; ++c)
            backIo->newCell(datablock, false);
    }
    QElapsedTimer settle;
    settle.start();
    IO *mirrorIo = mirror->items()->findIo(backIo->getUuid());
    while (settle.elapsed() < 10000 && mirrorIo->getDatablocks().size() != 10)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    while (settle.elapsed() < 10000 && mirrorIo->getCells(mirrorIo->getDatablocks().last()).size() != 32)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    IO *otherIo = mirror->items()->ios()->at(1);
    Library library;
    IOSettings editor(&library);
    editor.setIO(otherIo);
    std::vector<double> editorWithout;
    for (int step = 0; step < deltas; ++step)
        editorWithout.push_back(applyEditorDelta(pair.get(), backIo, step));
    // The editor's own work per delta: from before its statusUpdate slots
    // to after them (slots run in connection order).
    QElapsedTimer writerClock;
    std::vector<double> writers;
    QObject::connect(mirrorIo, &IO::statusUpdate, [&writerClock] { writerClock.start(); });
    editor.setIO(mirrorIo);
    QObject::connect(mirrorIo, &IO::statusUpdate,
                     [&writerClock, &writers] { writers.push_back(writerClock.nsecsElapsed() / 1e6); });
    // The cell and variable tables show the first datablock's 32 cells (as
    // after a click on its rows), the tracking table the same.
    for (const char *name : {"datablockTableWidget", "topicTableWidget"}) {
        auto *table = editor.findChild<QTableWidget *>(QString::fromLatin1(name));
        emit table->itemClicked(table->item(0, 0));
    }
    int valueRows = 0;
    for (const char *name : {"cellTableWidget", "variableTableWidget", "dataTrackingTableWidget"})
        valueRows += editor.findChild<QTableWidget *>(QString::fromLatin1(name))->rowCount();
    std::printf("editor rows with live values: %d\n", valueRows);
    std::vector<double> editorWith;
    for (int step = 0; step < deltas; ++step)
        editorWith.push_back(applyEditorDelta(pair.get(), backIo, step + deltas));
    const double writerShare = (meanOf(editorWith) - meanOf(editorWithout)) / 100.0 * 100.0;
    std::vector<double> rebuilds;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer clock;
        clock.start();
        editor.rebuildDatablockWidget();
        editor.rebuildTopicWidget();
        editor.rebuildDataTrackingWidget();
        rebuilds.push_back(clock.nsecsElapsed() / 1e6);
    }
    // The parts: datablock with cell table, topic with variable table,
    // tracking table.
    std::vector<double> parts[3];
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer clock;
        clock.start();
        editor.rebuildDatablockWidget();
        parts[0].push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        editor.rebuildTopicWidget();
        parts[1].push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        editor.rebuildDataTrackingWidget();
        parts[2].push_back(clock.nsecsElapsed() / 1e6);
    }
    // Every row new: the editor moved here from a device without datablocks
    // (Previous and Next).
    std::vector<double> fromEmpty;
    for (int i = 0; i < 10; ++i) {
        editor.setIO(otherIo);
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        editor.setIO(mirrorIo);
        fromEmpty.push_back(clock.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    std::printf("editor (10 datablocks x 32 cells, every value changing per delta):\n");
    std::printf(
        "  rebuild parts (median): datablock+cell %.3f ms, topic+variable %.3f ms, tracking %.3f ms\n",
        percentile(parts[0], 0.5), percentile(parts[1], 0.5), percentile(parts[2], 0.5));
    std::printf("  delta without editor: mean %.3f ms; with editor: mean %.3f ms, p95 %.3f ms\n",
                meanOf(editorWithout), meanOf(editorWith), percentile(editorWith, 0.95));
    std::printf("  value writers: %.2f %% of the 100 ms period by difference; measured in the slots: mean "
                "%.3f ms per delta = %.2f %% (target <= 5 %%)\n",
                writerShare, meanOf(writers), meanOf(writers));
    std::printf("  full rebuild of the five tables: median %.3f ms, p95 %.3f ms (target <= 10 ms)\n",
                percentile(rebuilds, 0.5), percentile(rebuilds, 0.95));
    std::printf(
        "  editor bound from a device without datablocks (every row new): median %.3f ms, p95 %.3f ms\n",
        percentile(fromEmpty, 0.5), percentile(fromEmpty, 0.95));
    MirrorPair::releaseDevices();
    return 0;
}
