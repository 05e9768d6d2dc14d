#pragma once

// The Modbus side of the IO benchmarks: fake IO devices (libmodbus, the
// tests' FakeIoDevice) on ten loopback addresses, run in a child process so
// that their work does not count against the measured process, and the
// datablocks of the devices that poll them.

#include "core/utils.h"
#include "framework/fakeiodevice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <QVector>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace ModbusBench {

constexpr int Servers = 10;
constexpr int Blocks = 5;
constexpr int Cells = 32;

// Server index (0 to Servers - 1) on the loopback range prefix ("127.0.14.").
inline QString serverAddress(const QString &prefix, int index)
{
    return prefix + QString::number(100 + index);
}

// Runs the servers until SIGTERM, then ends the process: device d talks to
// server d % Servers on port firstPort + d / Servers. Every 100 ms a tenth
// of each server's holding registers take random values.
[[noreturn]] inline void runServers(const QString &prefix, quint16 firstPort, int devices)
{
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigprocmask(SIG_BLOCK, &termination, nullptr);
    const int portsPerServer = (devices + Servers - 1) / Servers;
    std::vector<std::unique_ptr<FakeIoDevice>> servers;
    for (int i = 0; i < Servers; ++i) {
        QVector<quint16> ports;
        for (int p = 0; p < portsPerServer; ++p)
            ports.append(quint16(firstPort + p));
        servers.push_back(std::make_unique<FakeIoDevice>(serverAddress(prefix, i), ports));
        servers.back()->setRecording(false);
        if (!servers.back()->start())
            std::_Exit(2);
    }
    std::mt19937 random(7);
    const int registers = Blocks * Cells;
    timespec tick{0, 100 * 1000 * 1000};
    for (;;) {
        if (sigtimedwait(&termination, nullptr, &tick) == SIGTERM)
            break;
        for (auto &server : servers) {
            for (int n = 0; n < registers / 10; ++n)
                server->setHolding(1, quint16(1 + random() % registers), {quint16(random())});
        }
    }
    for (auto &server : servers)
        server->stop();
    std::_Exit(0);
}

// Blocks datablocks of Cells 16-bit cells each, one after another from
// register 1, with new uuids.
inline QJsonArray datablocks()
{
    QJsonArray blocks;
    for (int b = 0; b < Blocks; ++b) {
        QJsonArray cells;
        for (int c = 0; c < Cells; ++c)
            cells.append(
                QJsonObject{{"cell-uuid", Utils::uuidToText(QUuid::createUuid())}, {"format", "int16"}});
        blocks.append(QJsonObject{{"datablock-uuid", Utils::uuidToText(QUuid::createUuid())},
                                  {"modbus-register", 1 + b * Cells},
                                  {"cells", cells}});
    }
    return blocks;
}

} // namespace ModbusBench
