// The front end's mirror of a show: a whole show from the back end
// ({"show": ...}, as with "newshow") followed by a status transfer
// ({"status": ...}), both from the network. The mirror is built once and
// reset before each input (see FuzzEnv::resetShow): a status without a show
// lands on an empty mirror, never on the show of an earlier input.
#include "fuzzenv.h"

#include "show/showdata.h"

#include <QUuid>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ShowData *mirror =
        FuzzEnv::newShow(ShowData::FrontEnd, QUuid(0x1, 0x2, 0x3, 0, 0, 0, 0, 0, 0, 0, 0x22));
    const QJsonObject input = FuzzEnv::object(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    FuzzEnv::resetShow(mirror);
    if (input.value(QStringLiteral("show")).isObject())
        mirror->applyNewShow(input);
    const QJsonValue status = input.value(QStringLiteral("status"));
    if (status.isObject())
        mirror->statusFromJson(status.toObject());
    mirror->toJson();
    FuzzEnv::settle();
    return 0;
}
