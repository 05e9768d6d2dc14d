// Pozyx tracking benchmark.
//
// One Pozyx IO device with 100 discovered tags and six non-empty formula
// expressions handles one "tags" message (every tag moved) as it would
// every 20 ms: the time per message, p50 and p99, against the target of
// 5 ms (a quarter of the 20 ms engine tick). For comparison the same
// six hundred evaluations done by pasting the values into the expression
// text and making a fresh script engine for each.
//
//   ../shared/tools/isolated build/bench/bench_pozyx [messages, default 200]

#include "framework/iotestdevice.h"
#include "io/io.h"
#include "platform/mqtt/mqttclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScriptEngine>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Tags = 100;
const char *const Expressions[6] = {"x/10", "y/10", "z/10 + 100", "Math.max(x, y) - z", "x*1.5", "-y"};

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

QByteArray tagsMessage(int step)
{
    QJsonArray tags;
    for (int tag = 0; tag < Tags; ++tag) {
        const QJsonObject xyz{{"x", 1000 + tag + step}, {"y", -2000 - tag - step}, {"z", 300 + step % 7}};
        tags.append(QJsonObject{{"version", "2.0"},
                                {"success", true},
                                {"tagId", QString::number(tag)},
                                {"data", QJsonObject{{"coordinates", xyz}}}});
    }
    return QJsonDocument(tags).toJson(QJsonDocument::Compact);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// ms per call: p50 and p99.
std::pair<double, double> measure(int count, const std::function<void(int)> &f)
{
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        f(i);
        ms.push_back(double(timer.nsecsElapsed()) / 1.0e6);
    }
    return {percentile(ms, 0.5), percentile(ms, 0.99)};
}

// The six evaluations of one tag as pasted text in fresh engines.
void pastedEvaluation(int x, int y, int z)
{
    const QString values[6] = {QString::number(x), QString::number(y), QString::number(z), "0", "0", "0"};
    static const QString names[6] = {"x", "y", "z", "p", "t", "r"};
    for (const char *expression : Expressions) {
        QString text = QString::fromLatin1(expression);
        for (int i = 0; i < 6; ++i)
            text.replace(names[i], values[i]);
        QScriptEngine engine;
        engine.evaluate(text, QString(), 1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quiet);
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(10, QByteArray(argv[1]).toInt()) : 200;

    QJsonObject expressions;
    const char *const keys[6] = {"x-expression", "y-expression", "z-expression",
                                 "p-expression", "t-expression", "r-expression"};
    for (int i = 0; i < 6; ++i)
        expressions.insert(keys[i], Expressions[i]);
    // Port 1 of loopback: the device never reaches a broker; messages are handed in.
    IoTestDevice::Handle io = IoTestDevice::backEnd("127.0.0.1", 1, "pozyx", {}, expressions);
    io->setDiscover(true, false);
    io->processMqttMessage(QMQTT::Message(0, "tags", tagsMessage(0)));
    std::printf("cells: %d\n", int(IoTestDevice::cells(*io).size()));

    std::vector<QByteArray> payloads;
    for (int i = 1; i <= messages; ++i)
        payloads.push_back(tagsMessage(i));
    const auto own = measure(
        messages, [&](int i) { io->processMqttMessage(QMQTT::Message(0, "tags", payloads[size_t(i)])); });
    std::printf("one engine, compiled formulas: %.2f ms p50, %.2f ms p99 per message (target <= 5 ms)\n",
                own.first, own.second);

    const int pastedMessages = std::max(3, messages / 20);
    const auto pasted = measure(pastedMessages, [](int step) {
        for (int tag = 0; tag < Tags; ++tag)
            pastedEvaluation(1000 + tag + step, -2000 - tag - step, 300 + step % 7);
    });
    std::printf("fresh engine per evaluation:   %.2f ms p50, %.2f ms p99 per message (%d messages)\n",
                pasted.first, pasted.second, pastedMessages);
    return 0;
}
