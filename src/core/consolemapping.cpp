/*
 * Turns desk channel values into signed axis values through a table of channel and sign per axis,
 * and fills that table by learning. Each desk data change enters at newDataAvaliable(), which
 * refreshes the enable button and, while an axis is armed, looks for a deflected channel. Arming,
 * clearing, learning and the window's end all go through save(), which writes the whole table and
 * emits newData(), so receivers can read the new state.
 */
#include "core/consolemapping.h"

#include "core/appproperties.h"
#include "core/labjack.h"

#include <QSettings>
#include <cstdlib>

ConsoleMapping::ConsoleMapping(LabJack *labJack, QObject *parent) : QObject(parent), m_labJack(labJack)
{
    if (m_labJack) {
        connect(m_labJack, &LabJack::dataChanged, this, &ConsoleMapping::newDataAvaliable);
        connect(m_labJack, &LabJack::changeStatus, this, [this](SetSetting status) {
            if (status == LabJackConnected)
                return;
            // Otherwise just a data change updates the button, so a held one would stay pressed
            // after the link is lost.
            m_enableButton = false;
            emit newData();
        });
    }
    m_learningTimer.setSingleShot(true);
    m_learningTimer.setTimerType(Qt::PreciseTimer);
    m_learningTimer.setInterval(5000);
    connect(&m_learningTimer, &QTimer::timeout, this, &ConsoleMapping::endMapping);
    load();
}

QString ConsoleMapping::axisName(int axis)
{
    switch (axis) {
    case -1:
        return QStringLiteral("none");
    case 0:
        return QStringLiteral("x");
    case 1:
        return QStringLiteral("y");
    case 2:
        return QStringLiteral("z");
    case 3:
        return QStringLiteral("pitch");
    case 4:
        return QStringLiteral("tilt");
    case 5:
        return QStringLiteral("rotate");
    case 7:
        return QStringLiteral("speed");
    // Axis 6 has no case of its own and gets its name here.
    default:
        return QStringLiteral("circuit");
    }
}

ConsoleMapping::Entry ConsoleMapping::entry(int axis) const
{
    if (axis < 0 || axis >= AxisCount)
        return Entry();
    return m_entries[static_cast<size_t>(axis)];
}

bool ConsoleMapping::isMapped(int axis) const
{
    const Entry e = entry(axis);
    // load() takes over an index without a range check, so a stored 12 is turned away here and the
    // axis reads 0.
    return e.index >= 0 && e.index < ChannelCount;
}

int ConsoleMapping::channelValue(int channel) const
{
    if (!m_labJack || channel < 0 || channel >= ChannelCount)
        return 0;
    return m_labJack->values[static_cast<size_t>(channel)];
}

int ConsoleMapping::axisValue(int axis) const
{
    if (!isMapped(axis))
        return 0;
    const Entry e = entry(axis);
    const int value = channelValue(e.index);
    return e.sign ? -value : value;
}

void ConsoleMapping::startMapping(int axis)
{
    if (axis < 0 || axis >= AxisCount)
        return;
    // Set before save(), since its newData() lets receivers read mappingAxis().
    m_mappingAxis = axis;
    m_entries[static_cast<size_t>(axis)] = Entry();
    save();
    m_learningTimer.start();
}

void ConsoleMapping::removeMapping(int axis)
{
    if (axis < 0 || axis >= AxisCount)
        return;
    m_entries[static_cast<size_t>(axis)] = Entry();
    save();
}

void ConsoleMapping::endMapping()
{
    // Needed when called directly; after a timeout the single-shot timer has already stopped.
    m_learningTimer.stop();
    m_mappingAxis = -1;
    save();
}

void ConsoleMapping::save()
{
    QSettings settings = AppProperties::appSettings();
    for (int axis = 0; axis < AxisCount; ++axis) {
        const QString prefix = QStringLiteral("consolemapping/") + axisName(axis) + QLatin1Char('/');
        const Entry &e = m_entries[static_cast<size_t>(axis)];
        settings.setValue(prefix + QStringLiteral("index"), e.index);
        settings.setValue(prefix + QStringLiteral("sign"), e.sign);
    }
    settings.sync();
    emit newData();
}

void ConsoleMapping::load()
{
    QSettings settings = AppProperties::appSettings();
    for (int axis = 0; axis < AxisCount; ++axis) {
        const QString prefix = QStringLiteral("consolemapping/") + axisName(axis) + QLatin1Char('/');
        const QVariant index = settings.value(prefix + QStringLiteral("index"));
        const QVariant sign = settings.value(prefix + QStringLiteral("sign"));
        // Keeps the entry as it stands, which is unmapped when the constructor loads.
        if (!index.isValid() || !sign.isValid())
            continue;
        bool indexOk = false;
        const int storedIndex = index.toInt(&indexOk);
        Entry &e = m_entries[static_cast<size_t>(axis)];
        // A value that is no number reads as unmapped rather than channel 0.
        e.index = indexOk ? storedIndex : -1;
        e.sign = sign.toBool();
    }
    emit newData();
}

void ConsoleMapping::newDataAvaliable()
{
    // Read ahead of the learning branch, so releasing the button counts during learning too.
    m_enableButton = m_labJack && (m_labJack->buttons & (1u << 8)) != 0;
    if (m_mappingAxis == -1) {
        emit newData();
        return;
    }
    int channel = -1;
    for (int c = 0; c < ChannelCount; ++c) {
        if (std::abs(channelValue(c)) >= 100) {
            channel = c;
            break;
        }
    }
    if (channel < 0) {
        emit newData();
        return;
    }
    const int learned = m_mappingAxis;
    // Channel 4 at -100 gives {4, true}, and axisValue() then returns 100.
    m_entries[static_cast<size_t>(learned)] = Entry{channel, channelValue(channel) < 0};
    // Stops before 7: learning axis 0 on channel 2 leaves a speed control on 2, while learning the
    // speed control on 2 clears axis 0 there.
    for (int axis = 0; axis < SpeedControl; ++axis) {
        if (axis != learned && m_entries[static_cast<size_t>(axis)].index == channel) {
            m_entries[static_cast<size_t>(axis)] = Entry();
            save();
        }
    }
    m_learningTimer.stop();
    m_mappingAxis = -1;
    save();
}
