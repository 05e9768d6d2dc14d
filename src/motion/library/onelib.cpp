/*
 * Turns a library entry into JSON and files and back, and gathers its edits into delayed reports.
 * Stored bytes, read locally or downloaded, pass through jsonFromStored and applyJson to the
 * virtual fromJson; toJson is the way back, sealed by writeEntryFile. Name and id changes meet in
 * reportChange, whose timer ends in sendSettingsSignal. The m_jsonApplied flag links the two
 * paths: it tells the next report that its cause was applied data and not an edit.
 */
#include "motion/library/onelib.h"

#include "core/sealbox.h"
#include "core/utils.h"
#include "motion/library/downloadmanager.h"
#include "motion/meshcluster.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

// The key goes into stored JSON and into file paths, so altering one cuts existing entries off
// from their files; the label is for display.
struct KindName
{
    const char *key;
    const char *label;
};

// Indexed by OneLib::LibType.
const KindName kKinds[OneLib::LibTypeCount] = {{"configlib", "Config"},   {"objectlib", "Object"},
                                               {"machinelib", "Machine"}, {"controllerlib", "Controller"},
                                               {"safetylib", "Safety"},   {"iolib", "IO"},
                                               {"meshlib", "Mesh"},       {"imagelib", "Image"},
                                               {"showlib", "Show"}};

} // namespace

// The range test keeps the table read in bounds: -1 or 9 reads the slot of ImageLib, index 7.
QString OneLib::libTypeKey(int type)
{
    return QString::fromLatin1(kKinds[isLibType(type) ? type : ImageLib].key);
}

QString OneLib::libTypeLabel(int type)
{
    return QString::fromLatin1(kKinds[isLibType(type) ? type : ImageLib].label);
}

// The fallback differs from the one in libTypeKey (ConfigLib here, ImageLib there), so a caller
// that must tell "configlib" from an unknown text needs ok.
OneLib::LibType OneLib::libTypeFromKey(const QString &key, bool *ok)
{
    for (int type = 0; type < LibTypeCount; ++type) {
        if (key == QLatin1String(kKinds[type].key)) {
            if (ok)
                *ok = true;
            return LibType(type);
        }
    }
    if (ok)
        *ok = false;
    return ConfigLib;
}

QList<QPair<QString, QString>> OneLib::nameUuidList(const QList<OneLib *> &entries)
{
    QList<QPair<QString, QString>> list;
    list.reserve(entries.size() + 1);
    list.append({QStringLiteral("Not Set - No match"), QString()});
    // Skipped nulls shift the rows: entry i stands at row i + 1 only while no null comes before
    // it.
    for (const OneLib *entry : entries) {
        if (entry)
            list.append({entry->name(), Utils::uuidToText(entry->uuid())});
    }
    return list;
}

OneLib::OneLib(LibType libType, const QString &uuidText, const QString &name, QObject *parent)
    : QObject(parent), m_libType(libType), m_name(name)
{
    m_uuid = uuidText.isEmpty() ? QUuid() : Utils::textToUuid(uuidText);
    // One test covers both the empty and the undecodable text, so an entry's uuid is not null once
    // it is built.
    if (m_uuid.isNull())
        m_uuid = QUuid::createUuid();
    if (libType == ObjectLib)
        m_meshCluster = new MeshCluster(this, true, QStringLiteral("objectlib"));
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(50);
    connect(&m_changeTimer, &QTimer::timeout, this, &OneLib::sendSettingsSignal);
    // Virtual: the kind's own fromJson runs.
    connect(this, &OneLib::receivedJsonObject, this, [this](const QJsonObject &json) { fromJson(json); });
}

OneLib::~OneLib() = default;

void OneLib::setName(const QString &name)
{
    // An equal name must not start the timer, or a repeated set would step the version with
    // nothing changed.
    if (name == m_name)
        return;
    m_name = name;
    reportChange();
}

void OneLib::setId(int id)
{
    if (id == m_id)
        return;
    m_id = id;
    reportChange();
}

// Starts from the kept object so that keys this class does not know survive. The common keys go in
// afterwards and win, which matters for "uuid": fromJson does not take it over, so the kept object
// may carry another entry's.
QJsonObject OneLib::toJson() const
{
    QJsonObject json = m_json;
    json.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("libtype"), libTypeKey());
    json.insert(QStringLiteral("id"), m_id);
    json.insert(QStringLiteral("locked"), m_locked);
    json.insert(QStringLiteral("version"), m_version);
    return json;
}

// Checked as a whole before fromJson assigns anything, so a refusal cannot leave an entry half
// changed.
bool OneLib::acceptsJson(const QJsonObject &json)
{
    if (!json.value(QStringLiteral("name")).isString() || !json.value(QStringLiteral("uuid")).isString())
        return false;
    // A value of another type passes too, because fromJson ignores it; only a number that does not
    // fit refuses the object.
    auto intOrAbsent = [&](const QString &key) {
        const QJsonValue value = json.value(key);
        if (!value.isDouble())
            return true;
        // Truncated before the range test, so 2147483647.9 passes as 2147483647 while 2147483648
        // is refused. The casts to int in fromJson rely on this, as converting a double outside
        // the int range is undefined.
        const double whole = std::trunc(value.toDouble());
        return std::isfinite(whole) && whole >= double(std::numeric_limits<int>::min()) &&
               whole <= double(std::numeric_limits<int>::max());
    };
    return intOrAbsent(QStringLiteral("version")) && intOrAbsent(QStringLiteral("id"));
}

bool OneLib::fromJson(const QJsonObject &json)
{
    if (!acceptsJson(json))
        return false;
    const QJsonValue version = json.value(QStringLiteral("version"));
    const QJsonValue id = json.value(QStringLiteral("id"));

    if (m_keepAppliedJson)
        m_json = json;
    // Read when the timer fires, not now: it keeps the report that setName or setId starts below
    // from stepping the version just taken from the JSON.
    m_jsonApplied = true;
    if (version.isDouble())
        m_version = int(std::trunc(version.toDouble()));
    const QJsonValue locked = json.value(QStringLiteral("locked"));
    if (locked.isBool())
        m_locked = locked.toBool();
    setName(json.value(QStringLiteral("name")).toString());
    if (id.isDouble())
        setId(int(std::trunc(id.toDouble())));
    // An object without "version" applied to a new entry thus gives version 1, and the next
    // reported edit makes it 2.
    if (m_version == NoVersion)
        m_version = 1;
    return true;
}

// Goes through setName, so the copy reports a change; uuid and id stay the copy's own. Copying
// "Deck" gives "Copy of Deck", copying that gives "Copy of Copy of Deck".
void OneLib::copyFrom(const OneLib *source)
{
    if (!source)
        return;
    setName(QStringLiteral("Copy of ") + source->name());
}

// On the entry's own thread the connection is direct, so fromJson has finished when this returns;
// its result is not passed on.
void OneLib::applyJson(const QJsonObject &json)
{
    emit receivedJsonObject(json);
}

void OneLib::reportChange()
{
    // Starting a running timer restarts it: edits at 0, 30 and 60 ms give one report at about 110
    // ms.
    m_changeTimer.start();
}

void OneLib::sendSettingsSignal()
{
    // Emitted before the step, so receivers of settingsChanged still read the old version and
    // those of incrementVersion the new one.
    emit settingsChanged(this);
    if (!m_jsonApplied) {
        ++m_version;
        emit incrementVersion(this);
    }
    m_jsonApplied = false;
}

QJsonObject OneLib::jsonFromStored(const QByteArray &data)
{
    // An empty result is taken as "not sealed" and the raw bytes are parsed instead. Broken JSON
    // or an array ends as an empty object, which acceptsJson refuses for its missing name, so such
    // data leaves the entry as it was.
    const QByteArray opened = SealBox::open(data);
    const QJsonDocument document = QJsonDocument::fromJson(opened.isEmpty() ? data : opened);
    return document.object();
}

// The result begins with a slash, so the folder put before it needs none at its end.
QString OneLib::entryPath(int type, const QUuid &uuid)
{
    return QLatin1Char('/') + libTypeKey(type) + QLatin1Char('/') + uuid.toString(QUuid::WithoutBraces) +
           QStringLiteral(".tlib");
}

QJsonObject OneLib::indexRecord() const
{
    return QJsonObject{{QStringLiteral("path"), entryPath(m_libType, m_uuid)},
                       {QStringLiteral("version"), m_version},
                       {QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}};
}

QJsonObject OneLib::writeEntryFile(const QString &folder, bool *written) const
{
    // Built first because every exit returns it, after a failure too; *written alone tells
    // success.
    const QJsonObject record = indexRecord();
    if (written)
        *written = false;
    const QByteArray sealed = SealBox::seal(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
    const QString path = folder + entryPath(m_libType, m_uuid);
    // Returns before the disk is touched, so an existing file stays whole.
    if (sealed.isEmpty()) {
        qCWarning(lcLibrary) << "OneLib:" << name() << "is too large for a sealed file; nothing written to"
                             << path;
        return record;
    }
    QDir().mkpath(folder + QLatin1Char('/') + libTypeKey());
    // A plain write: the library's save writes a fresh folder, checks it and
    // only then swaps it in, so a file cut short never replaces a good one.
    QFile file(path);
    // The byte count catches a short write, and the flush brings out errors, such as a full disk,
    // that buffering would hide until the file closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(sealed) != sealed.size() ||
        !file.flush()) {
        qCWarning(lcLibrary) << "OneLib: cannot write" << path << ":" << file.errorString();
        return record;
    }
    if (written)
        *written = true;
    return record;
}

void OneLib::loadFrom(const QString &path)
{
    if (!path.startsWith(QLatin1String("http"))) {
        QFile file(path);
        QByteArray data;
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            data = file.readAll();
        else
            qCWarning(lcLibrary) << "OneLib: cannot read" << path << ":" << file.errorString();
        // After a failed open the data is empty, so fromJson refuses the object and the entry
        // keeps its values.
        applyJson(jsonFromStored(data));
        return;
    }
    // The text the download manager reports back: the fully encoded URL.
    const QUrl url(path);
    // The lock outlasts the download unless the JSON that arrives carries a boolean "locked" to
    // replace it.
    m_locked = true;
    m_pendingDownloads.append(QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded)));
    if (m_downloadManager)
        m_downloadManager->append(url);
}

void OneLib::setDownloadManager(DownloadManager *downloadManager)
{
    // Dropping the old connections first also keeps a second call with the same manager from
    // delivering each file twice. The pointer is held raw, so the manager must outlive the entry
    // or be replaced by null before it goes.
    if (m_downloadManager)
        disconnect(m_downloadManager, nullptr, this, nullptr);
    m_downloadManager = downloadManager;
    if (downloadManager)
        connect(downloadManager, &DownloadManager::fileDownloaded, this, &OneLib::fileDownloaded);
}

void OneLib::fileDownloaded(const QString &path, const QByteArray &data)
{
    // The manager's signal reaches each entry connected to it, so an entry must pick out its own
    // files.
    if (!m_pendingDownloads.contains(path))
        return;
    // Removes repeated requests for one URL together: the first arrival serves them, later ones
    // are ignored.
    m_pendingDownloads.removeAll(path);
    applyJson(jsonFromStored(data));
}
