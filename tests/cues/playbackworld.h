#pragma once

#include "core/showsettings.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "framework/logicshow.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

// Generous bound of every wait on the mirror (ms): the commands and the
// 100 ms status delta pass through the event loop of a loaded machine.
constexpr int kPlaybackWait = 10000;

// A show with simulated devices, the logic and time modules on, and its
// mirror (LogicShow): the playback windows sit on the mirror; the engine
// ticks only when the test steps it.
struct PlaybackWorld
{
    PlaybackWorld() { show.backEnd()->showSettings()->setTimeModule(true, false); }

    MirrorPair &pair() { return show.pair(); }
    ShowData *mirror() const { return show.mirror(); }
    Playback *mirrorPlayback(int number) const
    {
        return show.mirror()->pbHolder()->playbacks().value(number - 1, nullptr);
    }

    // Delivers what the mirror has sent so far (the pair's queued hop).
    static void flush() { QCoreApplication::sendPostedEvents(); }
    // The names of the commands the mirror sent, in order.
    QStringList commands()
    {
        flush();
        return pair().commandsToBackEnd();
    }
    // The commands by that name the mirror sent for a playback.
    int sent(const QString &command, int number)
    {
        flush();
        int count = 0;
        for (const MirrorPair::Message &message : pair().toBackEnd()) {
            if (message.command == command &&
                message.data.value(QStringLiteral("playback")).toInt() == number)
                ++count;
        }
        return count;
    }
    // The commands whose name begins with "playback-".
    int playbackCommands()
    {
        flush();
        int count = 0;
        for (const MirrorPair::Message &message : show.pair().toBackEnd()) {
            if (message.command.startsWith(QLatin1String("playback-")))
                ++count;
        }
        return count;
    }
    QJsonObject lastData(const QString &command)
    {
        flush();
        const auto &messages = pair().toBackEnd();
        for (int i = messages.size() - 1; i >= 0; --i) {
            if (messages.at(i).command == command)
                return messages.at(i).data;
        }
        return {};
    }

    LogicShow show{2};
};
