#pragma once

#include <QList>
#include <QObject>
#include <QUuid>

class ConfigLibSettings;
class ImageLibSettings;
class IOLibSettings;
class Library;
class LibraryWidget;
class MeshLibSettings;
class MeshObject;
class MeshObjectSettings;
class ObjectLibSettings;
class OneLib;
class ShowLibSettings;
class TagLibSettings;

// The library program's entry editors: one separate window per editor kind
// (no parent), opened when an entry is opened in a table of the library
// window or when an editor asks for the previous or next entry of its kind.
// The three tag kinds share one editor but step within their own kind's
// list; mesh objects step within their object entry's cluster.
//
// The editors point into the library: this object must be destroyed before
// the library (it deletes the editors in its destructor).
//
// Thread: GUI thread only.
class LibraryEditors : public QObject
{
    Q_OBJECT
public:
    explicit LibraryEditors(Library *library, QObject *parent = nullptr);
    ~LibraryEditors() override;

    // Connects the window's openUuid (from its tables) to receivedOpenUuid.
    void attach(LibraryWidget *window);

    TagLibSettings *tagEditor() const { return m_tag; }
    MeshLibSettings *meshEditor() const { return m_mesh; }
    ImageLibSettings *imageEditor() const { return m_image; }
    ShowLibSettings *showEditor() const { return m_show; }
    IOLibSettings *ioEditor() const { return m_io; }
    ConfigLibSettings *configEditor() const { return m_config; }
    ObjectLibSettings *objectEditor() const { return m_object; }
    MeshObjectSettings *meshObjectEditor() const { return m_meshObject; }

signals:
    void openUuid(QUuid uuid);

public slots:
    void receivedOpenUuid(QUuid uuid);
    void receivedOpenSibling(QUuid uuid, int siblingOffset);
    QObject *getSibling(QObject *object, QList<QObject *> *objectList, int siblingOffset);

private:
    void openEntry(int kind, OneLib *entry);
    MeshObject *findMeshObject(const QUuid &uuid, QList<MeshObject *> *siblings) const;

    Library *m_library;
    TagLibSettings *m_tag = nullptr;
    MeshLibSettings *m_mesh = nullptr;
    ImageLibSettings *m_image = nullptr;
    ShowLibSettings *m_show = nullptr;
    IOLibSettings *m_io = nullptr;
    ConfigLibSettings *m_config = nullptr;
    ObjectLibSettings *m_object = nullptr;
    MeshObjectSettings *m_meshObject = nullptr;
};
