// The construct editor's object library combos and the application of an
// object library entry to the construct.
#include "constructsettings.h"

#include "core/utils.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/curve.h"
#include "motion/interpoint.h"
#include "motion/items.h"
#include "motion/library/axislib.h"
#include "motion/library/curvelib.h"
#include "motion/library/library.h"
#include "motion/library/linklib.h"
#include "motion/library/objectlib.h"
#include "motion/link.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "ui_constructsettings.h"

#include <QComboBox>

#include <algorithm>
#include <memory>

void ConstructSettings::reloadLibrary()
{
    m_updatingLibrary = true;
    const QList<QPair<QString, QString>> entries =
        OneLib::nameUuidList(m_library ? m_library->libsOfType(OneLib::ObjectLib) : QList<OneLib *>());
    for (QComboBox *combo : {ui->librarySelect, ui->libraryFirstTimeSelect})
        combo->clear();
    for (QComboBox *combo : {ui->librarySelect, ui->libraryFirstTimeSelect}) {
        for (const auto &entry : entries)
            combo->addItem(entry.first, entry.second);
    }
    m_updatingLibrary = false;
    if (m_construct)
        refreshValues();
}

// Under updatingLibrary: both combos show the entry of setting 11, else
// "Not Set - No match".
void ConstructSettings::selectLibraryEntry()
{
    const QString applied = m_construct->getSetting(Construct::Type).toString();
    for (QComboBox *combo : {ui->librarySelect, ui->libraryFirstTimeSelect}) {
        const int found = combo->findData(applied, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        combo->setCurrentIndex(found >= 0 ? found : 0);
    }
}

ObjectLib *ConstructSettings::entryOfCombo(int comboIndex) const
{
    const QComboBox *combo = comboIndex == 0 ? ui->librarySelect : ui->libraryFirstTimeSelect;
    if (!m_library)
        return nullptr;
    const QUuid uuid = Utils::textToUuid(combo->currentData().toString());
    return qobject_cast<ObjectLib *>(m_library->findOneLib(OneLib::ObjectLib, uuid));
}

void ConstructSettings::on_libraryReload_clicked()
{
    applyObjectLib(entryOfCombo(0));
}

void ConstructSettings::on_librarySelect_currentIndexChanged(int)
{
    if (!m_updatingLibrary)
        applyObjectLib(entryOfCombo(0));
}

void ConstructSettings::on_libraryFirstTimeSelect_currentIndexChanged(int)
{
    if (!m_updatingLibrary)
        applyObjectLib(entryOfCombo(1));
}

// Settings go to the mirror at once and leave 250 ms after the last change;
// the mesh, path and link commands leave now, in this order, and the mirror
// follows the back end's answers.
void ConstructSettings::applyObjectLib(ObjectLib *objectLib)
{
    if (!objectLib || !m_construct)
        return;
    Construct *construct = m_construct.data();
    construct->setSetting(Construct::Type, Utils::uuidToText(objectLib->uuid()), true);
    construct->setSetting(Construct::Premove, objectLib->getSetting(0), true);
    construct->setSetting(Construct::Postmove, objectLib->getSetting(1), true);

    MeshCluster *cluster = construct->meshCluster();
    const QList<MeshObject *> meshObjects = cluster->meshObjects();
    for (MeshObject *meshObject : meshObjects)
        cluster->removeMeshObject(meshObject, true);
    cluster->copyFrom(objectLib->meshCluster(), true);

    applyAxisTemplates(objectLib);
    applyLinkTemplates(objectLib);
}

// Settings 0 to 14 of each axis with a template (15, the Art-Net slot, and
// the direct drive stay); the path is replaced by the template's points
// under their own uuids.
void ConstructSettings::applyAxisTemplates(ObjectLib *objectLib)
{
    for (Axis *axis : m_construct->axes()) {
        const AxisLib *axisLib = objectLib->findAxisLib(axis->type());
        if (!axisLib)
            continue;
        for (int k = 0; k < AxisLib::SettingCount; ++k)
            axis->setSetting(k, axisLib->getSetting(k), true);
        Curve *curve = axis->curve();
        if (!curve)
            continue;
        const QList<InterPoint *> points = curve->points();
        for (InterPoint *point : points)
            curve->removePoint(point, true);
        for (const InterPoint *point : axisLib->curveLib()->points())
            emit curve->clientRemoteCommand(QStringLiteral("interpoint-new"), point->toJson());
    }
}

// Links by position: type and the seven values always sent; surplus links
// removed; extra templates added without uuid or device.
void ConstructSettings::applyLinkTemplates(ObjectLib *objectLib)
{
    Construct *construct = m_construct.data();
    const QList<Link *> links = construct->links();
    const QList<LinkLib *> templates = objectLib->linkLibs();
    const int count = std::max(links.size(), templates.size());
    for (int i = 0; i < count; ++i) {
        Link *link = links.value(i);
        const LinkLib *linkLib = templates.value(i);
        if (link && linkLib) {
            construct->setLinkType(link, Link::typeFromText(LinkLib::linkTypeKey(linkLib->linkType())), true);
            for (int j = 0; j < LinkLib::SettingCount; ++j)
                construct->setLinkParameter(link, j, linkLib->getSetting(j), true);
        } else if (link) {
            construct->removeLink(link, true);
        } else {
            std::unique_ptr<Link> carrier(Link::fromJson(LinkLib::toJson(linkLib, true),
                                                         m_items ? m_items->devices() : construct->devices(),
                                                         true, nullptr, construct->uuid()));
            if (carrier)
                construct->addLink(carrier.get(), true);
        }
    }
}
