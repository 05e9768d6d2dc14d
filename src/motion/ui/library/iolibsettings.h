#pragma once

#include "libeditorframe.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QUuid>

class IOLib;
class QCheckBox;
class QComboBox;
class QTableWidget;
class QTableWidgetItem;
namespace Ui {
class IOLibSettings;
}

// The editor of one IO device entry (window kind "WidgetIOLibSettings"):
// the frame's name and index, the default host, port and protocol, and the
// entry's datablocks and cells in the group the protocol calls for:
// "Modbus Registers" (datablock and cell tables), "MQTT Topics" (topic and
// variable tables) or "Data Tracking" (the cells of the first datablock).
//
// Every edit goes into the entry at once; the entry's list signals rebuild
// the tables and its change report refreshes the fields. Rows carry their
// datablock and cell uuids as IoTableBuilder lays them out.
//
// The selected datablock (whose cells the cell and variable tables list and
// to which the add-cell buttons add) is the one last clicked in the
// datablock or topic table; it stays while the entry holds it, else it
// becomes the first datablock (or none). The data tracking table lists the
// first datablock's cells without changing the selection.
//
// A host or port the entry refuses, and a non-number as address or
// register, show the stored value again at once.
//
// Thread: GUI thread only.
class IOLibSettings final : public LibEditorFrame
{
    Q_OBJECT
public:
    explicit IOLibSettings(QWidget *parent = nullptr);
    ~IOLibSettings() override;

    // Binds the entry, follows its list signals and builds all tables.
    void setLib(IOLib *entry);
    QUuid selectedDatablock() const { return m_selected; }

public slots:
    void rebuildDatablockWidget();
    void rebuildCellWidget();
    void setDatablockInformation();
    void setCellInformation();
    void rebuildVariableWidget();
    void rebuildTopicWidget();
    void setVariableInformation();
    void setTopicInformation();
    void rebuildDataTrackingWidget();
    void setDataTrackingInformation();

private slots:
    void on_deviceIP_editingFinished();
    void on_devicePort_editingFinished();
    void on_addDatablockButton_clicked();
    void on_removeDatablockButton_clicked();
    void on_addCellButton_clicked();
    void on_removeCellButton_clicked();
    void on_protocolComboBox_activated(const QString &text);
    void on_addTopicFilterButton_clicked();
    void on_removeTopicFilterButton_clicked();
    void on_addVariableButton_clicked();
    void on_removeVariableButton_clicked();
    void addDatablock();
    void removeDatablock();
    void addCell();
    void removeCell();
    void on_addDataTrackingButton_clicked();
    void on_removeDataTrckingButton_clicked();

protected:
    void refreshOwnFields(bool locked) override;

private:
    IOLib *io() const;
    // The selection made valid for the current entry (see above).
    QUuid currentSelection();
    void removeDatablocksOf(QTableWidget *table);
    void removeCellsOf(QTableWidget *table);
    // Rows of cells of one datablock (cell, variable, data tracking).
    void buildCellRows(QTableWidget *table, const QUuid &datablock, bool withFilter, bool withFormat,
                       QHash<QUuid, QComboBox *> *formats);
    QComboBox *formatCombo(const QUuid &datablock, const QUuid &cell);
    void datablockItemChanged(QTableWidgetItem *item);
    void cellItemChanged(QTableWidgetItem *item);
    void topicItemChanged(QTableWidgetItem *item);
    void variableItemChanged(QTableWidgetItem *item);
    void dataTrackingItemChanged(QTableWidgetItem *item);
    void fillCells(QTableWidget *table, const QHash<QUuid, QComboBox *> &formats, bool withFilter);

    // While the editor's own removals run, the entry's signals only mark
    // tables for one rebuild each at the end (a datablock's removal
    // signals each of its cells first).
    enum Table {
        DatablockTable = 1,
        TopicTable = 2,
        DataTrackingTable = 4,
        CellTable = 8,
        VariableTable = 16
    };
    bool deferred(Table table);
    void beginDeferring();
    void endDeferring();

    Ui::IOLibSettings *ui;
    bool m_deferring = false;
    int m_dirtyTables = 0;
    QUuid m_selected;
    bool m_busy = false;
    QHash<QUuid, QComboBox *> m_typeCombos;      // datablock table, by datablock
    QHash<QUuid, QCheckBox *> m_datablockWrites; // datablock table, by datablock
    QHash<QUuid, QCheckBox *> m_topicWrites;     // topic table, by datablock
    QHash<QUuid, QComboBox *> m_cellFormats;     // cell table, by cell
    QHash<QUuid, QComboBox *> m_variableFormats; // variable table, by cell
    QList<QMetaObject::Connection> m_listConnections;
};
