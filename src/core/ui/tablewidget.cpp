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
    for (int c = 0; c < columnCount() && c < m_columnWidths.size(); ++c)
        horizontalHeader()->resizeSection(c, m_columnWidths.at(c));
    m_resizing = false;
}

void TableWidget::columnsResized(int logicalIndex, int, int newSize)
{
    if (m_resizing)
        return;
    QJsonArray widths;
    for (int c = 0; c < columnCount(); ++c) {
        const int width = c == logicalIndex ? newSize : horizontalHeader()->sectionSize(c);
        storeWidth(c, width);
        widths.append(width);
    }
    emit tablePropertyUpdate(m_tableName, QJsonObject{{kTableWidgetColumnWidth, widths}});
}
