/*
 * Finds arriving and leaving volumes by comparing two snapshots, each a map from root path to
 * identity text. The last snapshot stays in m_known; start() and, while running, setRoots() refill
 * it silently, and poll() replaces it and emits the differences. The timer drives poll(), which
 * can also be called directly.
 */
#include "platform/drivewatcher/drivewatcher.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>

namespace {
const char *const kDriveWatcherPrefix = "DriveWatcher:";

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// QHash has no defined order, so sorting is what makes the signals and drives() come out in path
// order.
QStringList sortedKeys(const QHash<QString, QString> &hash)
{
    QStringList keys = hash.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}
} // namespace

DriveWatcher::DriveWatcher(QObject *parent)
    : QObject(parent), m_roots(defaultRoots()), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &DriveWatcher::poll);
}

DriveWatcher::~DriveWatcher() = default;

QStringList DriveWatcher::defaultRoots()
{
    return {QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
}

void DriveWatcher::setRoots(const QStringList &roots, Mode mode)
{
    m_roots.clear();
    for (const QString &root : roots) {
        // Brings roots into the same form as the cleaned mount paths they are compared with, so
        // "/media//usb/" becomes "/media/usb".
        const QString clean = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
        if (root.isEmpty() || clean.isEmpty()) {
            qCWarning(lcPlatform) << kDriveWatcherPrefix << "empty root ignored";
            continue;
        }
        m_roots << clean;
    }
    m_mode = mode;
    if (isRunning())
        m_known = listVolumes();
}

void DriveWatcher::setPollInterval(int ms)
{
    // A zero interval would make the timer fire on every pass of the event loop. The previous
    // interval stays in force.
    if (ms <= 0) {
        qCWarning(lcPlatform) << kDriveWatcherPrefix << "poll interval" << ms << "ms ignored";
        return;
    }
    m_interval = ms;
}

void DriveWatcher::start()
{
    // Gives the first tick something to compare with; against an empty map, every volume already
    // present would be reported as added.
    m_known = listVolumes();
    m_timer->start(m_interval);
}

void DriveWatcher::stop()
{
    m_timer->stop();
}

bool DriveWatcher::isRunning() const
{
    return m_timer->isActive();
}

QStringList DriveWatcher::drives() const
{
    return sortedKeys(m_known);
}

void DriveWatcher::poll()
{
    const QHash<QString, QString> now = listVolumes();
    // The loops work on these two local maps, so a receiver that calls poll() or setRoots() can
    // replace m_known without disturbing them.
    const QHash<QString, QString> before = m_known;
    m_known = now;
    // Emitting may run receivers that call back into the watcher; the
    // known list is already current.
    for (const QString &dev : sortedKeys(before)) {
        if (!now.contains(dev))
            emit deviceRemoved(dev);
    }
    for (const QString &dev : sortedKeys(now)) {
        if (!before.contains(dev))
            emit deviceAdded(dev);
    }
    // A path in both maps with a new identity, such as a volume remounted read-only whose text now
    // ends in "r" instead of "w", gives one change and no removal or arrival. In folder mode the
    // texts are empty, so nothing is reported here.
    for (const QString &dev : sortedKeys(now)) {
        if (before.contains(dev) && before.value(dev) != now.value(dev))
            emit deviceChanged(dev);
    }
}

QHash<QString, QString> DriveWatcher::listVolumes() const
{
    QHash<QString, QString> volumes;
    if (m_mode == Mode::Folders) {
        for (const QString &root : m_roots) {
            // A root that does not exist yields an empty list and so adds no volumes.
            const QDir dir(root);
            const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString &name : names)
                volumes.insert(withSlash(dir.filePath(name)), QString());
        }
        return volumes;
    }
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &volume : mounted) {
        if (!volume.isValid())
            continue;
        const QString path = QDir::cleanPath(volume.rootPath());
        // The slash keeps root "/media" from matching "/mediafiles", while "/media/ann/disk"
        // passes. The length test matters for root "/", where the path "/" has the prefix but is
        // not below itself.
        const bool below = std::any_of(m_roots.cbegin(), m_roots.cend(), [&](const QString &root) {
            return path.startsWith(withSlash(root)) && path.size() > withSlash(root).size();
        });
        if (!below)
            continue;
        const QString identity = QString::fromLocal8Bit(volume.device()) + QLatin1Char('|') +
                                 QString::fromLocal8Bit(volume.fileSystemType()) + QLatin1Char('|') +
                                 volume.name() + QLatin1Char('|') +
                                 (volume.isReadOnly() ? QLatin1Char('r') : QLatin1Char('w'));
        // When several mounts share one path, the one listed last replaces the others.
        volumes.insert(withSlash(path), identity);
    }
    return volumes;
}
