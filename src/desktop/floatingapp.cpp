/*
 * Stores the application data pointer and bypasses QMainWindow when handling events.
 */
#include "floatingapp.h"

FloatingApp::FloatingApp(QWidget *parent, AppData *appData, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), m_appData(appData)
{
}

bool FloatingApp::event(QEvent *event)
{
    return QWidget::event(event);
}
