// A show file opened by the back end: any bytes either load as a show or
// are refused with the show left as it was; the loaded show writes back out.
// The show is built once; after an input that loaded a show it is reset
// (see FuzzEnv::resetShow), so every input opens over an empty show.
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
    static ShowData *show =
        FuzzEnv::newShow(ShowData::BackEnd, QUuid(0x1, 0x2, 0x3, 0, 0, 0, 0, 0, 0, 0, 0x11));
    static bool loaded = false;
    if (loaded)
        FuzzEnv::resetShow(show);
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    loaded = show->openShowData(text, false);
    if (loaded) {
        show->toJson();
        show->statusToJson(true);
        show->statusToJson(false);
    }
    FuzzEnv::settle();
    return 0;
}
