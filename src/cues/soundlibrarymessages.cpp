/*
 * Replaces the printing of ALSA and JACK with handlers that count messages and keep the text of
 * the first. The handler that raises the count from 0 writes the buffer alone and then sets
 * firstStored; first() reads the buffer only after seeing that flag. reportOnce() turns the count
 * and the text into a single log line.
 */
#include "cues/soundlibrarymessages.h"

#include "platform/logcategories.h"

#include <QDebug>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace {
const char *const kSoundLibraryMessagesPrefix = "SoundLibraryMessages:";

// The first message, written once by the handler that counted it first.
constexpr int kFirstSize = 512;
char firstMessage[kFirstSize];
std::atomic<int> messageCount{0};
std::atomic_bool firstStored{false};
std::atomic_bool reported{false};

// ALSA's own layout: "ALSA lib file:line:(function) text[: error]".
__attribute__((format(printf, 5, 6))) void alsaHandler(const char *file, int line, const char *function,
                                                       int err, const char *fmt, ...)
{
    // fetch_add() returns the old count, so of two threads arriving together one gets 0 and
    // writes, while the other gets 1 and leaves.
    if (messageCount.fetch_add(1) != 0)
        return;
    int used = std::snprintf(firstMessage, kFirstSize, "ALSA lib %s:%d:(%s) ", file ? file : "?", line,
                             function ? function : "?");
    // snprintf() returns the length the full text would have had. A prefix of 40 leaves 472 bytes
    // for the message; with 512 or more the buffer is full and nothing is added.
    if (used >= 0 && used < kFirstSize && fmt) {
        va_list args;
        va_start(args, fmt);
        const int text = std::vsnprintf(firstMessage + used, size_t(kFirstSize - used), fmt, args);
        va_end(args);
        if (text > 0)
            used += text;
    }
    if (err && used >= 0 && used < kFirstSize)
        std::snprintf(firstMessage + used, size_t(kFirstSize - used), ": %s", snd_strerror(err));
    // The release pairs with the acquire in first(): whoever sees the flag also sees the finished
    // text.
    firstStored.store(true, std::memory_order_release);
}

void jackHandler(const char *message)
{
    if (messageCount.fetch_add(1) != 0)
        return;
    std::snprintf(firstMessage, kFirstSize, "JACK: %s", message ? message : "");
    firstStored.store(true, std::memory_order_release);
}
} // namespace

void SoundLibraryMessages::install()
{
    snd_lib_error_set_handler(alsaHandler);
    jack_set_error_function(jackHandler);
    // JACK's information messages share the handler for errors, so they are counted as well.
    jack_set_info_function(jackHandler);
}

int SoundLibraryMessages::count()
{
    return messageCount.load();
}

QString SoundLibraryMessages::first()
{
    // Empty also for the short time in which a message is counted but its text is not finished.
    if (!firstStored.load(std::memory_order_acquire))
        return QString();
    return QString::fromLocal8Bit(firstMessage).trimmed();
}

bool SoundLibraryMessages::reportOnce()
{
    const int messages = count();
    // The count is tested first, so that a call without messages does not use up the one report.
    // exchange() lets a single thread through.
    if (messages == 0 || reported.exchange(true))
        return false;
    qCDebug(lcCues).noquote()
        << kSoundLibraryMessagesPrefix << messages
        << "messages of the sound libraries while probing the audio devices, not shown; the first:"
        << first();
    return true;
}
