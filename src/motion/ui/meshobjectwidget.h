#pragma once

#include <QUuid>
#include <QWidget>

class Library;
class MeshCluster;
class MeshObjectTable;
namespace Ui {
class MeshObjectWidget;
}

// The list editor of one mesh cluster, embedded by the construct and
// scenic object editors: the cluster's table and the buttons to add, copy,
// delete, import and export mesh objects. Every change is a request to the
// cluster with remote set, so on a front end it leaves as a client command
// and the rows follow the back end's echo.
//
// Import reads an exchange file, merges its mesh and image entries into the
// library and sends one "meshobject-new" per object with a string name;
// each object gets a fresh uuid since files carry none.
//
// Thread: GUI thread only.
class MeshObjectWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MeshObjectWidget(QWidget *parent = nullptr);
    ~MeshObjectWidget() override;

    // Binds the cluster (null: no rows) and the library of imports and
    // exports (not owned).
    void setMeshCluster(MeshCluster *cluster, Library *library);
    MeshCluster *meshCluster() const { return m_cluster; }
    MeshObjectTable *table() const;
    // Read-only: a station that may not send mesh commands gets no buttons
    // that would send one and no dragging; export stays.
    void setReadOnly(bool readOnly);

signals:
    void openUuid(QUuid uuid);

public slots:
    void on_addNewMeshButton_clicked();
    void on_copySelectedMeshButton_clicked();
    void on_deleteSelectedButton_clicked();
    void receivedOpenUuid(QUuid uuid);
    void on_exportSelectedButton_clicked();
    void on_importButton_clicked();
    void on_exportAllButton_clicked();

private:
    Ui::MeshObjectWidget *ui = nullptr;
    MeshCluster *m_cluster = nullptr; // not owned
    Library *m_library = nullptr;     // not owned
    bool m_readOnly = false;
};
