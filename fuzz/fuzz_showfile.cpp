// A show file opened by the back end: any bytes either load as a show or
// are refused with the show left as it was; the loaded show writes back out.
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
    static ShowData *show = new ShowData(ShowData::BackEnd, QUuid(0x1, 0x2, 0x3, 0, 0, 0, 0, 0, 0, 0, 0x11));
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    if (show->openShowData(text, false)) {
        show->toJson();
        show->statusToJson(true);
        show->statusToJson(false);
    }
    FuzzEnv::settle();
    return 0;
}
