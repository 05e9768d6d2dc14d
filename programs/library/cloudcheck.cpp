/*
 * Finds out whether the library upload server answers by running an SFTP client against it and
 * watching what the client prints. run() starts the process, shows a progress dialog and waits in
 * steps inside local event loops. Meanwhile classify() turns each arrival of output into m_state,
 * and leaving Running is what cuts the waits short. A client that stays silent, ends without
 * output or cannot be found leads to Failed.
 */
#include "cloudcheck.h"

#include "platform/logcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

const char *const CloudCheck::TimedOutLine = "FATAL ERROR: Network error: Connection timed out\r\n";
const char *const CloudCheck::LongerText = "This is taking longer than expected...";
const char *const CloudCheck::FailureText = "Cannot connect to Tarvel Server.";

CloudCheck::CloudCheck(const SystemConfig &config, QObject *parent) : CloudCheck(config, Options(), parent) {}

CloudCheck::CloudCheck(const SystemConfig &config, const Options &options, QObject *parent)
    : QObject(parent), m_config(config), m_options(options)
{
    // Connected once here, so repeated calls of run() do not stack up handlers.
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { classify(QProcess::StandardError); });
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { classify(QProcess::StandardOutput); });
}

CloudCheck::~CloudCheck()
{
    endClient();
    delete m_dialog;
}

QStringList CloudCheck::clientArguments(const SystemConfig &config)
{
    // The target has the form account@host:folder; -batch keeps the client from stopping at a
    // prompt.
    return {QStringLiteral("-sftp"), QStringLiteral("-batch"), QStringLiteral("./"),
            config.libraryUploadAccount() + QLatin1Char('@') + config.libraryUploadHost() + QLatin1Char(':') +
                config.libraryUploadFolder()};
}

QString CloudCheck::clientProgram(const SystemConfig &config)
{
    QString client = config.libraryUploadClient();
    if (client.isEmpty())
        client = QStandardPaths::findExecutable(QStringLiteral("pscp"));
    // A configured relative path is refused like a missing client, and run() then starts nothing.
    if (client.isEmpty() || !QDir::isAbsolutePath(client))
        return QString();
    return client;
}

void CloudCheck::classify(QProcess::ProcessChannel channel)
{
    // Each arrival is read whole from its own channel and decides afresh.
    m_process.setReadChannel(channel);
    const QString text = QString::fromLocal8Bit(m_process.readAll());
    // Only an arrival equal to the whole line counts as a timeout; other text means Reachable,
    // even after an earlier TimedOut.
    m_state = text == QLatin1String(TimedOutLine) ? TimedOut : Reachable;
}

int CloudCheck::run()
{
    m_state = NotStarted;
    if (m_config.libraryUploadHost().isEmpty()) {
        qCDebug(lcLibrary) << "CloudCheck: no library server configured; nothing contacted";
        m_state = Reachable;
        return m_state;
    }

    const QString client = clientProgram(m_config);
    if (client.isEmpty())
        qCDebug(lcLibrary) << "CloudCheck: no SFTP client to run";
    else
        m_process.start(client, clientArguments(m_config), QIODevice::ReadWrite);
    // Set even without a client: waitStep() then returns at once, the steps pass without delay and
    // the check ends in Failed.
    m_state = Running;

    m_dialog = new QProgressDialog;
    m_dialog->setLabelText(QStringLiteral("Trying to Connect to TARVEL Cloud @ ") +
                           m_config.libraryUploadHost() + QStringLiteral("..."));
    m_dialog->setCancelButton(nullptr);
    m_dialog->setWindowTitle(QStringLiteral("TARVEL"));
    m_dialog->setRange(0, 100);
    m_dialog->setMinimumDuration(0);
    // Without these two the dialog would reset and hide itself on reaching 100.
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->setValue(0);
    m_dialog->show();
    emit progressChanged(0, m_dialog->labelText());

    waitStep(m_options.firstWaitMs);
    setValue(m_dialog->value() + 10);
    // Each wait adds 10: with moreWaits at 3, an unanswered check shows 10, 20, 30, 40. The longer
    // text comes at 30, before the third extra wait.
    for (int i = 0; i < m_options.moreWaits && m_state == Running; ++i) {
        if (i == 2)
            setLabel(QLatin1String(LongerText));
        waitStep(m_options.waitMs);
        setValue(m_dialog->value() + 10);
    }

    // Waiting for the end can still deliver output to classify(), so the verdict is read only
    // afterwards.
    endClient();
    if (m_state == Reachable) {
        m_dialog->close();
    } else {
        setValue(0);
        setLabel(QLatin1String(FailureText));
        setValue(0);
        pause(m_options.failurePauseMs);
        m_state = Failed;
    }
    delete m_dialog;
    // Keeps the destructor from deleting the dialog a second time.
    m_dialog = nullptr;
    return m_state;
}

void CloudCheck::waitStep(int ms)
{
    if (m_state != Running || m_process.state() == QProcess::NotRunning)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // the waits are the check's timing
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
    connect(&m_process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // The loop is also the context object of these connections, so they end with it and the
    // captured reference cannot dangle.
    auto stopOnState = [this, &loop] {
        if (m_state != Running)
            loop.quit();
    };
    // Queued, so the state is looked at after classify() has handled the same arrival.
    connect(&m_process, &QProcess::readyReadStandardError, &loop, stopOnState, Qt::QueuedConnection);
    connect(&m_process, &QProcess::readyReadStandardOutput, &loop, stopOnState, Qt::QueuedConnection);
    timer.start(ms);
    loop.exec();
    // Output that arrived together with the end is classified before the
    // next decision.
    if (m_process.bytesAvailable() > 0 || m_process.state() == QProcess::NotRunning) {
        QCoreApplication::processEvents();
    }
}

void CloudCheck::pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void CloudCheck::setValue(int value)
{
    m_dialog->setValue(value);
    emit progressChanged(value, m_dialog->labelText());
}

void CloudCheck::setLabel(const QString &text)
{
    m_dialog->setLabelText(text);
    emit progressChanged(m_dialog->value(), text);
}

void CloudCheck::endClient()
{
    if (m_process.state() != QProcess::NotRunning) {
        // kill() does not wait, so up to 30 seconds are allowed for the process to end.
        m_process.kill();
        m_process.waitForFinished(30000);
    }
}
