/*
 * Builds a ready-made menu bar at construction and makes it the widget's only content.
 */
#include "menuwidget.h"

#include "menubar.h"

#include <QVBoxLayout>

MenuWidget::MenuWidget(WindowManager *windowManager, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MenuWidget"));
    resize(508, 24);
    auto *layout = new QVBoxLayout(this);
    m_menuBar = new MenuBar(this);
    // Index 0 makes init() include the Visualizer entry.
    m_menuBar->init(0, windowManager);
    layout->addWidget(m_menuBar);
    setWindowTitle(tr("BRX Menu"));
}
