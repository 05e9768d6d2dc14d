#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUuid>

#include "logic/logic.h"

class Indicator;
class IndicatorDataStore;
class MeasurementLog;

// The container of the show's indicators, in the back-end copy and in every
// mirror. Creates, copies, removes and loads indicators; routes the commands
// whose first word is "indicator"; relays its indicators' commands, log
// entries and measurements; collects and applies their status; and holds the
// show's dashboard data store, shared with every indicator.
//
// Container commands: "indicator-add" {"name"} (a front end asks; the back
// end names the new indicator after its own list), "indicator-new" (the
// back end announces the new indicator's show-file object), "indicator-copy"
// {"uuid"} and "indicator-remove" {"uuid"}. Any other "indicator-" command
// goes to the indicator its "uuid" names. A new indicator or show-file entry
// whose uuid already names a member is refused with a diagnostic.
//
// The data store comes from IndicatorDataStore::create(): none in a program
// without dashboards (the server program), so no indicator publishes there.
//
// Thread: lives in its show document's thread with its indicators; takes no
// lock. Measurements are relayed by direct calls (they live for the emit).
class PanelDisplay final : public QObject
{
    Q_OBJECT
public:
    PanelDisplay(Logic::Models models, int clientMode, QObject *parent);
    ~PanelDisplay() override;

    const QList<Indicator *> &getIndicators() const { return m_indicators; }
    // The first indicator with that uuid, or null.
    Indicator *getIndicator(const QUuid &uuid) const;
    // A new reference to the shared store; null without dashboards.
    QSharedPointer<IndicatorDataStore> getDataManager() const { return m_dataManager; }

    // The name a new indicator gets after the last one of the list: the
    // last name text split at single blanks; two parts whose second is an
    // integer n give "Indicator n+1", two other parts "New indicator", any
    // other count (or an empty list) "Indicator 1" (Utils::nextMemberName).
    QString nextName() const;
    // remote true: asks the back end ("indicator-add") and returns null.
    Indicator *newIndicator(bool remote);
    // remote true: asks the back end ("indicator-copy") and returns null.
    Indicator *copyIndicator(Indicator *source, bool remote);
    void removeIndicator(Indicator *indicator, bool remote);
    // Appends, announces "indicator-new" and connects the relays. Null
    // without effect for null, for a listed indicator, or for one whose
    // uuid names a member already (a refused child of this container is
    // deleted).
    Indicator *addIndicator(Indicator *indicator);
    // Removes every indicator, the last first.
    void clear();

    // {"indicators": [...]}
    QJsonObject toJson() const;
    // Adds the indicators of "indicators" (the list is not emptied first).
    void fromJson(const QJsonObject &json);
    // {"indicators": [non-empty status objects]}, or {} when there are none.
    QJsonObject statusToJson(bool full);
    void statusFromJson(const QJsonObject &status);

    void processMessageFromRemote(const QString &command, const QJsonObject &data);

signals:
    void indicatorAdded(Indicator *indicator);
    void indicatorRemoved(QUuid indicatorUuid);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);
    // Connect directly only: the measurement lives for the emit alone.
    void log(MeasurementLog *measurement);

public slots:
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void processLog(QString from, QString to, QString data);
    void processLog(MeasurementLog *measurement);

private:
    // Makes an indicator from a show-file object unless its uuid names a
    // member already; then adds it.
    void addFromJson(const QJsonObject &json, const char *origin);

    QList<Indicator *> m_indicators;
    const Logic::Models m_models;
    const int m_mode;
    QSharedPointer<IndicatorDataStore> m_dataManager; // null without dashboards
};
