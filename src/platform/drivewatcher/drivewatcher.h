#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

// Reports removable drives as they come and go.
//
// Stands in for the Windows device watcher kit (QDeviceWatcher), which listens
// to the system's device-change broadcasts and reports each volume that
// arrives or leaves by its root path (a drive letter, a colon and a slash,
// such as "E:/"), and other changes of a volume, at once and in the thread
// that owns the watcher.
//
// This layer polls instead. On Linux, removable drives are mounted below a few
// folders (/media/<user>/<label>, /run/media/<user>/<label>, /mnt/<label>);
// each poll lists the mounted volumes strictly below the roots and compares
// them with the previous poll. Roots are configurable; in folder mode every
// directory directly in a root counts as a volume, so tests can "insert" a
// drive by making a folder. Every path reported ends in "/".
//
// Lives in and emits from the thread that owns it. Volumes present when
// `start()` runs are known but not reported as added; `drives()` lists them.
class DriveWatcher final : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        MountPoints, // volumes mounted strictly below a root
        Folders,     // every directory directly in a root
    };

    explicit DriveWatcher(QObject *parent = nullptr);
    ~DriveWatcher() override;

    static QStringList defaultRoots();

    // Replaces the watched roots. When running, the known volumes are taken
    // again from the new roots without reporting anything.
    void setRoots(const QStringList &roots, Mode mode = Mode::MountPoints);
    QStringList roots() const { return m_roots; }
    Mode mode() const { return m_mode; }

    // Poll period in ms (default 1000); applies from the next start.
    void setPollInterval(int ms);

    // Takes the volumes present now as known and starts polling.
    void start();
    void stop();
    bool isRunning() const;

    // The known volumes' root paths (ending in "/"), sorted.
    QStringList drives() const;

public slots:
    // Lists the volumes now and reports the differences to the last poll:
    // removals first, then arrivals, then changes, each in path order.
    void poll();

signals:
    void deviceAdded(QString dev);
    void deviceChanged(QString dev);
    void deviceRemoved(QString dev);

private:
    // Root path -> a text that changes when the volume's identity does
    // (device, file system, label, read-only flag); empty in folder mode.
    QHash<QString, QString> listVolumes() const;

    QStringList m_roots;
    Mode m_mode = Mode::MountPoints;
    int m_interval = 1000;
    QTimer *m_timer = nullptr;
    QHash<QString, QString> m_known;
};
