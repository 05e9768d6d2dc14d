#include "core/ui/tablewidget.h"

#include "core/windowconfig.h"

#include <QHeaderView>
#include <QJsonArray>

namespace {
const QString kTableWidgetColumnWidth = QStringLiteral("column-width");
} // namespace

TableWidget::TableWidget(const QString &tableName, QWidget *parent, WindowConfig *windowConfig)
    : QTableWidget(parent), m_tableName(tableName)
{
    if (windowConfig)
        connectWindowConfig(this, windowConfig);
}

void TableWidget::connectWindowConfig(TableWidget *table, WindowConfig *windowConfig)
{
    connect(windowConfig, &WindowConfig::tablePropertiesUpdate, table, &TableWidget::tablePropertiesUpdate);
    connect(table, &TableWidget::tablePropertyUpdate, windowConfig, &WindowConfig::tablePropertyUpdate);
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, table, &TableWidget::columnsResized);
    table->tablePropertiesUpdate(windowConfig->tableProperties());
}

void TableWidget::storeWidth(int column, int width)
{
    while (m_columnWidths.size() < column)
        m_columnWidths.append(0);
    if (column < m_columnWidths.size())
        m_columnWidths[column] = width;
    else
        m_columnWidths.append(width);
}

void TableWidget::tablePropertiesUpdate(QJsonObject jsonObject)
{
    const QJsonValue entry = jsonObject.value(m_tableName);
    if (!entry.isObject() || !entry.toObject().value(kTableWidgetColumnWidth).isArray())
        return;
    const QJsonArray widths = entry.toObject().value(kTableWidgetColumnWidth).toArray();
    for (int i = 0; i < widths.size(); ++i) {
        // Widths come from a file the user can edit: only sizes a header can take.
        const double value = widths.at(i).toDouble(0);
        storeWidth(i, (value >= 0 && value <= 100000) ? int(value) : 0);
    }
    applyColumnWidths();
}

void TableWidget::applyColumnWidths()
{
    m_resizing = true;
    for (int c = 0; c < columnCount() && c < m_columnWidths.size(); ++c) {
        // 0 is no width (a column never seen wide, or a bad entry): the
        // column keeps its own. A hidden column takes its width for when
        // it is shown.
        if (m_columnWidths.at(c) > 0)
            horizontalHeader()->resizeSection(c, m_columnWidths.at(c));
    }
    m_resizing = false;
}

void TableWidget::columnsResized(int logicalIndex, int oldSize, int newSize)
{
    if (m_resizing)
        return;
    if (newSize <= 0) {
        // A column being hidden, which the user cannot do by dragging: no
        // report. Its width is kept for the reports while it is hidden.
        if (oldSize > 0)
            storeWidth(logicalIndex, oldSize);
        return;
    }
    QJsonArray widths;
    for (int c = 0; c < columnCount(); ++c) {
        int width = c == logicalIndex ? newSize : horizontalHeader()->sectionSize(c);
        // A hidden column measures 0: it is reported at its last width
        // (0 while none is known), never hidden in the other tables.
        if (width <= 0)
            width = c < m_columnWidths.size() ? m_columnWidths.at(c) : 0;
        storeWidth(c, width);
        widths.append(width);
    }
    emit tablePropertyUpdate(m_tableName, QJsonObject{{kTableWidgetColumnWidth, widths}});
}
