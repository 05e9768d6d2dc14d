#pragma once

#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// A real window manager (Debian's openbox) on the test's own X display
// (DISPLAY): windows shown after start() get its frames, title bars and
// placement, as on an operator's desktop. Started and stopped by its
// process id; blocking helpers with bounded waits, for the test's thread.
class TestWindowManager
{
public:
    TestWindowManager() = default;
    ~TestWindowManager();
    TestWindowManager(const TestWindowManager &) = delete;
    TestWindowManager &operator=(const TestWindowManager &) = delete;

    // Starts the window manager and waits until it manages the display
    // (it runs its start-up command once it does). False, with
    // errorString(), when it cannot start or does not come up in time.
    bool start(int timeoutMs = 30000);
    // Ends the window manager by its process id and waits for it.
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString errorString() const { return m_error; }

    // The windows of a program (the instance part of their WM_CLASS, the
    // program's file name) that are mapped, by X window id. Empty when
    // none or xdotool fails.
    static QList<qulonglong> programWindows(const QString &instance);
    // A window's size (its position is not read: xdotool counts the
    // offset inside a frame twice). Empty when it cannot be read.
    static QSize windowSize(qulonglong window);
    // The mapped windows directly under the root, in root coordinates: a
    // managed window's frame, and windows the manager leaves unframed.
    static QList<QRect> topLevelRects();
    // The frame around a window of that size: the smallest top-level
    // rectangle at least that large. Empty when there is none.
    static QRect frameAround(const QSize &client);

private:
    QProcess m_process;
    QTemporaryDir m_folder;
    QString m_error;
};
