/*
 * Takes requests to show a library entry, named by uuid, to the editor window for its kind. A uuid
 * comes from the library window's tables or from an editor; the library is searched kind by kind,
 * and the entry found goes to openEntry, or to the mesh object editor when it lies inside a
 * cluster. Requests for a neighbour run the same way, with findSibling choosing from the list the
 * current entry belongs to. The eight editors are built once and reused for later entries.
 */
#include "libraryeditors.h"

#include "desktop/findsibling.h"
#include "motion/library/configlib.h"
#include "motion/library/imagelib.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "motion/library/meshlib.h"
#include "motion/library/objectlib.h"
#include "motion/library/onelib.h"
#include "motion/library/showlib.h"
#include "motion/library/taglib.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/ui/library/configlibsettings.h"
#include "motion/ui/library/imagelibsettings.h"
#include "motion/ui/library/iolibsettings.h"
#include "motion/ui/library/librarywidget.h"
#include "motion/ui/library/meshlibsettings.h"
#include "motion/ui/library/objectlibsettings.h"
#include "motion/ui/library/showlibsettings.h"
#include "motion/ui/library/taglibsettings.h"
#include "motion/ui/meshobjectsettings.h"

namespace {
// The kinds in the order an uuid is searched when stepping; -1 stands for
// the mesh objects of the object entries.
constexpr int kSiblingOrder[] = {0, 1, 2, 3, 4, -1, 6, 7, 8, 5};
// The order an opened uuid is searched.
constexpr int kOpenOrder[] = {0, 1, -1, 6, 7, 2, 3, 4, 8, 5};
} // namespace

// The editors get no parent, so the destructor has to delete them. Their openSibling signals share
// one slot, which finds the kind from the uuid. A new editor needs its connection here, its delete
// in the destructor and a case in openEntry.
LibraryEditors::LibraryEditors(Library *library, QObject *parent) : QObject(parent), m_library(library)
{
    m_tag = new TagLibSettings(nullptr);
    m_mesh = new MeshLibSettings(nullptr, library);
    m_image = new ImageLibSettings(nullptr);
    m_show = new ShowLibSettings(nullptr);
    m_io = new IOLibSettings(nullptr);
    m_config = new ConfigLibSettings(nullptr, library);
    m_object = new ObjectLibSettings(nullptr, library);
    connect(m_tag, &TagLibSettings::openSibling, this, &LibraryEditors::receivedOpenSibling);
    connect(m_mesh, &MeshLibSettings::openSibling, this, &LibraryEditors::receivedOpenSibling);
    connect(m_image, &ImageLibSettings::openSibling, this, &LibraryEditors::receivedOpenSibling);
    connect(m_show, &ShowLibSettings::openSibling, this, &LibraryEditors::receivedOpenSibling);
    connect(m_io, &IOLibSettings::openSibling, this, &LibraryEditors::receivedOpenSibling);
    connect(m_config, &ConfigLibSettings::openSibling, this, &LibraryEditors::receivedOpenSibling);
    connect(m_object, &ObjectLibSettings::openSibling, this, &LibraryEditors::receivedOpenSibling);
    // The object editor can also ask for an entry by uuid; this takes the same path as a request
    // from the window's tables.
    connect(m_object, &ObjectLibSettings::openUuid, this, &LibraryEditors::receivedOpenUuid);
    m_meshObject = new MeshObjectSettings(library, nullptr);
    connect(m_meshObject, &MeshObjectSettings::openSibling, this, &LibraryEditors::receivedOpenSibling);
}

LibraryEditors::~LibraryEditors()
{
    // Before the library they point into.
    delete m_meshObject;
    delete m_object;
    delete m_config;
    delete m_io;
    delete m_show;
    delete m_image;
    delete m_mesh;
    delete m_tag;
}

void LibraryEditors::attach(LibraryWidget *window)
{
    // Qt drops this connection when either side is destroyed, so there is no detach.
    connect(window, &LibraryWidget::openUuid, this, &LibraryEditors::receivedOpenUuid);
}

// Asks the cluster of one object entry after another and stops at the first that knows the uuid.
// siblings may be null; it is filled only on a hit, with the objects of that one cluster, and left
// untouched otherwise.
MeshObject *LibraryEditors::findMeshObject(const QUuid &uuid, QList<MeshObject *> *siblings) const
{
    for (OneLib *entry : m_library->libsOfType(OneLib::ObjectLib)) {
        // An object entry may have no cluster; it is passed over.
        MeshCluster *cluster = static_cast<ObjectLib *>(entry)->meshCluster();
        if (!cluster)
            continue;
        if (MeshObject *found = cluster->meshObject(uuid)) {
            if (siblings)
                *siblings = cluster->meshObjects();
            return found;
        }
    }
    return nullptr;
}

// The casts are unchecked: kind must be the one under which the library returned entry. A kind
// without a case is ignored.
void LibraryEditors::openEntry(int kind, OneLib *entry)
{
    switch (kind) {
    case OneLib::ConfigLib:
        m_config->setLib(static_cast<ConfigLib *>(entry));
        break;
    case OneLib::ObjectLib:
        m_object->setLib(static_cast<ObjectLib *>(entry));
        break;
    case OneLib::MachineLib:
    case OneLib::ControllerLib:
    case OneLib::SafetyLib:
        m_tag->setLib(static_cast<TagLib *>(entry));
        break;
    case OneLib::IOLib:
        m_io->setLib(static_cast<class IOLib *>(entry));
        break;
    case OneLib::MeshLib:
        m_mesh->setLib(static_cast<class MeshLib *>(entry));
        break;
    case OneLib::ImageLib:
        m_image->setLib(static_cast<class ImageLib *>(entry));
        break;
    case OneLib::ShowLib:
        m_show->setLib(static_cast<class ShowLib *>(entry));
        break;
    default:
        break;
    }
}

// The signal goes out first, even for a uuid that no kind knows. The search does not stop at a
// hit, so a uuid found under two kinds opens both.
void LibraryEditors::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
    for (int kind : kOpenOrder) {
        if (kind < 0) {
            if (MeshObject *object = findMeshObject(uuid, nullptr))
                m_meshObject->setMeshObject(object);
            continue;
        }
        if (OneLib *entry = m_library->findOneLib(kind, uuid))
            openEntry(kind, entry);
    }
}

// With a uuid found under kind 1 and offset 1, kind 0 yields nothing, then the list of kind 1 is
// stepped by 1 and the result opened as kind 1. When findSibling returns null, the editor is left
// as it is.
void LibraryEditors::receivedOpenSibling(QUuid uuid, int siblingOffset)
{
    for (int kind : kSiblingOrder) {
        if (kind < 0) {
            QList<MeshObject *> siblings;
            if (MeshObject *object = findMeshObject(uuid, &siblings)) {
                if (MeshObject *next = findSibling(object, siblings, siblingOffset))
                    m_meshObject->setMeshObject(next);
            }
            continue;
        }
        if (OneLib *entry = m_library->findOneLib(kind, uuid)) {
            if (OneLib *next = findSibling(entry, m_library->libsOfType(kind), siblingOffset))
                openEntry(kind, next);
        }
    }
}

// Only looks up the neighbour and opens nothing; a null object or list gives null.
QObject *LibraryEditors::getSibling(QObject *object, QList<QObject *> *objectList, int siblingOffset)
{
    if (!object || !objectList)
        return nullptr;
    return findSibling(object, *objectList, siblingOffset);
}
