// Wagon server frames: the input after its first byte is what a wagon
// server sends. It goes through the frame decoder as one datagram, and
// through the TCP stream reader twice: whole, and cut into pieces whose
// sizes follow from the first byte. Every record handed on is parsed as a
// reply envelope and printed in text form, as the connection logs it.
// Where neither reading dropped bytes, both hand on the same records: the
// reader's result may not depend on how the stream was cut.
#include "fuzzenv.h"

#include "wagon/dkserverconnection.h"
#include "wagon/wagonstreamreader.h"

#include "ClientServerMessages.pb.h"

#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void wagonFramesDropLog(google::protobuf::LogLevel, const char *, int, const std::string &) {}

void wagonFramesParse(const QByteArray &record)
{
    kd::dornbeck::client_server_messages::Response response;
    if (response.ParseFromArray(record.constData(), record.size())) {
        static volatile std::size_t printed = 0;
        printed = printed + response.DebugString().size();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnv::init(argc, argv);
    google::protobuf::SetLogHandler(&wagonFramesDropLog);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const unsigned cut = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), int(size - 1));

    const KX::DKServerConnection codec;
    codec.decodeMessages(stream, &wagonFramesParse);

    std::vector<QByteArray> whole;
    KX::WagonStreamReader wholeReader;
    wholeReader.feed(stream, [&whole](const QByteArray &record) {
        wagonFramesParse(record);
        whole.push_back(record);
    });

    std::vector<QByteArray> pieces;
    KX::WagonStreamReader pieceReader;
    unsigned state = cut * 2654435761u + 1u;
    for (int at = 0; at < stream.size();) {
        state = state * 1103515245u + 12345u;
        const int piece = 1 + int((state >> 16) % (cut % 64 + 1));
        pieceReader.feed(stream.constData() + at, qMin(piece, stream.size() - at),
                         [&pieces](const QByteArray &record) { pieces.push_back(record); });
        at += piece;
        if (pieceReader.bufferedBytes() > KX::WagonStreamReader::maximumFrameBytes)
            std::abort();
    }
    if (wholeReader.droppedBuffers() == 0 && pieceReader.droppedBuffers() == 0 &&
        (pieces != whole || pieceReader.bufferedBytes() != wholeReader.bufferedBytes()))
        std::abort();
    return 0;
}
