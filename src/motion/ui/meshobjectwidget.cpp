/*
 * Joins a mesh object table to its buttons, a library and the exchange file dialogs. The add, copy
 * and delete slots hand their request to the table, which talks to the cluster, while import goes
 * to the cluster directly. A double click on a row header runs the other way: the table emits
 * openUuid, receivedOpenUuid takes it, and it leaves as this widget's own openUuid.
 */
#include "meshobjectwidget.h"

#include "meshexchangedialogs.h"
#include "meshobjecttable.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "ui_meshobjectwidget.h"

#include <QHeaderView>
#include <QJsonObject>

#include <memory>

MeshObjectWidget::MeshObjectWidget(QWidget *parent) : QWidget(parent), ui(new Ui::MeshObjectWidget)
{
    ui->setupUi(this);
    MeshObjectTable *table = ui->meshObjectTableWidget;
    // setupUi links the on_..._clicked slots by name; the headers are created inside the table, so
    // their signals are linked by hand.
    connect(table->verticalHeader(), &QHeaderView::sectionDoubleClicked, table,
            &MeshObjectTable::verticalMeshObjectHeaderDoubleClicked);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, table,
            &MeshObjectTable::horitzontalMeshObjectHeaderClicked);
    connect(table, &MeshObjectTable::openUuid, this, &MeshObjectWidget::receivedOpenUuid);
}

MeshObjectWidget::~MeshObjectWidget()
{
    delete ui;
}

void MeshObjectWidget::setMeshCluster(MeshCluster *cluster, Library *library)
{
    m_cluster = cluster;
    m_library = library;
    ui->meshObjectTableWidget->setMeshCluster(cluster, true);
}

MeshObjectTable *MeshObjectWidget::table() const
{
    return ui->meshObjectTableWidget;
}

void MeshObjectWidget::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    for (QWidget *button :
         {static_cast<QWidget *>(ui->importButton), static_cast<QWidget *>(ui->addNewMeshButton),
          static_cast<QWidget *>(ui->copySelectedMeshButton),
          static_cast<QWidget *>(ui->deleteSelectedButton)})
        button->setEnabled(!readOnly);
    ui->meshObjectTableWidget->setReadOnly(readOnly);
}

void MeshObjectWidget::on_addNewMeshButton_clicked()
{
    // The slot is public and can be called without the button, so disabling the button is not
    // enough.
    if (!m_readOnly)
        ui->meshObjectTableWidget->addMeshObject();
}

void MeshObjectWidget::on_copySelectedMeshButton_clicked()
{
    if (!m_readOnly)
        ui->meshObjectTableWidget->copySelected();
}

void MeshObjectWidget::on_deleteSelectedButton_clicked()
{
    if (!m_readOnly)
        ui->meshObjectTableWidget->deleteSelected();
}

void MeshObjectWidget::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

void MeshObjectWidget::on_exportSelectedButton_clicked()
{
    MeshExchangeDialogs::writeExchangeFile(
        this, m_library, ui->meshObjectTableWidget->selectedMeshObjects(),
        MeshExchangeDialogs::documentsPath(QStringLiteral("New Object.kxobj")));
}

void MeshObjectWidget::on_importButton_clicked()
{
    if (m_readOnly || !m_cluster)
        return;
    bool found = false;
    const QJsonArray objects = MeshExchangeDialogs::readExchangeFile(
        this, m_library, MeshExchangeDialogs::objectFileFilter(), &found);
    for (const QJsonValue &element : objects) {
        // An element that is not a JSON object is passed over and the rest of the file is still
        // imported.
        if (!element.isObject())
            continue;
        // The object only carries its JSON (with a fresh uuid) to the cluster.
        std::unique_ptr<MeshObject> carrier(MeshObject::createFromJson(element.toObject(), true, nullptr));
        // The carrier is destroyed at the end of this pass, so the pointer is good only during the
        // call. A null carrier means createFromJson gave no object, and that element is skipped.
        if (carrier)
            m_cluster->addMeshObject(carrier.get(), true);
    }
}

void MeshObjectWidget::on_exportAllButton_clicked()
{
    // With no cluster bound, the writer gets an empty list.
    MeshExchangeDialogs::writeExchangeFile(
        this, m_library, m_cluster ? m_cluster->meshObjects() : QList<MeshObject *>(),
        MeshExchangeDialogs::documentsPath(QStringLiteral("New Object.kxobj")));
}
