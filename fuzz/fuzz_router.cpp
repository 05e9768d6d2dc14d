// Show commands through the back end's command router, as the show link
// hands them over: one command per line, its name, a blank and its JSON
// object. The show is built once and reset before each input (see
// FuzzEnv::resetShow), so every input starts alike.
#include "fuzzenv.h"

#include "show/showdata.h"

#include <QByteArray>
#include <QUuid>

#include <cstring>

namespace {

// Lines of an input beyond this many are left out.
constexpr int kMaxLines = 64;

// One line (without its line end): the command is what comes before the
// first blank, up to a NUL byte in it; the object is the JSON text after
// that blank (none without a blank). Read in place: the input is not copied.
void route(ShowData *show, const char *line, int size)
{
    const char *blank = static_cast<const char *>(std::memchr(line, ' ', size_t(size)));
    const int nameSize = blank ? int(blank - line) : size;
    const QString command = QString::fromUtf8(line, int(qstrnlen(line, uint(nameSize))));
    const QJsonObject object =
        blank ? FuzzEnv::object(QByteArray::fromRawData(blank + 1, size - nameSize - 1)) : QJsonObject();
    show->processMessageFromRemote(command, object, QStringLiteral("fuzz"));
}

} // namespace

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
    // Every line counts, an empty one (an empty command) too, and so does
    // what follows the last line end.
    const char *at = size ? reinterpret_cast<const char *>(data) : "";
    const char *const end = at + size;
    for (int count = 0; count < kMaxLines; ++count) {
        const char *lineEnd = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
        if (!lineEnd)
            lineEnd = end;
        route(show, at, int(lineEnd - at));
        if (lineEnd == end)
            break;
        at = lineEnd + 1;
    }
    show->statusToJson(false);
    show->toJson();
    FuzzEnv::settle();
    return 0;
}
