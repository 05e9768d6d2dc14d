// Measurement side of the logger: routing and uploads.
#include "show/logger.h"

#include "core/appproperties.h"
#include "core/systemconfig.h"
#include "core/version.h"
#include "platform/logcategories.h"
#include "show/showdata.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

const char *const kLoggerUploadPrefix = "Logger:";
// Both names label dynamic properties that postDefault() puts on a reply and
// defaultReplyFinished() reads back; the one finished slot learns from them which batch the reply
// belongs to.
const char *const kFileProperty = "tarvelMeasurementFile";
const char *const kBodyProperty = "tarvelMeasurementBody";
QString traceText(const QByteArray &body)
{
    return QString::fromUtf8(body.left(2000));
}

// A server's error: its trace every time (a debug trace), and once per
// condition, at info level, what it means for the measurements (`kept`).
// A server that is not reached "does not answer"; one that answers with an
// error "refuses" them.
void traceServerError(ConditionReporter *report, const QString &server, const QString &description,
                      const QString &where, QNetworkReply::NetworkError error, int status,
                      const QString &kept)
{
    qCDebug(lcLog).noquote() << server + QStringLiteral(" Influx Server error: ") +
                                    QString::number(int(error));
    // The condition is the numeric Qt error, not the HTTP status: going from connection refused
    // (1) to host not found (3) is a new condition, while two statuses that Qt maps to the same
    // error count as one.
    if (!report->changed(QString::number(int(error))))
        return;
    // Codes below 100 are those of the connection (refused, closed, not
    // found, timed out); above, the server answered.
    const QString what = int(error) < 100 ? QStringLiteral("does not answer")
                                          : QStringLiteral("refuses the measurements (HTTP %1)").arg(status);
    // The five texts go in through one arg() call, which fills all places in a single pass; a
    // percent sign inside an address or path is therefore not taken for a placeholder.
    qCInfo(lcLog).noquote() << QStringLiteral("%1 the %2 at %3 %4; %5")
                                   .arg(QLatin1String(kLoggerUploadPrefix), description, where, what, kept);
}

} // namespace

// Must run before the interval getters, the ticks and the reply slots, which use the timers and
// managers without a null check. The managers and connections come first, then the stored files,
// then the periodic uploads, and last the measurements about this program.
void Logger::setUpMeasurements()
{
    // No host configured: no default log server, nothing is sent (and
    // nothing said about it); the measurements are stored as they would be
    // while a server does not answer.
    const QString host = SystemConfig::global().logServerHost();
    // An empty host leaves m_defaultUrl empty, and defaultUploadTick() takes that as its sign to
    // post nothing; processLog() goes on collecting all the same.
    if (!host.isEmpty()) {
        m_defaultUrl.setScheme(QStringLiteral("http"));
        m_defaultUrl.setHost(host);
        m_defaultUrl.setPort(m_options.defaultServerPort);
        m_defaultUrl.setPath(QStringLiteral("/write"));
        m_defaultUrl.setQuery(QStringLiteral("db=brx"));
    }

    m_defaultTimer = new QTimer(this);
    m_defaultTimer->setInterval(DefaultUploadIntervalMs);
    connect(m_defaultTimer, &QTimer::timeout, this, &Logger::defaultUploadTick);
    m_defaultManager = new QNetworkAccessManager(this);
    // One slot handles all replies of a manager. Each server has its own manager, so a custom
    // reply cannot reach the code that removes measurements from m_defaultLog.
    connect(m_defaultManager, &QNetworkAccessManager::finished, this, &Logger::defaultReplyFinished);
    m_customTimer = new QTimer(this);
    m_customTimer->setInterval(CustomUploadIntervalMs);
    connect(m_customTimer, &QTimer::timeout, this, &Logger::customUploadTick);
    m_customManager = new QNetworkAccessManager(this);
    connect(m_customManager, &QNetworkAccessManager::finished, this, &Logger::customReplyFinished);

    if (m_showData) {
        // The measurement lives for the emit only: a direct call is required.
        connect(m_showData, qOverload<MeasurementLog *>(&ShowData::log), this,
                qOverload<MeasurementLog *>(&Logger::processLog), Qt::DirectConnection);
    }
    // Connected before requestUptimeReport() is called below, so a report emitted during that call
    // is not missed.
    if (m_appProperties) {
        connect(m_appProperties, qOverload<qlonglong, qlonglong>(&AppProperties::uptimeReport), this,
                &Logger::uptimeReported);
    }

    uploadMeasurementFiles();
    if (m_options.startTimers) {
        m_defaultTimer->start();
        m_customTimer->start();
    }
    if (m_appProperties)
        m_appProperties->requestUptimeReport();

    // value() gives an empty string for a part that is not there, and toInt() gives 0 for text
    // that is no number: "1.5" is reported as Major 1, Minor 5, Patch 0.
    const QStringList version = QStringLiteral(TARVEL_VERSION_TEXT).split(QLatin1Char('.'));
    MeasurementLog app;
    app.measurement(QStringLiteral("App"))
        .tag(QStringLiteral("Name"), QStringLiteral("TARVEL"))
        .field(QStringLiteral("Major"), version.value(0).toInt())
        .field(QStringLiteral("Minor"), version.value(1).toInt())
        .field(QStringLiteral("Patch"), version.value(2).toInt())
        .field(QStringLiteral("Version"), QStringLiteral(TARVEL_VERSION_TEXT))
        .timeNow();
    processLog(&app);
}

QString Logger::measurementsFolder() const
{
    return m_dataFolder + QStringLiteral("/measurements");
}

QString Logger::rejectedFolder() const
{
    return measurementsFolder() + QStringLiteral("/rejected");
}

bool Logger::ensureMeasurementsFolder() const
{
    if (QDir().mkpath(measurementsFolder()))
        return true;
    qCWarning(lcLog) << kLoggerUploadPrefix << "cannot create" << measurementsFolder();
    return false;
}

int Logger::defaultUploadInterval() const
{
    return m_defaultTimer->interval();
}

int Logger::customUploadInterval() const
{
    return m_customTimer->interval();
}

// Sorts by the measurement's last name: "TARVEL" goes to the custom server's log, everything else
// to the default one. Each log is bounded right after the append, so neither stays above
// maxPendingMeasurements between uploads, even while no timer runs.
void Logger::processLog(MeasurementLog *measurement)
{
    if (!measurement || measurement->isEmpty())
        return;
    if (measurement->lastName() == QLatin1String("TARVEL")) {
        m_customLog.append(*measurement);
        boundCustomLog();
        return;
    }
    if (m_appProperties)
        measurement->tag(QStringLiteral("App ID"), m_appProperties->appIdText());
    m_defaultLog.append(*measurement);
    boundDefaultLog();
}

void Logger::uptimeReported(qlonglong totalTime, qlonglong sessionTime)
{
    MeasurementLog uptime;
    uptime.measurement(QStringLiteral("Uptime"))
        .tag(QStringLiteral("Name"), m_appProperties ? m_appProperties->appName() : QString())
        .field(QStringLiteral("Total"), qint64(totalTime))
        .field(QStringLiteral("Session"), qint64(sessionTime))
        .timeNow();
    processLog(&uptime);
}

// Each toLineProtocol(true) call takes measurements out of the log and gives their text, until the
// limit holds. With a limit of 1000, a count of 1001 and a call that takes 400, 601 remain and one
// pass is enough. The loop relies on each call shrinking the log.
void Logger::boundDefaultLog()
{
    if (m_defaultLog.count() <= m_options.maxPendingMeasurements)
        return;
    // The oldest measurements move to files, which go out once the server
    // takes uploads again. Marks of a batch in flight are lost with them, so
    // its reply removes nothing: at worst a measurement is sent twice.
    int moved = 0;
    while (m_defaultLog.count() > m_options.maxPendingMeasurements) {
        const int before = m_defaultLog.count();
        const QByteArray text = m_defaultLog.toLineProtocol(true);
        const int taken = before - m_defaultLog.count();
        // Empty text means that nothing could be formed into lines, so no file is made for it. The
        // folder comes first: without it createMeasurementFile() is not tried.
        if (!text.isEmpty() &&
            (!ensureMeasurementsFolder() || createMeasurementFile(measurementsFolder(), text).isEmpty())) {
            qCWarning(lcLog) << kLoggerUploadPrefix << taken
                             << "measurements lost: the measurement file could not be written";
            // Goes on after a failed write: the limit on memory holds even when the disk takes
            // nothing, at the price of the batch just taken out.
            continue;
        }
        moved += taken;
    }
    if (moved > 0) {
        qCWarning(lcLog) << kLoggerUploadPrefix << moved
                         << "measurements waiting for the log server moved to a measurement file";
        m_storedFilesWaiting = true;
        pruneStoredFiles();
    }
}

void Logger::boundCustomLog()
{
    int dropped = 0;
    while (m_customLog.count() > m_options.maxPendingMeasurements) {
        const int before = m_customLog.count();
        // The returned text is discarded: the call is made only to take measurements out, as this
        // log has no files to fall back on.
        m_customLog.toLineProtocol(true);
        dropped += before - m_customLog.count();
    }
    if (dropped > 0)
        qCWarning(lcLog) << kLoggerUploadPrefix << dropped
                         << "measurements for the custom server dropped (backlog full)";
}

void Logger::defaultUploadTick()
{
    // One upload at a time. The log has one set of sent marks and removeSent() drops what is
    // marked, so with a second batch in flight the first reply would remove measurements whose own
    // reply is still open.
    if (m_defaultUrl.isEmpty() || m_defaultLog.isEmpty() || !m_uploadingFile.isEmpty() ||
        m_defaultInFlight > 0)
        return;
    // With false the measurements stay in the log until the reply decides about them; a failed
    // upload needs no putting back.
    const QByteArray text = m_defaultLog.toLineProtocol(false);
    if (text.isEmpty()) {
        // Only measurements that cannot form a line: they leave unsent.
        m_defaultLog.removeSent();
        return;
    }
    uploadMeasurements(text);
}

void Logger::uploadMeasurements(const QByteArray &text)
{
    postDefault(text, QString());
}

void Logger::postDefault(const QByteArray &text, const QString &file)
{
    QNetworkRequest request(m_defaultUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // A silent server must not hold the request open without end: while m_defaultInFlight is above
    // 0, defaultUploadTick() sends nothing.
    request.setTransferTimeout(m_options.requestTimeoutMs);
    QNetworkReply *reply = m_defaultManager->post(request, text);
    reply->setProperty(kFileProperty, file);
    // The text is kept on the reply for setAside(); a stored file still has its content on disk
    // and needs only its name.
    if (file.isEmpty())
        reply->setProperty(kBodyProperty, text);
    ++m_defaultInFlight;
}

void Logger::defaultReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    m_defaultInFlight = qMax(0, m_defaultInFlight - 1);
    const QString file = reply->property(kFileProperty).toString();
    const QNetworkReply::NetworkError error = reply->error();
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto finishFile = [this, &file] {
        if (!file.isEmpty() && m_uploadingFile == file)
            m_uploadingFile.clear();
    };

    // Tested before the general error, because Qt reports a 400 as an error too; in that branch
    // the batch would be kept and sent again and again, holding up everything behind it.
    if (status == 400) {
        // Malformed for the server: sending it again cannot succeed.
        qCWarning(lcLog) << kLoggerUploadPrefix
                         << "the log server refused a batch as malformed; set aside:" << traceText(body);
        setAside(reply->property(kBodyProperty).toByteArray(), file);
        if (file.isEmpty()) {
            m_defaultLog.removeSent();
            if (!m_backlogFile.isEmpty())
                writeMeasurements(); // the backlog file must not bring the batch back
        } else {
            finishFile();
            uploadMeasurementFiles();
        }
    } else if (error != QNetworkReply::NoError) {
        traceServerError(&m_defaultServerReport, QStringLiteral("TARVEL"), QStringLiteral("log server"),
                         m_defaultUrl.host() + QLatin1Char(':') + QString::number(m_defaultUrl.port()), error,
                         status,
                         QStringLiteral("measurements are kept in %1 and sent when it answers")
                             .arg(QDir::toNativeSeparators(measurementsFolder())));
        if (!body.isEmpty())
            qCDebug(lcLog).noquote() << QStringLiteral("TARVEL Influx Server response: ") + traceText(body);
        m_defaultTimer->setInterval(DefaultErrorIntervalMs);
        writeMeasurements();
        if (!file.isEmpty()) {
            // The file stays for a later attempt; the periodic uploads go on.
            finishFile();
            m_storedFilesWaiting = true;
        }
        emit measurementReplyHandled(false, status);
        // Returns before the report is cleared below; otherwise the same failure would count as
        // new every time and repeat its info line.
        return;
    } else if (body.isEmpty()) {
        // Only an empty body without an error counts as accepted, and only here is a sent batch or
        // file removed as delivered.
        if (!file.isEmpty()) {
            if (!QFile::remove(file))
                qCWarning(lcLog) << kLoggerUploadPrefix << "cannot delete the sent measurement file" << file;
            finishFile();
            uploadMeasurementFiles();
        } else {
            m_defaultLog.removeSent();
            if (m_defaultLog.isEmpty())
                writeMeasurements(); // removes a backlog file whose content has all been taken
            if (m_storedFilesWaiting && m_uploadingFile.isEmpty())
                uploadMeasurementFiles();
        }
    } else {
        // An answer with text is not taken as acceptance: a batch stays in the log and a file
        // stays on disk for a later attempt.
        qCDebug(lcLog).noquote() << QStringLiteral("TARVEL Influx Server response: ") + traceText(body);
        if (!file.isEmpty()) {
            finishFile();
            m_storedFilesWaiting = true;
        }
    }
    m_defaultServerReport.clear(); // the server answered
    // The count is what remains after this reply: exactly BacklogCount still gives the normal
    // interval, one more gives the backlog interval.
    m_defaultTimer->setInterval(m_defaultLog.count() > BacklogCount ? DefaultBacklogIntervalMs
                                                                    : DefaultUploadIntervalMs);
    emit measurementReplyHandled(false, status);
}

void Logger::customUploadTick()
{
    if (m_customLog.isEmpty() || m_customInFlight > 0)
        return;
    // Takes the batch out before it is sent, unlike the default log, so a failed post loses it.
    // This also drains the log while no custom URL is set.
    const QByteArray text = m_customLog.toLineProtocol(true);
    if (!text.isEmpty())
        uploadCustomMeasurements(text);
}

void Logger::uploadCustomMeasurements(const QByteArray &text)
{
    const QString urlText = m_appProperties ? m_appProperties->customLoggingUrl().trimmed() : QString();
    if (urlText.isEmpty())
        return;
    // Tolerant mode repairs odd characters but adds no scheme: "server:8086/write" parses with the
    // scheme "server" and is refused below, as is "server/write", which has no host.
    const QUrl url(urlText, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // This point is reached on every tick with data, so the text last complained about is
        // remembered; a different bad URL warns again.
        if (m_warnedCustomUrl != urlText) {
            // Without user info or query, which may carry a password.
            qCWarning(lcLog) << kLoggerUploadPrefix << "the custom logging URL"
                             << url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                             << "is not an http(s) address; its measurements are dropped";
            m_warnedCustomUrl = urlText;
        }
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(m_options.requestTimeoutMs);
    m_customManager->post(request, text);
    ++m_customInFlight;
}

void Logger::customReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    m_customInFlight = qMax(0, m_customInFlight - 1);
    const QNetworkReply::NetworkError error = reply->error();
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error != QNetworkReply::NoError) {
        // The address comes from the reply, not from the settings, which may have changed since
        // the post.
        traceServerError(
            &m_customServerReport, QStringLiteral("Custom Cloud"), QStringLiteral("custom log server"),
            reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery), error,
            status, QStringLiteral("its measurements are dropped until it takes them again"));
        if (!body.isEmpty())
            qCDebug(lcLog).noquote() << QStringLiteral("Custom Cloud Influx Server response: ") +
                                            traceText(body);
        m_customTimer->setInterval(CustomErrorIntervalMs);
    } else {
        m_customServerReport.clear();
        if (!body.isEmpty())
            qCDebug(lcLog).noquote() << QStringLiteral("Custom Cloud Influx Server response: ") +
                                            traceText(body);
        m_customTimer->setInterval(CustomUploadIntervalMs);
    }
    // The first argument names the server: true for the custom one, false for the default one in
    // defaultReplyFinished().
    emit measurementReplyHandled(true, status);
}
