#pragma once

#include <QSharedPointer>
#include <QString>
#include <QUuid>

// What the indicators and their panel display need of the dashboards' data
// store: a registry of published parameters by uuid and a sample store.
// The dashboard model (a rung above this one) implements it with its data
// manager; the logic rung sees only this interface.
//
// One store is shared by the panel display of a show document and all of its
// indicators; it goes when the last of them lets go.
//
// Program variant: the program chooses, once and before any show document
// exists, how the stores are made (setFactory). A program without dashboards
// (the server program) chooses no factory: its panel displays then hold no
// store and no store thread runs. A program that makes no choice gets the
// default factory the show document offers (setDefaultFactory).
//
// Thread: the factory functions may be called from any thread (they take a
// lock). The store's operations may be called from the thread of the show
// document that holds it.
class IndicatorDataStore
{
public:
    using Factory = QSharedPointer<IndicatorDataStore> (*)();

    // Kind 4 of a tagged sample value: signed 32-bit integer.
    static constexpr quint32 KindInt32 = 4;

    virtual ~IndicatorDataStore() = default;

    // Takes one hold of the uuid's parameter. The first hold registers it
    // with its texts and an empty sample buffer; a further hold (a reloaded
    // show's indicator while the one it replaces still lives) keeps the entry
    // and its samples and takes the new texts. False, and nothing changed,
    // when the store refuses the uuid (another publisher registered it).
    virtual bool registerParameter(const QUuid &uuid, const QString &label, const QString &unit,
                                   const QString &description) = 0;
    // Replaces the texts of a registered parameter; others are ignored.
    // Announce the change with announceSettingChange().
    virtual void updateParameter(const QUuid &uuid, const QString &label, const QString &unit,
                                 const QString &description) = 0;
    // Releases one hold taken by registerParameter; the last one drops the
    // parameter and its samples.
    virtual void unregisterParameter(const QUuid &uuid) = 0;
    // Appends a sample: time in seconds (read modulo 86400), value tagged as
    // taggedValue() builds it. Ignored for an unregistered uuid.
    virtual void addSample(const QUuid &uuid, double time, quint64 value) = 0;
    // Tells the dashboards to read the parameters' texts again.
    virtual void announceSettingChange() = 0;

    // Payload in the low 32 bits, kind in the high 32 bits.
    static quint64 taggedValue(quint32 payload, quint32 kind)
    {
        return (quint64(kind) << 32) | quint64(payload);
    }
    static quint64 int32Value(qint32 value) { return taggedValue(quint32(value), KindInt32); }

    // The program's choice; null: no stores at all. Overrides the default.
    static void setFactory(Factory factory);
    // Installs factory unless the program made its choice already.
    static void setDefaultFactory(Factory factory);
    // A new store from the chosen factory; null when there is none.
    static QSharedPointer<IndicatorDataStore> create();
};
