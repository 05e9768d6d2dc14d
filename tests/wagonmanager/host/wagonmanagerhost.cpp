// A host program of the wagon manager library: it links the shared library
// only and includes only its public header. It loads the settings file
// named by its first argument, then prints one line per signal of the
// manager on standard output until it is ended (or after the milliseconds
// of its optional second argument):
//   loaded true|false
//   connectedToServer
//   disconnectedFromServer
//   wagonAdded <id> <compact JSON>
//   wagonRemoved <id>
//   wagonChanged <id> <compact JSON>
//   wagonMoved <id> <x> <y> <phi>

#include "kxwagonmanager.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>

namespace {

void print(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wagon-manager-host"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s SETTINGS [MILLISECONDS]\n", argv[0]);
        return 2;
    }
    KX::WagonManager manager;
    QObject::connect(&manager, &KX::WagonManager::connectedToServer,
                     [] { print(QStringLiteral("connectedToServer")); });
    QObject::connect(&manager, &KX::WagonManager::disconnectedFromServer,
                     [] { print(QStringLiteral("disconnectedFromServer")); });
    QObject::connect(&manager, &KX::WagonManager::wagonAdded, [](uint id, const QJsonObject &properties) {
        print(QStringLiteral("wagonAdded %1 %2").arg(id).arg(compact(properties)));
    });
    QObject::connect(&manager, &KX::WagonManager::wagonRemoved,
                     [](uint id) { print(QStringLiteral("wagonRemoved %1").arg(id)); });
    QObject::connect(&manager, &KX::WagonManager::wagonChanged, [](uint id, const QJsonObject &changed) {
        print(QStringLiteral("wagonChanged %1 %2").arg(id).arg(compact(changed)));
    });
    QObject::connect(&manager, &KX::WagonManager::wagonMoved, [](uint id, double x, double y, double phi) {
        print(QStringLiteral("wagonMoved %1 %2 %3 %4").arg(id).arg(x).arg(y).arg(phi));
    });
    // Through the meta-object, as a host that only knows the names would.
    bool loaded = false;
    QMetaObject::invokeMethod(&manager, "loadFromJsonFile", Qt::DirectConnection, Q_RETURN_ARG(bool, loaded),
                              Q_ARG(QString, args.at(1)));
    print(QStringLiteral("loaded ") + (loaded ? QStringLiteral("true") : QStringLiteral("false")));
    QTimer::singleShot(args.size() > 2 ? args.at(2).toInt() : 120000, &app, &QCoreApplication::quit);
    return app.exec();
}
