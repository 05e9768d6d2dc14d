#pragma once

// The wagon manager, the one class the wagon manager library offers to host
// programs. This header names Qt types only: a host needs neither the wagon
// protocol nor the client classes the library is built from.

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtGlobal>

#if defined(KX_WAGONMANAGER_LIBRARY)
#define KX_WAGONMANAGER_EXPORT Q_DECL_EXPORT
#else
#define KX_WAGONMANAGER_EXPORT Q_DECL_IMPORT
#endif

namespace KX {

// A facade over the wagon server client: it owns the client's master and
// backup communication object, connects the master connection to the wagon
// server its settings name, scans for wagon controllers after every
// successful registration and reports the master connection's wagons as
// signals with JSON payloads (the wagon status JSON and JSON of changes).
//
// Settings (a JSON object, usually a file): "masterServer" {"address",
// "udpPort", "tcpPort"}, "backupServer" (only reported, never used),
// "virtualMode", "wagons" {"scanThirdOctetFrom", "scanThirdOctetTo",
// "scanFourthOctetFrom", "scanFourthOctetTo"}. Loading connects the master
// connection; saving writes the values in force (the server as the
// settings named it, also after the link was lost).
//
// Thread: the manager, its client objects and every handler and signal
// live in the thread that owns the manager.
class KX_WAGONMANAGER_EXPORT WagonManager : public QObject
{
    Q_OBJECT

public:
    explicit WagonManager(QObject *parent = nullptr);
    // Deletes the client objects; the master connection unregisters first
    // when registered (waiting up to about 2 s for the reply).
    ~WagonManager() override;

signals:
    void connectedToServer();
    void disconnectedFromServer();
    void wagonAdded(uint wagonID, QJsonObject properties);
    void wagonRemoved(uint wagonID);
    void wagonChanged(uint wagonID, QJsonObject changedProperties);
    void wagonMoved(uint wagonID, double x, double y, double phi);

public:
    Q_INVOKABLE bool loadFromJsonFile(QString fileName);
    Q_INVOKABLE bool saveToJsonFile(QString fileName);

    // Wires the registration, scan and wagon list handlers to the master
    // connection; the constructor calls it once.
    void setupDiscovery();

    // Scans the controller addresses 10.11.x.y, x and y in the inclusive
    // ranges given, through the master connection. Always true.
    bool discoverWagons(quint8 thirdOctetFrom, quint8 thirdOctetTo, quint8 fourthOctetFrom,
                        quint8 fourthOctetTo);
    // The fixed range 1 to 2, 1 to 254, whatever the settings say.
    bool discoverWagons();

    // The current actual position of a wagon of the master connection
    // (x and y in millimetres, phi in radians); false, the outputs left
    // alone, when the connection holds no wagon of that id.
    bool getWagonPosition(uint wagonID, double &x, double &y, double &phi) const;

    // Settings.
    bool loadFromJson(const QJsonObject &settings);
    bool loadServers(const QJsonObject &settings);
    bool loadWagons(const QJsonObject &settings);
    QJsonObject saveToJson() const;
    bool saveServers(QJsonObject &object) const;
    bool saveWagons(QJsonObject &object) const;

    // The root object of a JSON file, or an empty object (debug line).
    static QJsonObject loadJsonFile(const QString &fileName);
    // Writes `object` indented (four blanks, sorted keys) through a
    // temporary file that replaces `fileName` only once written whole;
    // false (debug line, old file left whole) when that fails.
    static bool saveJsonFile(const QJsonObject &object, const QString &fileName);

private:
    void onConnectToServerFinished(bool success, const QString &errorMsg);
    void onDisconnectedFromServer(const QString &errorMsg);
    void onRegisterClientFinished(const QString &clientName, bool success, const QString &errorMsg);
    void onScanForControllersFinished(bool success, const QString &errorMsg);
    void onWagonsChanged();

    // The client's communication object (its type stays out of this header).
    QObject *_pServerCommunication = nullptr;
    QSet<quint32> _wagonIds;
    qint32 _scanThirdOctetFrom = 1;
    qint32 _scanThirdOctetTo = 2;
    qint32 _scanFourthOctetFrom = 1;
    qint32 _scanFourthOctetTo = 254;
    bool _virtualMode = false;
    bool _autoRequestStatus = true;
    // The master server as the settings last named it: what a save writes.
    QString _serverAddress = QStringLiteral("localhost");
    int _udpPort = 50003;
    int _tcpPort = 50005;
};

} // namespace KX
