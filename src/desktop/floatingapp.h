#pragma once

#include <QMainWindow>

class AppData;

// The top-level window of a floating window in floating mode, and the base
// of the skin window. Every event goes to the plain widget handling, not to
// the main window's.
//
// Thread: GUI thread.
class FloatingApp : public QMainWindow
{
    Q_OBJECT
public:
    FloatingApp(QWidget *parent, AppData *appData, Qt::WindowFlags flags);

    AppData *appData() const { return m_appData; }

protected:
    bool event(QEvent *event) override;

private:
    AppData *m_appData = nullptr; // not owned
};
