// The notes store and list model with 10,000 notes. Printed: the start-up
// read (getAllNotes, addListNote and sort, which the notes window waits
// for; target 200 ms), an import of 10,000 notes in one transaction
// (target 2 s) with the GUI thread's longest stall meanwhile (target
// 50 ms), and the round trip of one modifyNote request (median and 95th
// percentile), and a full repaint of the note list showing 40 rows
// (median and 95th percentile). Then the notes window on the same notes:
// opening until the top note shows (target 300 ms), one search keystroke
// (target 50 ms), one typed character in the note at the bottom of the
// list, brought to the top (target 16 ms), and the resident memory after
// one and after five imports of a backup of all the notes (the window
// keeps every note it read until it closes: the growth per import is the
// figure to watch).
//
//   bench_notes [notes]   (under the isolated tool)

#include "benchstats.h"
#include "desktop/notes/dbmanager.h"
#include "desktop/notes/notebackup.h"
#include "desktop/notes/notedata.h"
#include "desktop/notes/notemodel.h"
#include "desktop/notes/noteview.h"
#include "desktop/notes/notewidget.h"
#include "desktop/notes/notewidgetdelegate.h"
#include "framework/scriptedprompt.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {
void benchNotesQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

QList<NoteData *> benchNotesMake(int count, QObject *owner)
{
    QList<NoteData *> notes;
    const QDateTime base = QDateTime::currentDateTime().addDays(-400);
    for (int i = 0; i < count; ++i) {
        auto *note = new NoteData(owner);
        note->setCreationDate(base.addSecs(i * 37));
        note->setModificationDate(base.addSecs((i * 7919) % count * 60));
        note->setFullTitle(QStringLiteral("Note %1").arg(i));
        note->setContent(QStringLiteral("Note %1\nRig the flown pipe %2 before the "
                                        "rehearsal; check the brake of axis %3.")
                             .arg(i)
                             .arg(i % 40)
                             .arg(i % 12));
        notes << note;
    }
    return notes;
}

// Resident memory of this process in MiB, from /proc.
double benchNotesResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// The window on the store at `path` (copied into its settings folder).
void benchNotesWindow(const QString &path, const QString &configHome, const QList<NoteData *> &notes)
{
    const QString folder = configHome + QStringLiteral("/Lumenfold");
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/notes.db"));
    QFile::copy(path, folder + QStringLiteral("/notes.db"));

    QElapsedTimer clock;
    clock.start();
    NoteWidget window;
    const qint64 builtMs = clock.elapsed();
    window.show();
    while (!window.currentIndex().isValid() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const qint64 shownMs = clock.elapsed();
    std::printf("window opening on %d notes until the top note shows: %lld ms, of which 200 ms is the "
                "fixed delay before the load and %lld ms construction (target 300)\n",
                window.noteModel()->rowCount(), shownMs, builtMs);

    auto *search = window.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    auto *editor = window.findChild<QTextEdit *>(QStringLiteral("textEdit"));
    std::vector<double> keystrokes;
    for (int round = 0; round < 5; ++round) {
        for (const QChar c : QStringLiteral("brake")) {
            QElapsedTimer key;
            key.start();
            QTest::keyClick(search, c.toLatin1());
            keystrokes.push_back(key.nsecsElapsed() / 1e6);
        }
        search->clear();
    }
    std::printf("search keystroke over %d notes: median %.2f ms, p95 %.2f ms, max %.2f ms (target 50; %d "
                "keystrokes)\n",
                window.noteModel()->rowCount(), percentile(keystrokes, 0.5), percentile(keystrokes, 0.95),
                percentile(keystrokes, 1.0), int(keystrokes.size()));

    std::vector<double> typed;
    for (int i = 0; i < 50; ++i) {
        const QModelIndex bottom = window.proxyModel()->index(window.proxyModel()->rowCount() - 1, 0);
        QMetaObject::invokeMethod(&window, "onNotePressed", Q_ARG(QModelIndex, bottom));
        editor->moveCursor(QTextCursor::End);
        QElapsedTimer key;
        key.start();
        QTest::keyClick(editor, 'x');
        typed.push_back(key.nsecsElapsed() / 1e6);
    }
    std::printf("typed character in the bottom note (bring to top, model update): median %.2f ms, p95 "
                "%.2f ms (target 16; %d notes)\n",
                percentile(typed, 0.5), percentile(typed, 0.95), int(typed.size()));

    const QString backup = configHome + QStringLiteral("/all.nbk");
    QString error;
    NoteBackup::write(backup, notes, &error);
    ScriptedPrompt prompt;
    const double before = benchNotesResidentMiB();
    std::printf("resident memory before imports: %.1f MiB\n", before);
    for (int i = 1; i <= 5; ++i) {
        QSignalSpy finished(&window, &NoteWidget::jobFinished);
        prompt.openFileAnswers << backup;
        QElapsedTimer job;
        job.start();
        QMetaObject::invokeMethod(&window, "importNotesFile", Q_ARG(bool, false));
        if (finished.isEmpty())
            finished.wait(600000);
        const double now = benchNotesResidentMiB();
        std::printf(
            "after import %d of %d notes: list %d notes, import and rebuild %lld ms, resident %.1f MiB "
            "(%+.1f MiB since the start of the imports)\n",
            i, int(notes.size()), window.noteModel()->rowCount(), job.elapsed(), now, now - before);
    }
    window.close();
}
} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(benchNotesQuiet);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.db"));
    std::printf("bench_notes: %d notes, %s\n", count, loadAverageText().c_str());

    QObject owner;
    const QList<NoteData *> notes = benchNotesMake(count, &owner);
    {
        DBManager store(nullptr, path, true);
        store.getLastRowID();

        // Import on the store thread while the GUI thread ticks every ms.
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestStall = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestStall = std::max(longestStall, now - last);
            last = now;
        });
        QEventLoop loop;
        bool committed = false;
        QObject::connect(&store, &DBManager::importNotesDone, &loop, [&](bool ok) {
            committed = ok;
            loop.quit();
        });
        clock.start();
        tick.start();
        store.requestImportNotes(notes);
        loop.exec();
        const qint64 importMs = clock.elapsed();
        tick.stop();
        std::printf("import of %d notes in one transaction: %lld ms (target 2000), %s; "
                    "longest GUI-thread stall %lld ms (target 50)\n",
                    count, importMs, committed ? "committed" : "NOT committed", longestStall);
    }
    {
        DBManager store(nullptr, path, false);
        store.getLastRowID();
        NoteModel model;
        QElapsedTimer clock;
        clock.start();
        const QList<NoteData *> read = store.getAllNotes();
        const qint64 readMs = clock.elapsed();
        model.addListNote(read);
        model.sort(0);
        const qint64 totalMs = clock.elapsed();
        std::printf("start-up read of %d notes: getAllNotes %lld ms, with addListNote and sort "
                    "%lld ms (target 200)\n",
                    int(read.size()), readMs, totalMs);

        std::vector<double> roundTrips;
        QEventLoop loop;
        QObject::connect(&store, &DBManager::modifyNoteDone, &loop, &QEventLoop::quit);
        for (int i = 0; i < 200; ++i) {
            NoteData *note = read.at(i % read.size());
            note->setContent(note->content() + QLatin1Char('.'));
            note->setModificationDate(QDateTime::currentDateTime());
            QElapsedTimer trip;
            trip.start();
            store.requestModifyNote(note);
            loop.exec();
            roundTrips.push_back(trip.nsecsElapsed() / 1e6);
        }
        std::printf("modifyNote request round trip: median %.2f ms, p95 %.2f ms (%d requests)\n",
                    percentile(roundTrips, 0.5), percentile(roundTrips, 0.95), int(roundTrips.size()));

        // The list as the window shows it, 40 rows high, every row painted.
        NoteView view;
        auto *delegate = new NoteWidgetDelegate(&view);
        view.setItemDelegate(delegate);
        view.setModel(&model);
        view.resize(260, 40 * NoteWidgetDelegate::kRowHeight + 2 * view.frameWidth());
        view.show();
        view.setCurrentIndex(model.index(3));
        QElapsedTimer settle;
        settle.start();
        while (view.styleSheet().isEmpty() && settle.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        std::vector<double> repaints;
        for (int i = 0; i < 100; ++i) {
            QElapsedTimer paint;
            paint.start();
            view.viewport()->repaint();
            repaints.push_back(paint.nsecsElapsed() / 1e6);
        }
        std::printf("full repaint of a %d-row list: median %.2f ms, p95 %.2f ms (%d repaints)\n",
                    view.viewport()->height() / NoteWidgetDelegate::kRowHeight, percentile(repaints, 0.5),
                    percentile(repaints, 0.95), int(repaints.size()));
    }
    benchNotesWindow(path, configHome.path(), notes);
    return 0;
}
