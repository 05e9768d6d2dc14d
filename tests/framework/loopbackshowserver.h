#pragma once

// Header only: for tests and benchmarks that link the network rung
// (tarvel_comms) on top of the framework.

#include "backendshow.h"

#include "comms/clientbrx.h"
#include "comms/serverbrx.h"

#include <QDir>
#include <QHostAddress>
#include <QObject>
#include <QThread>

// Show server options for a test: listening on one loopback address (port 0:
// any free one), announcing to a port nobody hears on that same address,
// backups in a folder of the test's own.
inline ServerBRX::Options loopbackServerOptions(const QHostAddress &address, quint16 port,
                                                const QString &backupFolder)
{
    ServerBRX::Options options;
    options.listenAddress = address;
    options.port = port;
    options.announceAddress = address;
    options.announcePort = 9;
    options.backupFolder = backupFolder;
    return options;
}

// Client link options for a test: to a show server at `port` of a loopback
// address (the link address itself is the settings' link IP), retrying
// every 100 ms, announcements heard on any free port of `address`.
inline ClientBRX::Options loopbackClientOptions(const QHostAddress &address, quint16 port)
{
    ClientBRX::Options options;
    options.allInOne = false;
    options.port = port;
    options.retryMs = 100;
    options.announceBindAddress = address;
    options.announcePort = 0;
    return options;
}

// A back end and its show server on a worker thread of their own, as the
// program runs them: built, started and deleted in that thread.
class WorkerBackEnd final
{
public:
    WorkerBackEnd(int devices, const QString &dataFolder, const ServerBRX::Options &options)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        run([&] {
            m_backEnd = new BackEndShow(devices, dataFolder);
            m_server = new ServerBRX(m_backEnd->show(), m_backEnd->settings(), m_backEnd->access(),
                                     m_backEnd->logger(), nullptr, options);
        });
    }
    ~WorkerBackEnd()
    {
        run([this] {
            delete m_server;
            delete m_backEnd;
        });
        m_thread.quit();
        m_thread.wait();
    }

    // Runs f in the worker thread and waits for it.
    template <typename F> void run(F f)
    {
        QMetaObject::invokeMethod(&m_context, f, Qt::BlockingQueuedConnection);
    }
    void start()
    {
        run([this] { m_server->start(); });
    }

    BackEndShow *backEnd() const { return m_backEnd; }
    ServerBRX *server() const { return m_server; }

private:
    QThread m_thread;
    QObject m_context;
    BackEndShow *m_backEnd = nullptr;
    ServerBRX *m_server = nullptr;
};
