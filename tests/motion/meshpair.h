#pragma once

#include "motion/meshcluster.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

// A back-end mesh cluster and its front-end mirror joined as a show server
// joins them: the mirror's client commands reach the back end at once, the
// back end's server commands reach the mirror on a later turn of the event
// loop. `sent` records the mirror's client commands in order.
struct MeshPair
{
    MeshCluster backEnd{nullptr, false, "construct"};
    MeshCluster mirror{nullptr, true, "construct"};
    QStringList sent;

    MeshPair()
    {
        QObject::connect(&mirror, &MeshCluster::clientRemoteCommand, &backEnd,
                         [this](const QString &command, const QJsonObject &data) {
                             sent << command;
                             backEnd.applyCommand(command, data);
                         });
        QObject::connect(&backEnd, &MeshCluster::serverRemoteCommand, &mirror,
                         [this](const QString &command, const QJsonObject &data) {
                             QMetaObject::invokeMethod(
                                 &mirror, [this, command, data] { mirror.applyCommand(command, data); },
                                 Qt::QueuedConnection);
                         });
    }
    // Objects made on the back end (their mirrors follow on later turns).
    void addObjects(int count)
    {
        for (int i = 0; i < count; ++i)
            backEnd.newMeshObject(false);
    }
};
