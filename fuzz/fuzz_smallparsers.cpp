// The small parsers of outside text: uuid text, the packet framing of the
// show and intercom links (delivered in pieces), the system configuration
// and signed messages. The first byte picks the parser.
#include "fuzzenv.h"

#include "core/systemconfig.h"
#include "core/utils.h"

#include <QBuffer>

#include <cstdlib>

namespace {

// A key pair for the run only (the RFC 8032 test vector 1 seed).
const QByteArray SecretKeyHex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"
                                "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const QByteArray PublicKeyHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

void uuidText(const QByteArray &bytes)
{
    const QUuid uuid = Utils::textToUuid(QString::fromUtf8(bytes));
    if (!uuid.isNull() && Utils::textToUuid(Utils::uuidToText(uuid)) != uuid)
        std::abort();
}

void packetFraming(const QByteArray &bytes)
{
    // The first byte cuts the rest into deliveries of that size.
    if (bytes.isEmpty())
        return;
    const int step = 1 + quint8(bytes.at(0));
    const QByteArray stream = bytes.mid(1);
    QByteArray buffer;
    QList<QByteArray> packets;
    for (int at = 0; at < stream.size(); at += step) {
        QBuffer device;
        device.setData(stream.mid(at, step));
        device.open(QIODevice::ReadOnly);
        if (!Utils::readPackets(&device, buffer, packets, 4096))
            return;
    }
    // The pieces and the separators between them give the stream back.
    QByteArray joined;
    for (const QByteArray &packet : qAsConst(packets))
        joined += packet + "{_}";
    if (joined + buffer != stream)
        std::abort();
}

void systemConfig(const QByteArray &bytes)
{
    SystemConfig config;
    const SystemConfig before = config;
    if (!config.applyJson(bytes, QStringLiteral("fuzz")) &&
        (config.publicKeyHex() != before.publicKeyHex() || config.secretKeyHex() != before.secretKeyHex() ||
         config.adminPassword() != before.adminPassword() ||
         config.accountServiceUrl() != before.accountServiceUrl() ||
         config.logServerHost() != before.logServerHost()))
        std::abort(); // a refused text changed something
}

void signedMessage(const QByteArray &bytes)
{
    Utils::openSignedMessage(bytes, PublicKeyHex);
    Utils::openSignedMessage(QByteArray::fromBase64(bytes), PublicKeyHex);
    const QByteArray message = bytes.left(256);
    if (Utils::openSignedMessage(Utils::signMessage(message, SecretKeyHex), PublicKeyHex) != message)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    switch (data[0] % 4) {
    case 0:
        uuidText(rest);
        break;
    case 1:
        packetFraming(rest);
        break;
    case 2:
        systemConfig(rest);
        break;
    default:
        signedMessage(rest);
        break;
    }
    return 0;
}
