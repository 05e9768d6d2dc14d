// A back end for tests: a show of N simulated devices served by the show
// server on a given loopback address and port. Prints "READY <port>" once
// listening; runs until killed.
//
//   tarvel_show_backend --address 127.0.15.2 --port 0 --devices 10
//                       [--password TEXT] [--name STATION] [--data DIR]

#include "framework/loopbackshowserver.h"

#include "core/appproperties.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption address("address", "listen address", "address", "127.0.15.2");
    const QCommandLineOption port("port", "listen port (0: any free one)", "port", "0");
    const QCommandLineOption devices("devices", "simulated devices", "count", "4");
    const QCommandLineOption password("password", "server password", "text");
    const QCommandLineOption name("name", "station name", "name", "Test Back End");
    const QCommandLineOption data("data", "data folder (logs, backups)", "dir");
    parser.addOptions({address, port, devices, password, name, data});
    parser.process(app);

    const QHostAddress listen(parser.value(address));
    if (listen.isNull() || !listen.isLoopback()) {
        std::fprintf(stderr, "tarvel_show_backend: only loopback addresses are served\n");
        return 2;
    }
    QTemporaryDir temp;
    const QString dataFolder = parser.isSet(data) ? parser.value(data) : temp.path();

    BackEndShow::installSimulatorDrivers();
    BackEndShow backEnd(parser.value(devices).toInt(), dataFolder);
    backEnd.settings()->setAppName(parser.value(name));
    backEnd.settings()->setAppPass(parser.value(password));

    const ServerBRX::Options options = loopbackServerOptions(listen, quint16(parser.value(port).toUInt()),
                                                             QDir(dataFolder).filePath("backups"));
    ServerBRX server(backEnd.show(), backEnd.settings(), backEnd.access(), backEnd.logger(), nullptr,
                     options);
    server.start();
    if (!server.isListening())
        return 1;
    std::printf("READY %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
