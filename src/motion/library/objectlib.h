#pragma once

#include "motion/library/onelib.h"

#include <QList>
#include <QUuid>
#include <QVariant>

class AxisLib;
class LinkLib;

// An object entry (kind 1): the template of a construct. It holds
// - settings 0 and 1, the pre and post move delays (ms);
// - settings 2 to 13, the single-mesh description kept from older entries
//   (2 mesh entry uuid, 3 colour text, 4 use-material flag, 5 to 7 deform,
//   8 to 10 mesh offset, 11 to 13 mesh rotation): written, never read back;
// - seven axis templates, one per axis type in type order (fixed);
// - an ordered list of link templates;
// - the mesh cluster of its 3D appearance (OneLib::meshCluster).
//
// Every edit reaches reportChange(): settings, axis templates, link
// templates, the links added or removed, the mesh objects and the path
// points of the axis templates.
//
// Thread: the library's thread (the GUI thread); no locks.
class ObjectLib final : public OneLib
{
    Q_OBJECT
public:
    static constexpr int SettingCount = 14;
    static constexpr int AxisCount = 7;

    ObjectLib(const QString &uuidText, const QString &name, QObject *parent);
    ~ObjectLib() override;

    // The setting of index 0 to 13 with the type of its field; an invalid
    // QVariant for any other index.
    QVariant getSetting(int index) const;
    // Converts the value to the index's type and stores it when it differs
    // (a double only when its hundredths, truncated, differ), reporting the
    // change. Refused (false, nothing changed) for another index or, for a
    // number, a value that is no finite number (text that is none included).
    bool setSetting(int index, const QVariant &value);

    // The axis template of that type (0 to 6), or null.
    AxisLib *findAxisLib(int axisType) const;
    QList<AxisLib *> axisLibs() const { return m_axisLibs; }
    QList<LinkLib *> linkLibs() const { return m_linkLibs; }

    // A new template with a new uuid and its defaults, added (addLink).
    LinkLib *newLink();
    // Appends the template (made a child of the entry), follows it, emits
    // linkAdded and reports the change; returns it. Null is refused.
    LinkLib *addLink(LinkLib *link);
    // newLink, then LinkLib::copyFrom(source).
    bool copyLink(const LinkLib *source);
    // False (nothing emitted) when the template is not listed; else takes
    // it out, reports the change, emits linkRemoved and deletes it later
    // (through the event loop), so that receivers may still touch it.
    bool removeLink(LinkLib *link);
    LinkLib *findLink(const QUuid &uuid) const;
    int linkIndex(const QUuid &uuid) const;
    bool containsLink(const LinkLib *link) const { return indexOfLink(link) >= 0; }
    int indexOfLink(const LinkLib *link) const;

    // "Copy of " + name, the settings (0, 1, 8 to 13, 5 to 7, 2, 3, 4),
    // copies of the mesh objects and of the link templates (new uuids), the
    // axis templates' values and copies of their points (new uuids).
    void copyFrom(const OneLib *source) override;

    // The common keys, the fourteen setting keys, "axis-lib" (seven objects
    // in type order, each with its points), "links-lib" (with
    // "link_uuid") and "meshobject".
    QJsonObject toJson() const override;

signals:
    void linkAdded(ObjectLib *objectLib, LinkLib *linklib);
    void linkModified(LinkLib *linklib);
    void linkRemoved(ObjectLib *objectLib, QUuid uuid);

public slots:
    // The common part first; when it accepts the object, the entry's link
    // templates, mesh objects and path points are removed (a newer version
    // replaces them), then the delays, the mesh objects ("meshobject", else
    // the single-mesh form when "object" is a string), the axis templates by
    // "type" and one new link template per "links-lib" element are read.
    bool fromJson(const QJsonObject &json) override;
    // linkModified, then reportChange.
    void linkSettingsChanged(LinkLib *linkLib);

private:
    void followPath(AxisLib *axisLib);
    void followMeshObject(class MeshObject *meshObject);
    void clearContents();

    QUuid m_object;
    QString m_colour = QStringLiteral("#000000");
    bool m_useMaterial = false;
    double m_numbers[SettingCount] = {250, 500, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}; // 0, 1, 5 to 13
    QList<AxisLib *> m_axisLibs;                                                     // children
    QList<LinkLib *> m_linkLibs;                                                     // children
};
