#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// One of the seven axes of a construct.
// Currently holds only what the show document and the items container use.
class Axis final : public QObject
{
    Q_OBJECT
public:
    enum AxisType { NotSet = -1, X = 0, Y = 1, Z = 2, Pitch = 3, Tilt = 4, Rotate = 5, Circuit = 6 };

    // The axis's StatusLevel (0 OK, 1 Error, 2 Warning, 3 Info, 4 Offline,
    // 5 Active); the motion engine counts an Active axis as moving.
    int statusLevel() const { return m_level; }

    // Applies the commands of this one axis; other commands are ignored.
    void processMessageFromRemote(const QString &command, const QJsonObject &data);
    // Engine tick (period in ms).
    void stepSimulation(int period);
    // Engine tick with the universal millisecond count.
    void updateUniversalTime(qint64 universalMs);

    // "x", "y", "z", "pitch", "tilt", "rotate", "circuit" give 0 to 6; any
    // other text gives -1 (case-sensitive).
    static int typeFromText(const QString &text);

private:
    int m_level = 4;
};
