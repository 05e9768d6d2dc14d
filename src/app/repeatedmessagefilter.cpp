#include "app/repeatedmessagefilter.h"

#include <QMutexLocker>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<QtMessageHandler> nextHandler{nullptr};

// Never destroyed: messages may still come from static destructors at exit.
RepeatedMessageFilter &programFilter()
{
    static RepeatedMessageFilter *const filter = new RepeatedMessageFilter;
    return *filter;
}

void filterMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString text = message;
    if (!programFilter().admit(context.category, type, &text))
        return;
    // Null only while install() runs, which the programs call before they
    // start any thread.
    if (const QtMessageHandler next = nextHandler.load())
        next(type, context, text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool isPowerOfTen(qint64 count)
{
    while (count >= 10 && count % 10 == 0)
        count /= 10;
    return count == 1;
}

} // namespace

QString RepeatedMessageFilter::ownWords(const char *category, const QString &text)
{
    // Qt Multimedia's PulseAudio plugin, once per process, when no sound
    // server answers: every sound device of the intercom is missing.
    if ((!category || std::strcmp(category, "default") == 0) &&
        text == QLatin1String("PulseAudioService: pa_context_connect() failed"))
        return QStringLiteral("Intercom: no sound server (PulseAudio) answers on this machine; the intercom "
                              "has no audio (no microphone, no speaker)");
    return QString();
}

bool RepeatedMessageFilter::admit(const char *category, QtMsgType type, QString *text)
{
    if (type == QtFatalMsg || (category && std::strncmp(category, "tarvel.", 7) == 0))
        return true;
    const QString own = ownWords(category, *text);
    if (!own.isEmpty())
        *text = own;
    const QString key = QLatin1String(category ? category : "") + QChar(0x1f) + *text;
    qint64 count = 0;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_counts.find(key);
        if (it == m_counts.end()) {
            if (m_counts.size() >= MaxTexts)
                return true;
            it = m_counts.insert(key, 0);
        }
        count = ++it.value();
    }
    if (!isPowerOfTen(count))
        return false;
    if (count > 1)
        *text += QStringLiteral(" (%1 times so far)").arg(count);
    return true;
}

QtMessageHandler RepeatedMessageFilter::install()
{
    programFilter(); // built before any message can arrive
    const QtMessageHandler previous = qInstallMessageHandler(filterMessage);
    if (previous != filterMessage)
        nextHandler.store(previous);
    return nextHandler.load();
}
