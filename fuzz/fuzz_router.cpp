// Show commands through the back end's command router, as the show link
// hands them over: one command per line, its name, a blank and its JSON
// object. The show is built once and reset before each input (see
// FuzzEnv::resetShow), so every input starts alike.
#include "fuzzenv.h"

#include "show/showdata.h"

#include <QList>
#include <QUuid>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ShowData *show =
        FuzzEnv::newShow(ShowData::BackEnd, QUuid(0x1, 0x2, 0x3, 0, 0, 0, 0, 0, 0, 0, 0x33));
    FuzzEnv::resetShow(show);
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char *>(data), int(size)).split('\n');
    int count = 0;
    for (const QByteArray &line : lines) {
        if (++count > 64)
            break;
        const int blank = line.indexOf(' ');
        const QString command = QString::fromUtf8(blank < 0 ? line : line.left(blank));
        const QJsonObject object = blank < 0 ? QJsonObject() : FuzzEnv::object(line.mid(blank + 1));
        show->processMessageFromRemote(command, object, QStringLiteral("fuzz"));
    }
    show->statusToJson(false);
    show->toJson();
    FuzzEnv::settle();
    return 0;
}
