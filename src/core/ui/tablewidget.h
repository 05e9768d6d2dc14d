#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTableWidget>

class WindowConfig;

// The base of the status and cue target tables: a named table whose column
// widths follow the user (reported to the window configuration on every
// user resize, applied again from it after a login or a show's open).
// Tables of one name share their widths; a width of 0 stands for none
// known, so a column one table hides never vanishes from another.
//
// Thread: GUI thread only.
class TableWidget : public QTableWidget
{
    Q_OBJECT
public:
    explicit TableWidget(const QString &tableName, QWidget *parent = nullptr,
                         WindowConfig *windowConfig = nullptr);

    // Connects the table and the configuration both ways and applies the
    // configuration's current widths.
    static void connectWindowConfig(TableWidget *table, WindowConfig *windowConfig);

    QString tableName() const { return m_tableName; }
    // Known widths (px), index = column; may be shorter or longer than the
    // number of columns.
    QList<int> columnWidths() const { return m_columnWidths; }
    bool resizing() const { return m_resizing; }
    void applyColumnWidths();

signals:
    void tablePropertyUpdate(QString tableName, QJsonObject jsonObject);

public slots:
    void tablePropertiesUpdate(QJsonObject jsonObject);
    void columnsResized(int logicalIndex, int oldSize, int newSize);

private:
    void storeWidth(int column, int width);

    const QString m_tableName;
    QList<int> m_columnWidths;
    bool m_resizing = false;
};
