#pragma once

#include "motion/library/onelib.h"

#include <QList>
#include <QVariant>

class AxisLib;
class LinkLib;

// An object entry (kind 1): the template of a construct. It holds the pre
// and post move delays (ms), the mesh cluster (OneLib::meshCluster), one
// axis template per axis type at most as the entry is used (the first of a
// type counts) and an ordered list of link templates.
//
// This is the least entry the construct editor applies: the templates are
// built in memory (addAxisLib, addLinkLib); the entry's JSON carries only
// the common keys and the two delays.
//
// Thread: the library's thread (the GUI thread); no locks.
class ObjectLib final : public OneLib
{
    Q_OBJECT
public:
    ObjectLib(const QString &uuidText, const QString &name, QObject *parent);
    ~ObjectLib() override;

    // 0 pre move delay, 1 post move delay (double, ms); an invalid QVariant
    // for any other index.
    QVariant getSetting(int index) const;
    // Refused (false) for another index or a value that is no finite
    // number; emits settingsChanged on a change.
    bool setSetting(int index, const QVariant &value);

    // The first axis template of that type (Axis::AxisType), or null.
    AxisLib *findAxisLib(int axisType) const;
    QList<AxisLib *> axisLibs() const { return m_axisLibs; }
    QList<LinkLib *> linkLibs() const { return m_linkLibs; }
    // A new template appended (owned by the entry).
    AxisLib *addAxisLib(int axisType);
    LinkLib *addLinkLib();

    // The common copy, then the two delays (the templates are not copied
    // while the entry's JSON does not carry them).
    void copyFrom(const OneLib *source) override;

    // The common keys, then "premove" and "postmove".
    QJsonObject toJson() const override;
    // The common part first; only when it accepts the object are
    // "premove" and "postmove" taken, each when it is a finite number.
    bool fromJson(const QJsonObject &json) override;

private:
    double m_delays[2] = {500, 5000};
    QList<AxisLib *> m_axisLibs; // children
    QList<LinkLib *> m_linkLibs; // children
};
