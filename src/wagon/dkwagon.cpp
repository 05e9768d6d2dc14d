/*
 * Builds a wagon object with its polling timer and turns status confirmations into samples in the
 * process-wide log store. Each wagon fixes its name prefix at construction, and every sample name
 * starts with it. Meta information is filed under patterns instead, with placeholders where a
 * sample has the wagon id, drive unit index or axis name. A quantity therefore appears twice, once
 * in logStatus and once in setupLogMetaData, and both spellings must agree for the description to
 * fit the sample. The status handler calls setupLogMetaData before logStatus, so descriptions are
 * registered ahead of the samples it records.
 */
#include "wagon/dkwagon.h"

#include "wagon/configurationtext.h"
#include "wagon/dkserverconnection.h"
#include "wagon/logging/logmanager.h"
#include "wagon/wagontraces.h"

#include "ClientWagonMessages.pb.h"
#include "WagonConfiguration.pb.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QTimer>

using kd::dornbeck::client_server_messages::WagonStatusCnf;

namespace KX {

namespace {

// The root of every wagon log name.
const QString &wagonLogCategory()
{
    // Made on the first call and shared from then on, so prefixes and patterns are certain to
    // begin with the same word.
    static const QString category = QStringLiteral("Wagon");
    return category;
}

// Set after the last registration of the first setupLogMetaData call;
// touched only on the connections' thread.
bool wagonLogMetaDataDone = false;

// Describes one placeholder of a name pattern. The index counts from 0 while the placeholders
// count from 1: index 0 describes %1, index 1 describes %2 and index 2 describes %3. The texts are
// read as Latin-1, so they must not contain UTF-8 sequences.
MetaInfo::ParamInfo wagonLogParam(qint32 index, const char *name, const char *extra1 = "",
                                  const char *extra2 = "")
{
    MetaInfo::ParamInfo param;
    param.index = index;
    param.name = QString::fromLatin1(name);
    param.extra1 = QString::fromLatin1(extra1);
    param.extra2 = QString::fromLatin1(extra2);
    return param;
}

const MetaInfo::ParamInfo &wagonLogIdParam()
{
    // Every quantity pattern has the wagon id at %1, so this one description is built once and put
    // first in each parameter list by setLogMetaData.
    static const MetaInfo::ParamInfo param = wagonLogParam(0, "Wagon ID", "The ID of the wagon", "wagonID");
    return param;
}

} // namespace

// The connection pointer keeps its null default here, and the request methods test it before they
// build anything. The log prefix is computed once because the id never changes; id 12 gives
// "Wagon/12/".
DKWagon::DKWagon(quint32 wagonId, QObject *parent)
    : QObject(parent), _wagonId(wagonId), _pConfiguration(new dornbeck::protobuf::Configuration),
      _logPrefix(wagonLogCategory() + QLatin1Char('/') + QString::number(wagonId) + QLatin1Char('/'))
{
    _status.clear();
    setupStatusTimer();
}

// Making the connection the QObject parent ties the lifetimes together: deleting the connection
// deletes the wagon, so the stored pointer needs no ownership of its own.
DKWagon::DKWagon(DKServerConnection *connection, quint32 wagonId, const QString &address,
                 const QString &version)
    : QObject(connection), _pServer(connection), _wagonId(wagonId), _address(address), _version(version),
      _pConfiguration(new dornbeck::protobuf::Configuration),
      _logPrefix(wagonLogCategory() + QLatin1Char('/') + QString::number(wagonId) + QLatin1Char('/'))
{
    // Checked in debug builds only; a release build relies on the caller to pass a real
    // connection.
    Q_ASSERT(connection);
    _status.clear();
    setupStatusTimer();
}

// Reply handlers still pending in the connection hold guarded pointers and
// do nothing once the wagon is gone; the timer goes with the children.
DKWagon::~DKWagon()
{
    // The header only forward-declares the configuration type, so the delete has to stand in a
    // source file that includes its full definition.
    delete _pConfiguration;
}

const DKWagonStatus &DKWagon::status() const
{
    // The lock makes a caller wait while handleStatusResponse is parsing a confirmation. It is
    // released on return, so it does not cover later reads through the reference.
    QMutexLocker lock(&_statusMutex);
    return _status;
}

const dornbeck::protobuf::Configuration &DKWagon::configuration() const
{
    return *_pConfiguration;
}

void DKWagon::setupStatusTimer()
{
    // Called once from each constructor; a second call would leave two timers connected to
    // requestStatus and double the polling.
    Q_ASSERT(!_pStatusTimer);
    _pStatusTimer = new QTimer(this);
    // In milliseconds: 1000 / 40 gives 25 status requests a second for each wagon whose timer
    // runs.
    _pStatusTimer->setInterval(40);
    _pStatusTimer->setSingleShot(false);
    connect(_pStatusTimer, &QTimer::timeout, this, &DKWagon::requestStatus);
}

void DKWagon::startStatusTimer()
{
    // On a timer that is already running, QTimer::start begins the interval again, which is why
    // setAutoRequestStatus first looks at whether it is active.
    _pStatusTimer->start();
}

void DKWagon::stopStatusTimer()
{
    _pStatusTimer->stop();
}

void DKWagon::setAutoRequestStatus(bool on)
{
    // The timer itself is the only record of whether polling is on, so there is no separate flag
    // to keep in step. Repeating the current setting leaves the running interval undisturbed.
    if (on == _pStatusTimer->isActive())
        return;
    if (on)
        startStatusTimer();
    else
        stopStatusTimer();
}

bool DKWagon::setConfiguration(const QString &path, bool localOnly, bool simulate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The text is parsed into a local object, so a file that fails halfway cannot leave a partly
    // filled configuration in the wagon.
    dornbeck::protobuf::Configuration configuration;
    if (!readConfigurationText(file.readAll(), simulate, &configuration)) {
        qCDebug(lcWagon) << "Error loading wagon configuration from" << path;
        return false;
    }
    // Overload resolution picks the form that takes a message; it copies what it needs, so the
    // local object may end here.
    return setConfiguration(configuration, localOnly);
}

QString DKWagon::logName(const QString &quantity) const
{
    return _logPrefix + quantity;
}

QString DKWagon::logWildcardName(const QString &quantity)
{
    // Plain concatenation, not QString::arg, so placeholders inside the quantity survive:
    // "drive_unit_status/%2/angle" becomes "Wagon/%1/drive_unit_status/%2/angle".
    return wagonLogCategory() + QLatin1String("/%1/") + quantity;
}

void DKWagon::logState(const QString &quantity, int state)
{
    LogManager::getInstance().state(logName(quantity), state);
}

void DKWagon::logValue(const QString &quantity, double value)
{
    LogManager::getInstance().value(logName(quantity), value);
}

void DKWagon::logStatus(const WagonStatusCnf &status)
{
    // Every sample's log name is written into one buffer that begins with
    // this wagon's prefix: no string is made per sample (this runs for
    // every polled wagon 25 times a second). The store copies a name only
    // when it is new to it.
    LogManager &store = LogManager::getInstance();
    QString name = _logPrefix;
    // The extra 96 characters cover the fixed quantity names, for example 51 for
    // "navigation_status/laser_status/associations_per_rev". A long axis name can exceed that; the
    // string then grows by itself and only costs an allocation.
    name.reserve(_logPrefix.size() + 96);
    const int base = _logPrefix.size();
    auto fullName = [&name, base](const QString &prefix, const char *quantity) -> const QString & {
        // Cutting back to the prefix drops the previous sample's name but keeps the reserved
        // memory. The returned reference points to the shared buffer and holds its text only until
        // the next call, so a name must be used before another is built.
        name.resize(base);
        name.append(prefix);
        name.append(QLatin1String(quantity));
        return name;
    };
    // These two go to the store directly rather than through logState and logValue, which would
    // build a new string for each sample.
    auto state = [&](const QString &prefix, const char *quantity, int v) {
        store.state(fullName(prefix, quantity), v);
    };
    auto value = [&](const QString &prefix, const char *quantity, double v) {
        store.value(fullName(prefix, quantity), v);
    };
    // An absent wrapper (or coordinate) reads as 0.
    auto position = [&value](const QString &prefix, const auto &c) {
        value(prefix, "x", double(c.x().value()));
        value(prefix, "y", double(c.y().value()));
        value(prefix, "phi", double(c.phi().value()));
    };
    const QString none;

    state(none, "status", int(status.status()));
    state(none, "estop_status", int(status.estop_status()));
    // Sub-messages are tested for presence, so a part the server left out adds no samples and the
    // last recorded ones stand. Without the test its fields would read as zeros and be logged as
    // real measurements.
    if (status.has_actual_position())
        position(QStringLiteral("actual_position/"), status.actual_position());
    if (status.has_actual_velocity())
        position(QStringLiteral("actual_velocity/"), status.actual_velocity());
    for (int i = 0; i < status.drive_unit_status_size(); ++i) {
        const auto &unit = status.drive_unit_status(i);
        // The unit's place in the list becomes the %2 part of the name, counted from 0. For wagon
        // 12 the first unit's angle is logged as "Wagon/12/drive_unit_status/0/angle".
        const QString unitPrefix =
            QLatin1String("drive_unit_status/") + QString::number(i) + QLatin1Char('/');
        value(unitPrefix, "angle", double(unit.angle()));
        state(unitPrefix, "disabled", unit.disabled() ? 1 : 0);
        // A map from axis name to status. Its iteration order is not defined, which does no harm
        // because the key is part of each name: an axis "a" of unit 0 logs its voltage under
        // "drive_unit_status/0/axis_status/a/voltage".
        for (const auto &entry : unit.axis_status()) {
            const auto &axis = entry.second;
            const QString axisPrefix = unitPrefix + QLatin1String("axis_status/") +
                                       QString::fromStdString(entry.first) + QLatin1Char('/');
            state(axisPrefix, "state", int(axis.state()));
            value(axisPrefix, "voltage", double(axis.voltage()));
            value(axisPrefix, "current", double(axis.current()));
            // The code is logged only when present, so a recorded 0 means that the server sent 0,
            // not that the field was missing.
            if (axis.has_emergency_code())
                state(axisPrefix, "emergency_code", int(axis.emergency_code().value()));
        }
    }
    if (status.has_wagon_offset())
        position(QStringLiteral("wagon_offset/"), status.wagon_offset());
    if (status.has_comm_status()) {
        state(none, "comm_status/level", int(status.comm_status().level()));
        value(none, "comm_status/packet_loss", double(status.comm_status().packet_loss()));
    }
    if (status.has_que_status()) {
        const auto &queue = status.que_status();
        // Segment count and id are recorded as values, so whoever reads the log must look for them
        // there and not among the states.
        value(none, "que_status/nr_of_segments", double(queue.nr_of_segments()));
        value(none, "que_status/current_segment_id", double(queue.current_segment_id()));
        value(none, "que_status/progress", double(queue.progress()));
        // The two positions are not tested for presence: once the queue status exists, a missing
        // one is recorded as 0 for x, y and phi.
        position(QStringLiteral("que_status/reverse_position/"), queue.reverse_position());
        position(QStringLiteral("que_status/forward_position/"), queue.forward_position());
    }
    if (status.has_navigation_status()) {
        const auto &navigation = status.navigation_status();
        if (navigation.has_line_status()) {
            const auto &line = navigation.line_status();
            state(none, "navigation_status/line_status/x_status", int(line.x_status()));
            state(none, "navigation_status/line_status/y_status", int(line.y_status()));
            state(none, "navigation_status/line_status/phi_status", int(line.phi_status()));
        }
        if (navigation.has_laser_status()) {
            const auto &laser = navigation.laser_status();
            const QString p = QStringLiteral("navigation_status/laser_status/");
            value(p, "d_x", double(laser.d_x()));
            value(p, "d_y", double(laser.d_y()));
            value(p, "d_phi", double(laser.d_phi()));
            state(p, "performance_status", int(laser.performance_status()));
            state(p, "innovation_score", int(laser.innovation_score()));
            state(p, "constellation_score", int(laser.constellation_score()));
            state(p, "association_score", int(laser.association_score()));
            value(p, "heading_offset_1", double(laser.heading_offset_1()));
            value(p, "heading_offset_2", double(laser.heading_offset_2()));
            state(p, "reflections_per_rev", int(laser.reflections_per_rev()));
            state(p, "associations_per_rev", int(laser.associations_per_rev()));
        }
    }
    // These three are plain fields without a presence test, so each confirmation offers a sample
    // of them and an unset field is offered as 0.
    value(none, "battery_voltage", double(status.battery_voltage()));
    value(none, "pressure", double(status.pressure()));
    value(none, "following_error", double(status.following_error()));
}

bool DKWagon::setLogCategoryMetaData(const QString &path, QString name, const QString &description)
{
    MetaInfo info;
    // Nodes are stored with a trailing slash, which keeps them apart from quantities:
    // "Wagon/%1/comm_status" is filed as "Wagon/%1/comm_status/", while the quantity
    // "Wagon/%1/pressure" has no slash at the end.
    info.path = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    info.name = std::move(name);
    info.description = description;
    return LogManager::getInstance().setMetaInfo(info);
}

bool DKWagon::setLogMetaData(const QString &quantity, QString name, const QString &description)
{
    return setLogMetaData(quantity, std::move(name), description, {});
}

bool DKWagon::setLogMetaData(const QString &quantity, QString name, const QString &description,
                             const QList<MetaInfo::ParamInfo> &params)
{
    MetaInfo info;
    info.path = logWildcardName(quantity);
    info.name = std::move(name);
    info.description = description;
    info.params.reserve(params.size() + 1);
    // The wagon id has to come first because it describes %1; the caller's descriptions for %2 and
    // %3 follow. A drive unit quantity thus ends up with indexes 0 and 1, an axis quantity with 0,
    // 1 and 2.
    info.params.append(wagonLogIdParam());
    info.params.append(params);
    return LogManager::getInstance().setMetaInfo(info);
}

void DKWagon::setupLogMetaData()
{
    // handleStatusResponse calls this for every confirmation, so the usual call must cost no more
    // than this test.
    if (wagonLogMetaDataDone)
        return;
    const QString &c = wagonLogCategory();
    // These lists leave out the wagon id, which setLogMetaData adds itself; repeating it here
    // would describe %1 twice.
    const QList<MetaInfo::ParamInfo> unit{wagonLogParam(1, "Drive unit index")};
    const QList<MetaInfo::ParamInfo> axis{wagonLogParam(1, "Drive unit index"),
                                          wagonLogParam(2, "Axis name")};
    // Takes the part below the root with its leading slash and its %1, unlike the quantity helper,
    // whose names start after "Wagon/%1/".
    auto node = [&c](const char *below, const char *name, const char *description) {
        setLogCategoryMetaData(c + QLatin1String(below), QString::fromLatin1(name),
                               QString::fromLatin1(description));
    };
    auto quantity = [](const char *q, const char *name, const char *description = "",
                       const QList<MetaInfo::ParamInfo> &params = {}) {
        setLogMetaData(QString::fromLatin1(q), QString::fromLatin1(name), QString::fromLatin1(description),
                       params);
    };
    // Three names of one group, with the group's prefix.
    auto xyPhi = [&quantity](const char *group, const char *xName, const char *yName, const char *phiName) {
        const QByteArray g(group);
        // The joined name is a temporary that lives until the end of the statement, long enough
        // because the quantity helper copies it into a QString.
        quantity((g + "/x").constData(), xName);
        quantity((g + "/y").constData(), yName);
        quantity((g + "/phi").constData(), phiName);
    };

    // An empty path below the root describes the root node itself, filed as "Wagon/".
    node("", "Wagon", "A Dornbeck wagon");
    quantity("status", "Status", "The status flags of the wagon");
    quantity("estop_status", "E-stop status", "The e-stop status flags of the wagon");
    node("/%1/actual_position", "Actual position", "The actual position of the wagon");
    xyPhi("actual_position", "X", "Y", "Phi");
    node("/%1/actual_velocity", "Actual velocity", "The actual velocity of the wagon");
    xyPhi("actual_velocity", "X", "Y", "Phi");
    node("/%1/drive_unit_status", "Drive unit status", "Current status of a drive unit");
    // A quantity that logStatus gains needs an entry here too, with %2 for the unit index and %3
    // for the axis name, and with the matching parameter list.
    quantity("drive_unit_status/%2/angle", "Drive unit angle", "", unit);
    quantity("drive_unit_status/%2/disabled", "Drive unit disabled?", "", unit);
    node("/%1/drive_unit_status/%2/axis_status", "Axis status", "Current status of an axis");
    quantity("drive_unit_status/%2/axis_status/%3/state", "Axis state", "", axis);
    quantity("drive_unit_status/%2/axis_status/%3/voltage", "Axis voltage", "", axis);
    quantity("drive_unit_status/%2/axis_status/%3/current", "Axis current", "", axis);
    quantity("drive_unit_status/%2/axis_status/%3/emergency_code", "Axis emergency code", "", axis);
    node("/%1/wagon_offset", "Wagon offset", "The pivot offset of the wagon");
    xyPhi("wagon_offset", "X", "Y", "Phi");
    node("/%1/comm_status", "Communication status", "");
    quantity("comm_status/level", "Level");
    quantity("comm_status/packet_loss", "Packet loss");
    node("/%1/que_status", "Current que status", "");
    quantity("que_status/nr_of_segments", "Number of segments", "Number of segments in current que");
    quantity("que_status/current_segment_id", "Current segment ID");
    quantity("que_status/progress", "Progress");
    node("/%1/que_status/reverse_position", "Reverse position", "");
    xyPhi("que_status/reverse_position", "X", "Y", "Phi");
    node("/%1/que_status/forward_position", "Forward position", "");
    xyPhi("que_status/forward_position", "X", "Y", "Phi");
    node("/%1/navigation_status", "Navigation status", "");
    node("/%1/navigation_status/line_status", "Navigation line status", "");
    quantity("navigation_status/line_status/x_status", "X status");
    quantity("navigation_status/line_status/y_status", "Y status");
    quantity("navigation_status/line_status/phi_status", "Phi status");
    node("/%1/navigation_status/laser_status", "Navigation laser status", "");
    quantity("navigation_status/laser_status/d_x", "Delta X");
    quantity("navigation_status/laser_status/d_y", "Delta Y");
    quantity("navigation_status/laser_status/d_phi", "Delta Phi");
    quantity("navigation_status/laser_status/performance_status", "Performance status");
    quantity("navigation_status/laser_status/innovation_score", "Innovation score");
    quantity("navigation_status/laser_status/constellation_score", "Constellation score");
    quantity("navigation_status/laser_status/association_score", "Association score");
    quantity("navigation_status/laser_status/heading_offset_1", "Heading offset 1");
    quantity("navigation_status/laser_status/heading_offset_2", "Heading offset 2");
    quantity("navigation_status/laser_status/reflections_per_rev", "Reflections per revolution");
    quantity("navigation_status/laser_status/associations_per_rev", "Associations per revolution");
    quantity("battery_voltage", "Battery voltage");
    quantity("pressure", "Pressure");
    quantity("following_error", "Following error");
    wagonLogMetaDataDone = true;
}

} // namespace KX
