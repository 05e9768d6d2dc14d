#pragma once

// Helpers of the wagon schema tests: hex bytes, deterministic serialising,
// Debian's protoc as an independent encoder and decoder of the project's
// own schema files, and a capture of the protobuf runtime's log.

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SchemaTools {

// "0A 02 4C 31" (spaces optional) as bytes.
inline std::string bytes(const char *hex)
{
    const QByteArray raw = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    return std::string(raw.constData(), std::size_t(raw.size()));
}

// Bytes as "0a 02 4c 31", for readable failures.
inline QByteArray hex(const std::string &data)
{
    return QByteArray(data.data(), int(data.size())).toHex(' ');
}

// The message's bytes with map entries in key order.
inline std::string serialize(const google::protobuf::Message &message)
{
    std::string out;
    {
        google::protobuf::io::StringOutputStream stream(&out);
        google::protobuf::io::CodedOutputStream coded(&stream);
        coded.SetSerializationDeterministic(true);
        message.SerializeToCodedStream(&coded);
    }
    return out;
}

// The folder of the project's schema files.
inline QString schemaFolder()
{
    return qEnvironmentVariable("TARVEL_SOURCE_DIR") + QStringLiteral("/src/wagon/proto");
}

// Runs Debian's protoc on the project's schema files with `mode`
// ("--encode", "--decode" or "--decode_raw") for the message of full name
// `type` (defined in `file`), `input` on its standard input. Returns its
// standard output; `ok` tells whether it ran and exited with 0.
inline QByteArray protoc(const QString &mode, const QString &type, const QString &file,
                         const QByteArray &input, bool *ok)
{
    QStringList args{QStringLiteral("--proto_path=") + schemaFolder()};
    if (mode == QLatin1String("--decode_raw")) {
        args << mode;
    } else {
        args << mode + QLatin1Char('=') + type;
        if (mode == QLatin1String("--encode"))
            args << QStringLiteral("--deterministic_output");
        args << file;
    }
    QProcess process;
    process.start(QStringLiteral("protoc"), args);
    *ok = process.waitForStarted(30000);
    if (!*ok)
        return {};
    process.write(input);
    process.closeWriteChannel();
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    if (!*ok)
        qWarning("protoc %s: %s", qPrintable(args.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// Collects the protobuf runtime's log lines while it lives (one at a time).
class LogCapture
{
public:
    LogCapture()
    {
        lines().clear();
        m_previous = google::protobuf::SetLogHandler(&LogCapture::handle);
    }
    ~LogCapture() { google::protobuf::SetLogHandler(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static std::vector<std::string> &lines()
    {
        static std::vector<std::string> captured;
        return captured;
    }
    static bool contains(const std::string &text)
    {
        for (const std::string &line : lines()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    static void handle(google::protobuf::LogLevel, const char *, int, const std::string &message)
    {
        lines().push_back(message);
    }
    google::protobuf::LogHandler *m_previous = nullptr;
};

// A message built by a test row.
using Builder = std::function<std::shared_ptr<google::protobuf::Message>()>;

template <typename M> Builder build(std::function<void(M &)> fill)
{
    return [fill]() {
        auto message = std::make_shared<M>();
        fill(*message);
        return std::shared_ptr<google::protobuf::Message>(message);
    };
}

} // namespace SchemaTools

Q_DECLARE_METATYPE(SchemaTools::Builder)
