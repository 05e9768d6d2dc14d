// Wagon frame codec benchmark.
// - CRC-32 throughput over 4 MiB. Target: at least 300 MB/s.
// - Encode of a wagon status request plus decode of the frame of a full
//   status confirmation (4 drive units of 2 axes, 2 x 50 reflections, 4
//   lifts, 4 locks; checksum and record walk, no parse). Every polled wagon
//   makes 25 of each a second. Target: at most 5 us together.
// - Decode of a datagram of 1,000 records, 64 KiB in all. Target: at most
//   0.5 ms.
// - The TCP stream reader over 4 MiB of frames fed in 1,500-byte pieces.
//   Target: at most 20 ms.
// Prints the median, p95 and maximum of each, with the load average.
//
//   ../shared/tools/isolated build/bench/bench_wagon_frames [runs, default 100]

#include "benchstats.h"
#include "wagon/messagesamples.h"

#include "wagon/crc32.h"
#include "wagon/dkserverconnection.h"
#include "wagon/wagonstreamreader.h"

#include "ClientServerMessages.pb.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// For a rate the slow tail is the low one, so with atLeast the "p95" column holds the 5th
// percentile and the "max" column the smallest value. The verdict rests on the median alone: 310
// against 300 with atLeast is met, 5.2 against 5.0 without it is missed.
void printRow(const char *what, const char *unit, const std::vector<double> &values, double target,
              bool atLeast = false)
{
    const double p50 = percentile(values, 0.5);
    const double p95 = percentile(values, atLeast ? 0.05 : 0.95);
    const double max = percentile(values, atLeast ? 0.0 : 1.0);
    const bool met = atLeast ? p50 >= target : p50 <= target;
    std::printf("%-38s %-4s %9.3f %9.3f %9.3f %9.1f  %s\n", what, unit, p50, p95, max, target,
                met ? "met" : "MISSED");
}

// Returns 1, so that main can print the reason and end with that exit status in one statement.
int fail(const char *why)
{
    std::fprintf(stderr, "bench_wagon_frames: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace kd::dornbeck::client_server_messages;
    // atoi gives 0 for text that is no number, so such an argument, like a small or negative one,
    // ends up as 10 runs.
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    // One call is too short to time by itself, so a run times 1,000 in a block and divides:
    // 3,000,000 ns / 1e3 / 1000 is 3 us per call.
    constexpr int pairsPerRun = 1000;

    // Never connected; it only lends its encodeMessage and decodeMessages.
    const KX::DKServerConnection codec;

    // CRC input: 4 MiB of varied bytes.
    QByteArray crcInput(4 * 1024 * 1024, '\0');
    // The low byte of i * 31 repeats every 256 bytes; i >> 9 adds one more every 512, so byte 0 is
    // 0, byte 256 is 0 again and byte 512 is 1.
    for (int i = 0; i < crcInput.size(); ++i)
        crcInput[i] = char(i * 31 + (i >> 9));

    Request statusRequest;
    statusRequest.set_sequence_number(123456);
    statusRequest.mutable_client_wagon_request()->set_client_name("stage-client");
    statusRequest.mutable_client_wagon_request()->set_wagon_id(17);
    statusRequest.mutable_client_wagon_request()->mutable_wagon_status_req()->set_include_drive_units(true);
    Response statusReply;
    statusReply.set_sequence_number(123456);
    statusReply.mutable_client_wagon_response()->set_client_name("stage-client");
    statusReply.mutable_client_wagon_response()->set_wagon_id(17);
    *statusReply.mutable_client_wagon_response()->mutable_wagon_status_cnf() =
        MessageSamples::status(4, 2, 50, 4);
    // Encoded once, outside the timed parts; the decode loop and the stream both use these same
    // bytes.
    const QByteArray statusFrame = QByteArray::fromStdString(codec.encodeMessage(statusReply));

    // A datagram of 1,000 records under one checksum, 64 KiB in all.
    QByteArray datagram;
    {
        Response record;
        record.set_sequence_number(1);
        record.mutable_client_response()->set_client_name("stage-client");
        ServerStatusCnf *status = record.mutable_client_response()->mutable_server_status_cnf();
        status->set_status(5);
        status->set_version("4.2.1");
        status->set_installation(std::string(28, 'i'));
        const std::string payload = record.SerializeAsString();
        for (int i = 0; i < 1000; ++i) {
            char length[4];
            // Each record is a big-endian 4-byte length followed by its payload.
            qToBigEndian(quint32(payload.size()), length);
            datagram.append(length, 4);
            datagram.append(payload.data(), int(payload.size()));
        }
        // The checksum covers the length fields as well as the payloads, so it is taken after the
        // last record and before its own 4 bytes are appended.
        Crc32 crc;
        crc.initInstance(0);
        crc.pushData(0, datagram.constData(), datagram.size());
        char sum[4];
        qToBigEndian(crc.releaseInstance(0), sum);
        datagram.append(sum, 4);
    }

    // 4 MiB of status confirmation frames, for the stream reader.
    QByteArray stream;
    int streamFrames = 0;
    // Only whole frames are added, so the stream ends on a frame boundary, less than one frame
    // past 4 MiB.
    while (stream.size() < 4 * 1024 * 1024) {
        stream += statusFrame;
        ++streamFrames;
    }

    std::vector<double> crcMBs, encodeUs, decodeUs, pairUs, datagramMs, streamMs;
    QElapsedTimer timer;
    // Printed at the end, which gives the timed checksum a visible use.
    quint32 crcSeen = 0;
    for (int run = 0; run < runs; ++run) {
        Crc32 crc;
        timer.start();
        crc.initInstance(0);
        crc.pushData(0, crcInput.constData(), crcInput.size());
        crcSeen = crc.releaseInstance(0);
        // MB here means 1e6 bytes: 4,194,304 bytes in 10 ms are about 419 MB/s.
        crcMBs.push_back(double(crcInput.size()) / 1e6 / (double(timer.nsecsElapsed()) / 1e9));

        std::size_t encoded = 0;
        timer.start();
        for (int i = 0; i < pairsPerRun; ++i) {
            // Each call encodes a different message. The number stays at 999 after a run, and the
            // request size printed at the end is taken from that message.
            statusRequest.set_sequence_number(quint32(i));
            encoded += codec.encodeMessage(statusRequest).size();
        }
        const qint64 encodeNs = timer.nsecsElapsed();
        // Counts accepted frames, one per successful decodeMessages call, not the records inside
        // them.
        int records = 0;
        timer.start();
        for (int i = 0; i < pairsPerRun; ++i)
            records += codec.decodeMessages(statusFrame, [](const QByteArray &) {}) ? 1 : 0;
        const qint64 decodeNs = timer.nsecsElapsed();
        // Checked after both clocks are read, so the test costs no measured time.
        if (records != pairsPerRun || encoded == 0)
            return fail("the status frames did not pass");
        encodeUs.push_back(double(encodeNs) / 1e3 / pairsPerRun);
        decodeUs.push_back(double(decodeNs) / 1e3 / pairsPerRun);
        pairUs.push_back(double(encodeNs + decodeNs) / 1e3 / pairsPerRun);

        int handed = 0;
        timer.start();
        codec.decodeMessages(datagram, [&handed](const QByteArray &) { ++handed; });
        datagramMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (handed != 1000)
            return fail("the datagram lost records");

        // A new reader for each run starts with no bytes left from the run before.
        KX::WagonStreamReader reader;
        handed = 0;
        timer.start();
        // The pieces ignore frame boundaries, so the reader has to join frames across calls; qMin
        // shortens the last piece to what is left. The sum of feed's results must equal
        // streamFrames.
        for (int at = 0; at < stream.size(); at += 1500)
            handed += reader.feed(stream.constData() + at, qMin(1500, stream.size() - at), {});
        streamMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (handed != streamFrames)
            return fail("the stream lost frames");
    }

    std::printf(
        "wagon frames: status request %zu bytes, status confirmation frame %d bytes, datagram %d bytes"
        " of 1000 records, stream %d bytes of %d frames; %d runs; %s (crc %08x)\n",
        codec.encodeMessage(statusRequest).size(), statusFrame.size(), datagram.size(), stream.size(),
        streamFrames, runs, loadAverageText().c_str(), crcSeen);
    std::printf("%-38s %-4s %9s %9s %9s %9s\n", "", "", "median", "p95", "max", "target");
    printRow("CRC-32 over 4 MiB (at least)", "MB/s", crcMBs, 300.0, true);
    // Encode and decode have no target of their own, only their sum has, so these two rows print
    // "-" instead of going through printRow.
    std::printf("%-38s %-4s %9.3f %9.3f %9.3f %9s\n", "status request encode", "us",
                percentile(encodeUs, 0.5), percentile(encodeUs, 0.95), percentile(encodeUs, 1.0), "-");
    std::printf("%-38s %-4s %9.3f %9.3f %9.3f %9s\n", "status confirmation frame decode", "us",
                percentile(decodeUs, 0.5), percentile(decodeUs, 0.95), percentile(decodeUs, 1.0), "-");
    printRow("status encode + decode", "us", pairUs, 5.0);
    printRow("datagram of 1000 records decode", "ms", datagramMs, 0.5);
    printRow("stream reader, 4 MiB in 1500 B pieces", "ms", streamMs, 20.0);
    // A missed target shows only in the table; the exit status is 1 just when a decode check
    // fails.
    return 0;
}
