/*
 * Holds the library's entries in one list per type and creates, copies, moves, removes and merges
 * them. Changes take one of two delayed paths: adding, moving or removing an entry raises the
 * local version and then emits libChanged, while a change of an entry's settings emits libChanged
 * alone. Each path has its own 500 ms single-shot timer, so a burst of changes ends in one signal.
 * Construction ends with startUp, which chooses between the defaults with a download and a check
 * of the online version.
 */
#include "motion/library/library.h"

#include "core/utils.h"
#include "motion/library/configlib.h"
#include "motion/library/downloadmanager.h"
#include "motion/library/iolib.h"
#include "motion/library/objectlib.h"
#include "motion/library/showlib.h"
#include "motion/library/taglib.h"
#include "platform/logcategories.h"
// Mesh and image entries.
#include "motion/library/imagelib.h"
#include "motion/library/meshlib.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {
const char *const kLibraryPrefix = "Library:";
} // namespace

Library::Library(QObject *parent) : Library(Variant::Desktop, parent) {}

Library::Library(Variant variant, QObject *parent) : QObject(parent), m_variant(variant)
{
    // Signal arguments that queued connections and signal spies carry.
    qRegisterMetaType<OneLib::LibType>("OneLib::LibType");
    qRegisterMetaType<OneLib *>("OneLib*");
    m_versionTimer.setSingleShot(true);
    m_versionTimer.setInterval(500);
    connect(&m_versionTimer, &QTimer::timeout, this, &Library::incrementVersionFiltered);
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(500);
    connect(&m_changeTimer, &QTimer::timeout, this, &Library::reportChangesFiltered);

    // Must exist before startUp runs, because createOneLib hands this pointer to each entry it
    // makes.
    m_downloadManager = new DownloadManager(this);
    connect(m_downloadManager, &DownloadManager::log, this, &Library::downloadManagerLog);
    connect(m_downloadManager, &DownloadManager::fileDownloaded, this, &Library::fileDownloaded);
    connect(m_downloadManager, &DownloadManager::emptyQue, this, &Library::downloadQueCompleted);
    // Runs inside the constructor, when no outside receiver can be connected yet. Users of the
    // library have to read the lists for entries added during this call.
    startUp();
}

Library::~Library() = default;

void Library::startUp()
{
    loadLocal();
    bool empty = true;
    // One entry in any list is enough to count as filled. Only when all lists are empty are the
    // defaults loaded and the download started.
    for (const QList<OneLib *> &list : m_libs)
        empty = empty && list.isEmpty();
    if (empty) {
        loadDefault();
        downloadOnlineLibrary();
    } else {
        checkOnlineVersion();
    }
    const QString personalities = dataLocation() + QStringLiteral("/personalities");
    if (QFileInfo::exists(personalities) && !QDir(personalities).removeRecursively())
        qCWarning(lcLibrary) << kLibraryPrefix << "cannot remove" << personalities;
}

QList<OneLib *> Library::libsOfType(int type) const
{
    // The type is tested before it is used as an index; an unknown one gives an empty list.
    return OneLib::isLibType(type) ? m_libs[type] : QList<OneLib *>();
}

OneLib *Library::findOneLib(int type, const QUuid &uuid) const
{
    // A null uuid is answered at once, so an entry whose own uuid is null can never be found by
    // it.
    if (!OneLib::isLibType(type) || uuid.isNull())
        return nullptr;
    for (OneLib *entry : m_libs[type]) {
        if (entry->uuid() == uuid)
            return entry;
    }
    return nullptr;
}

OneLib *Library::createOneLib(int type, const QString &uuidText)
{
    if (!OneLib::isLibType(type))
        return nullptr;
    const auto kind = OneLib::LibType(type);
    // Numbered by the present size of the list: with two entries of the type, the new one ends in
    // 3. The number only serves the label, since entries are told apart by uuid.
    const QString name =
        OneLib::libTypeLabel(type) + QLatin1Char(' ') + QString::number(m_libs[type].size() + 1);
    OneLib *entry = nullptr;
    switch (kind) {
    case OneLib::ConfigLib:
        entry = new ConfigLib(uuidText, name, this);
        break;
    case OneLib::ObjectLib:
        entry = new ObjectLib(uuidText, name, this);
        break;
    case OneLib::MachineLib:
    case OneLib::ControllerLib:
    case OneLib::SafetyLib:
        entry = new TagLib(kind, uuidText, name, this);
        break;
    case OneLib::IOLib:
        entry = new IOLib(uuidText, name, this);
        break;
    case OneLib::ShowLib:
        entry = new ShowLib(uuidText, name, this);
        break;
    // Mesh and image entries.
    case OneLib::MeshLib:
        entry = new MeshLib(uuidText, name, this);
        break;
    case OneLib::ImageLib:
        entry = new ImageLib(uuidText, name, this);
        break;
    }
    entry->setDownloadManager(m_downloadManager);
    // Appended before the signal, so a receiver of oneLibAdded already finds the entry in its
    // list.
    m_libs[type].append(entry);
    emit oneLibAdded(kind, entry);
    incrementVersion();
    // The two signals lead to different timers: changed settings are only announced, while the
    // entry's incrementVersion also raises the library's version.
    connect(entry, &OneLib::settingsChanged, this, &Library::subLibchanged);
    connect(entry, &OneLib::incrementVersion, this, &Library::incrementVersion);
    return entry;
}

OneLib *Library::copyOneLib(int type, OneLib *source)
{
    if (!OneLib::isLibType(type) || !source || source->libType() != type)
        return nullptr;
    // The type was tested above, and an unknown type is the one case in which createOneLib gives
    // null, so the result is used without another test.
    OneLib *entry = createOneLib(type);
    entry->copyFrom(source);
    return entry;
}

bool Library::removeOneLib(int type, OneLib *entry)
{
    if (!OneLib::isLibType(type) || !entry || !m_libs[type].contains(entry))
        return false;
    // Sent while the entry is still in its list, so a receiver can look it up by uuid one last
    // time.
    emit oneLibRemoved(OneLib::LibType(type), entry->uuid());
    m_libs[type].removeAll(entry);
    // The entry lives on until its deferred deletion; cut off here, its late signals can no longer
    // start the library's timers.
    disconnect(entry, nullptr, this, nullptr);
    // Deferred, because the call may come from a slot that one of the entry's own signals started.
    entry->deleteLater();
    incrementVersion();
    return true;
}

void Library::clearOfType(int type)
{
    if (!OneLib::isLibType(type))
        return;
    // Each pass shortens the list by its last entry, and each removal is signalled like a single
    // one.
    while (!m_libs[type].isEmpty())
        removeOneLib(type, m_libs[type].last());
}

void Library::clearAll()
{
    m_localVersion = 0;
    for (int type = 0; type < OneLib::LibTypeCount; ++type)
        clearOfType(type);
}

void Library::moveOneLib(int type, OneLib *entry, int from, int to)
{
    if (!OneLib::isLibType(type))
        return;
    QList<OneLib *> &list = m_libs[type];
    const int position = list.indexOf(entry);
    // A negative start means wherever the entry is now. A given start must match the real
    // position, so a caller with an outdated index moves nothing. An entry that is not in the list
    // has position -1 and is refused as well.
    if (from < 0)
        from = position;
    if (position < 0 || from != position) {
        qCWarning(lcLibrary) << kLibraryPrefix << "move of an entry that is not at position" << from
                             << "of its list; nothing moved";
        return;
    }
    // The target wraps around at both ends. In a list of four, -1 becomes 3 and 4 becomes 0, so
    // one step up from the first place leads to the last and one step down from the last leads to
    // the first.
    if (to < 0)
        to = list.size() - 1;
    if (to >= list.size())
        to = 0;
    list.move(from, to);
    emit oneLibReordered(OneLib::LibType(type), entry, from, to);
    incrementVersion();
}

void Library::incrementVersion()
{
    // Starting a running timer begins its wait anew. Calls at 0, 200 and 400 ms therefore raise
    // the version once, at about 900 ms, and not three times.
    m_versionTimer.start();
}

void Library::incrementVersionFiltered()
{
    ++m_localVersion;
    emit libChanged();
}

void Library::reportChanges()
{
    m_changeTimer.start();
}

void Library::reportChangesFiltered()
{
    emit libChanged();
}

void Library::subLibchanged()
{
    reportChanges();
}

void Library::setLocalVersion(const QJsonObject &index)
{
    const QJsonValue value = index.value(QStringLiteral("version"));
    if (!value.isDouble())
        return;
    const int version = int(value.toDouble());
    if (version == m_localVersion)
        return;
    m_localVersion = version;
    // Entries added or removed just before may have left this timer running; its tick would raise
    // the adopted version by one. The change is still announced, through the other timer.
    m_versionTimer.stop();
    reportChanges();
}

void Library::setOnlineVersion(const QJsonObject &index)
{
    const QJsonValue value = index.value(QStringLiteral("version"));
    if (!value.isDouble() || int(value.toDouble()) == m_onlineVersion)
        return;
    m_onlineVersion = int(value.toDouble());
    emit onlineVersionChanged();
}

void Library::downloadManagerLog(const QString &text)
{
    qCDebug(lcLibrary).noquote() << kLibraryPrefix << text.trimmed();
}

// Merges the elements one by one in array order. An unusable element is logged with its position
// and skipped, and the others are still taken.
int Library::importJsonArray(const QJsonArray &array)
{
    int merged = 0;
    for (int i = 0; i < array.size(); ++i) {
        auto skip = [&](const char *why) {
            qCWarning(lcLibrary) << kLibraryPrefix << "library entry" << i << why << "; skipped";
        };
        if (!array.at(i).isObject()) {
            skip("is not an object");
            continue;
        }
        const QJsonObject element = array.at(i).toObject();
        const QJsonValue uuidValue = element.value(QStringLiteral("uuid"));
        const QJsonValue typeValue = element.value(QStringLiteral("libtype"));
        const QJsonValue versionValue = element.value(QStringLiteral("version"));
        const QUuid uuid = Utils::textToUuid(uuidValue);
        bool known = false;
        const OneLib::LibType type = OneLib::libTypeFromKey(typeValue.toString(), &known);
        if (!uuidValue.isString() || uuid.isNull()) {
            skip("has no valid \"uuid\"");
            continue;
        }
        if (!typeValue.isString() || !known) {
            skip("has no known \"libtype\"");
            continue;
        }
        if (!versionValue.isDouble()) {
            skip("has no numeric \"version\"");
            continue;
        }
        // Tested before an entry is looked up or created, so a refused element leaves no empty
        // entry behind in the list.
        if (!OneLib::acceptsJson(element)) {
            skip("has no \"name\" text, or a \"version\" or \"id\" outside the integer range");
            continue;
        }
        // The fraction is cut off, so 3.9 counts as version 3.
        const int version = int(std::trunc(versionValue.toDouble()));

        OneLib *entry = findOneLib(type, uuid);
        const bool created = !entry;
        if (created)
            entry = createOneLib(type, Utils::uuidToText(uuid));
        // For an entry already held, any different version is applied, not just a higher one: an
        // element with version 3 replaces version 5. An equal version leaves the entry as it is
        // and is not counted.
        if (version != entry->version()) {
            entry->applyJson(element);
            ++merged;
        } else if (created) {
            ++merged;
        }
    }
    return merged;
}

// The list is also an output: uuids that were exported are taken out, so what remains afterwards
// names the ones found in none of the three types.
QJsonArray Library::exportJsonArray(QList<QUuid> &uuids) const
{
    QJsonArray array;
    // Meshes and images come ahead of the configs. As importJsonArray works in array order, they
    // are there by the time a config is merged.
    for (const int type : {int(OneLib::MeshLib), int(OneLib::ImageLib), int(OneLib::ConfigLib)}) {
        // Collected apart, because removing from uuids inside the loop would change the list while
        // it is being walked.
        QList<QUuid> found;
        for (const QUuid &uuid : qAsConst(uuids)) {
            if (const OneLib *entry = findOneLib(type, uuid)) {
                array.append(entry->toJson());
                found.append(uuid);
            }
        }
        for (const QUuid &uuid : qAsConst(found))
            uuids.removeAll(uuid);
    }
    return array;
}

OneLib *Library::findOneLibById(int type, int id) const
{
    if (!OneLib::isLibType(type))
        return nullptr;
    // Should several entries share an id, the first in list order is the answer.
    for (OneLib *entry : m_libs[type]) {
        if (entry->id() == id)
            return entry;
    }
    return nullptr;
}

bool Library::removeOneLib(OneLib *entry)
{
    return entry && removeOneLib(entry->libType(), entry);
}

QString Library::exportFolder() const
{
    return m_exportPath.isEmpty() ? QDir::homePath() : m_exportPath;
}
