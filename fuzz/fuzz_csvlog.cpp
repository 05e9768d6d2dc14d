// The log readers: CSV rows of the command and internal logs, and the
// logical lines of line-protocol text; what is written back reads the same.
#include "fuzzenv.h"

#include "show/logger.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    const QList<QStringList> rows = Logger::readCsv(text);
    QString written;
    for (const QStringList &row : rows)
        written += Logger::csvRow(row) + QLatin1Char('\n');
    // What the logger writes reads back as the same rows.
    if (Logger::readCsv(written.toUtf8()) != rows)
        std::abort();
    Logger::splitLineProtocol(text);
    return 0;
}
