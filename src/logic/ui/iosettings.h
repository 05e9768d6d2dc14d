#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class IO;
class Library;
class OneLib;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;
namespace Ui {
class IOSettings;
}

// The editor of one IO device of the front-end mirror: name, address,
// port, protocol, the library entry it was set up from, the six tracking
// expressions and the datablock and cell tables of the protocol's group
// (Modbus registers, MQTT topics or data tracking; one group visible).
//
// It never changes the mirror by itself: every edit asks the device
// (remote), which changes the mirror at once and sends its whole settings
// 250 ms after the last edit; datablocks and cells come and go with the
// back end's answers. The window redraws from the device's signals only.
// A field being typed in (focused, with unapplied edits) keeps its text
// through a refresh.
//
// Applying a library entry of another protocol sends the protocol first
// and the entry's host and port only once the back end's answer to the
// protocol has reached the mirror (the back end puts a protocol's default
// host and port when the protocol changes); the entry's datablocks follow
// with them.
//
// Thread: the GUI thread.
class IOSettings final : public QWidget
{
    Q_OBJECT
public:
    // How long an applied library entry waits for the back end's answer to
    // its protocol before the host and port are sent anyway.
    static constexpr int ProtocolEchoWait = 2000; // ms

    explicit IOSettings(Library *library, QWidget *parent = nullptr);
    ~IOSettings() override;

    // Binds the editor to a device (again on Previous and Next); drops the
    // previous device's connections. The title names the device as bound.
    void setIO(IO *io);
    IO *io() const;
    // Shows or hides the library group (a build without a library has
    // none to choose from). Shown by default.
    void setLibrarySelectionShown(bool shown);
    // The datablock whose cells the cell and variable tables show.
    QUuid selectedDatablock() const { return m_selectedDatablock; }

signals:
    void openSibling(QUuid myUuid, int siblingOffset);

public slots:
    void rebuildDatablockWidget();
    void rebuildCellWidget();
    void setDatablockInformation();
    void setCellInformation();
    void setCellValue();
    void rebuildVariableWidget();
    void rebuildTopicWidget();
    void setVariableValue();
    void setVariableInformation();
    void setTopicInformation();
    void rebuildDataTrackingWidget();
    void setDataTrackingValues();
    void setDataTrackingInformation();

private slots:
    void refreshValues();
    void on_deviceName_editingFinished();
    void on_deviceIP_editingFinished();
    void on_devicePort_editingFinished();
    void on_pushButtonPrevious_clicked();
    void on_pushButtonNext_clicked();
    void on_addDatablockButton_clicked();
    void on_removeDatablockButton_clicked();
    void on_addCellButton_clicked();
    void on_removeCellButton_clicked();
    void on_protocolComboBox_activated(int index);
    void on_librarySelect_currentIndexChanged(int index);
    void on_libraryReload_clicked();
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
    void reloadLibrary();
    void on_xMathExpressionLineEdit_editingFinished();
    void on_yMathExpressionLineEdit_editingFinished();
    void on_zMathExpressionLineEdit_editingFinished();
    void on_pMathExpressionLineEdit_editingFinished();
    void on_tMathExpressionLineEdit_editingFinished();
    void on_rMathExpressionLineEdit_editingFinished();

private:
    // Writes the texts of every row of a cell table (table column i shows
    // the IO cell column cellColumns[i]) and selects each cell's format
    // combo, under the updating flag.
    void writeCellRows(QTableWidget *table, const QList<int> &cellColumns,
                       const QHash<QUuid, QComboBox *> &formatCombos);
    // --- form and fields (iosettings.cpp) ---
    QLineEdit *fieldOfColumn(int column) const;
    // Sends a field's text; true when the device took a new value.
    bool applyField(int column);
    void applyLibraryEntry();
    void sendLibrarySettings(IO *io, OneLib *entry);
    void step(int offset);
    void refreshTableInformation();

    // --- tables (iosettings_tables.cpp) ---
    void setUpTables();
    void onDatablockItemChanged(QTableWidgetItem *item);
    void onCellItemChanged(QTableWidgetItem *item);
    void onTopicItemChanged(QTableWidgetItem *item);
    void onVariableItemChanged(QTableWidgetItem *item);
    void onTrackingItemChanged(QTableWidgetItem *item);
    void onDatablockItemClicked(QTableWidgetItem *item);
    void onTopicItemClicked(QTableWidgetItem *item);
    void removeCellsOf(QTableWidget *table);
    void removeDatablocksOf(QTableWidget *table);
    QUuid trackingDatablock() const;

    Ui::IOSettings *m_ui;
    QPointer<IO> m_io; // null once the device is gone
    Library *m_library = nullptr;
    bool m_updating = false;
    QUuid m_selectedDatablock;
    QList<QMetaObject::Connection> m_ioConnections;
    // In-cell widgets by datablock uuid (type, datablock write, topic
    // write) and by cell uuid (cell and variable formats).
    QHash<QUuid, QComboBox *> m_typeCombos;
    QHash<QUuid, QCheckBox *> m_writeChecks;
    QHash<QUuid, QCheckBox *> m_topicChecks;
    QHash<QUuid, QComboBox *> m_cellFormatCombos;
    QHash<QUuid, QComboBox *> m_variableFormatCombos;
    QObject *m_pendingEntry = nullptr; // a library entry waiting for the protocol's echo
};
