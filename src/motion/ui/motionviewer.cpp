/*
 * Builds a bare widget around one status table picked by a number. Everything happens in the
 * constructor: it sets the font, a grid without margins and a fallback title, then creates the
 * table for the kind, lays it out and finally hands it the items, the theme flag and the window
 * configuration. An unknown kind ends the constructor early, with an empty grid and a null
 * table().
 */
#include "motionviewer.h"

#include "constructtable.h"
#include "devicetable.h"
#include "grouptable.h"
#include "linktable.h"

#include <QGridLayout>
#include <QHeaderView>

MotionViewer::MotionViewer(int kind, QWidget *parent, bool darkTheme, WindowConfig *windowConfig,
                           Items *items)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MotionViewer"));
    resize(926, 419);
    QFont viewerFont = font();
    viewerFont.setPointSize(10);
    setFont(viewerFont);
    m_grid = new QGridLayout(this);
    m_grid->setObjectName(QStringLiteral("gridLayout_6"));
    m_grid->setContentsMargins(0, 0, 0, 0);
    setWindowTitle(QStringLiteral("MainWindow"));

    QTableWidget *table = nullptr;
    switch (kind) {
    case 0: {
        setWindowTitle(QStringLiteral("Device Viewer"));
        auto *devices = new DeviceTable(this);
        devices->setObjectName(QStringLiteral("deviceTable"));
        table = devices;
        break;
    }
    case 2: {
        setWindowTitle(QStringLiteral("Device Viewer"));
        auto *groups = new GroupTable(this);
        groups->setObjectName(QStringLiteral("deviceTable"));
        table = groups;
        break;
    }
    case 3: {
        setWindowTitle(QStringLiteral("Object Viewer"));
        auto *constructs = new ConstructTable(this);
        constructs->setObjectName(QStringLiteral("objectTable"));
        table = constructs;
        break;
    }
    case 4: {
        setWindowTitle(QStringLiteral("Device Viewer"));
        auto *links = new LinkTable(this);
        links->setObjectName(QStringLiteral("linkTable"));
        table = links;
        break;
    }
    // Kind 1 lands here as well. The title set before the switch stays and m_table keeps its null
    // initialiser, so callers must expect table() to be null.
    default:
        return;
    }
    table->setEnabled(true);
    m_grid->addWidget(table, 1, 1, 1, 2);
    table->verticalHeader()->hide();
    // QTableWidget has no setItems, so the common pointer is cast back to find the concrete table
    // to call; the link table's version takes no fourth argument.
    if (auto *devices = qobject_cast<DeviceTable *>(table))
        devices->setItems(items, darkTheme, windowConfig, true);
    else if (auto *groups = qobject_cast<GroupTable *>(table))
        groups->setItems(items, darkTheme, windowConfig, true);
    else if (auto *constructs = qobject_cast<ConstructTable *>(table))
        constructs->setItems(items, darkTheme, windowConfig, true);
    else if (auto *links = qobject_cast<LinkTable *>(table))
        links->setItems(items, darkTheme, windowConfig);
    m_table = table;
}
