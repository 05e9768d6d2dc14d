// The upload page of the library window: the SFTP client as a separate
// process, its output and errors shown as they arrive.
#include "core/systemconfig.h"
#include "librarywidget.h"
#include "motion/library/library.h"
#include "ui_librarywidget.h"

#include <QScrollBar>
#include <QStandardPaths>
#include <QTextCursor>

namespace {

// Text up to the first zero byte, as UTF-8.
QString uploaderClientText(const QByteArray &data)
{
    // Without a zero byte indexOf gives -1 and the whole block is used. The bytes "ab", zero, "cd"
    // give "ab"; a leading zero gives an empty text.
    const int zero = data.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? data : data.left(zero));
}

} // namespace

void LibraryWidget::appendUploaderText(const QString &text)
{
    QTextEdit *view = ui->uploaderText;
    // insertPlainText writes at the cursor and replaces a selection. The user may have clicked or
    // selected in the view, so the cursor goes to the end first, which also drops the selection.
    view->moveCursor(QTextCursor::End);
    view->insertPlainText(text);
    view->moveCursor(QTextCursor::End);
    view->ensureCursorVisible();
}

void LibraryWidget::on_uploadButton_clicked()
{
    if (!m_uploadPage)
        return;
    // Starting counts as running too. The message is appended, not set, so the output of the
    // running transfer stays readable.
    if (m_uploader.state() != QProcess::NotRunning) {
        appendUploaderText(QStringLiteral("\nUploader is already running\n"));
        return;
    }
    // The client sends the local library folder: it must hold the library
    // as shown.
    const bool saved = save();
    // This replaces the text of the previous run, so the result of save() is kept in a variable
    // and reported only afterwards.
    ui->uploaderText->setPlainText(QStringLiteral("Starting...\n"));
    ui->uploaderText->moveCursor(QTextCursor::End);
    if (!saved) {
        appendUploaderText(QStringLiteral("\nThe library could not be saved; nothing was uploaded\n"));
        return;
    }
    const SystemConfig config = SystemConfig::global();
    if (config.libraryUploadHost().isEmpty() || config.libraryUploadHostKey().isEmpty() ||
        config.libraryUploadKeyFile().isEmpty()) {
        appendUploaderText(QStringLiteral("\nUpload is not configured (library-upload-host, "
                                          "library-upload-host-key and library-upload-key-file)\n"));
        return;
    }
    QString client = config.libraryUploadClient();
    // A configured client wins; otherwise the executable search path is tried, and an empty result
    // means none was found.
    if (client.isEmpty())
        client = QStandardPaths::findExecutable(QStringLiteral("pscp"));
    if (client.isEmpty()) {
        appendUploaderText(QStringLiteral("\nUploader could not be started\n"));
        return;
    }
    // Each list element reaches the client as one argument without a shell, so paths with spaces
    // need no quoting. -r is needed because the source is a folder. Account a, host h and folder f
    // make the target a@h:f.
    const QStringList arguments{QStringLiteral("-sftp"),
                                QStringLiteral("-r"),
                                QStringLiteral("-hostkey"),
                                config.libraryUploadHostKey(),
                                QStringLiteral("-i"),
                                config.libraryUploadKeyFile(),
                                m_library->libraryFolder(),
                                config.libraryUploadAccount() + QLatin1Char('@') +
                                    config.libraryUploadHost() + QLatin1Char(':') +
                                    config.libraryUploadFolder()};
    // start() returns without waiting for the transfer; the outcome arrives later in
    // uploaderFinished or uploaderError.
    m_uploader.start(client, arguments, QIODevice::ReadWrite);
    // Nothing to answer: a client that asks anything gets end of input.
    m_uploader.closeWriteChannel();
}

void LibraryWidget::uploaderTextUpdate()
{
    // Reading drains the channel, so the extra call from uploaderFinished adds only what has not
    // been shown yet.
    appendUploaderText(uploaderClientText(m_uploader.readAllStandardOutput()));
}

void LibraryWidget::uploaderTextError()
{
    appendUploaderText(uploaderClientText(m_uploader.readAllStandardError()));
}

void LibraryWidget::uploaderFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Output still buffered comes before the result line.
    uploaderTextUpdate();
    uploaderTextError();
    // The exit code means something only after a normal exit, so a crash counts as failed whatever
    // the code is.
    if (exitStatus == QProcess::NormalExit && exitCode == 0)
        appendUploaderText(QStringLiteral("\nDone\n"));
    else
        appendUploaderText(QStringLiteral("\nUpload failed (exit code %1)\n").arg(exitCode));
}

void LibraryWidget::uploaderError(QProcess::ProcessError error)
{
    // A process that failed to start emits no finished signal, so this is the only report of it. A
    // crash does emit finished and gets its line there.
    if (error == QProcess::FailedToStart)
        appendUploaderText(QStringLiteral("\nUploader could not be started\n"));
}

void LibraryWidget::on_pushButton_clicked()
{
    // kill() does not wait for the end of the process. When it comes, uploaderFinished appends its
    // own result line below the text set here.
    m_uploader.kill();
    ui->uploaderText->setPlainText(QStringLiteral("\nProcess interrupted by the User\n"));
    ui->uploaderText->moveCursor(QTextCursor::End);
}
