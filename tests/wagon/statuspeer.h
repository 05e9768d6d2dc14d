#pragma once

// Status confirmations built by Debian's python3-protobuf (pure-Python
// runtime, no code shared with the C++ library) with modules generated from
// our schema files: tests/wagon/statuspeer.py, whose samples say which
// fields they set.

#include "ClientWagonMessages.pb.h"

#include "pythonpeer.h"

#include <QString>

namespace StatusPeer {

// The bytes of sample `name`, or a null array when the peer failed.
inline QByteArray bytes(const QString &name)
{
    return PythonPeer::run(QStringLiteral("statuspeer.py"), {name});
}

// Sample `name` parsed by our classes; `ok` tells whether the peer ran and
// its bytes parsed.
inline kd::dornbeck::client_server_messages::WagonStatusCnf confirmation(const QString &name, bool *ok)
{
    kd::dornbeck::client_server_messages::WagonStatusCnf status;
    const QByteArray data = bytes(name);
    *ok = !data.isNull() && status.ParseFromArray(data.constData(), data.size());
    return status;
}

} // namespace StatusPeer
