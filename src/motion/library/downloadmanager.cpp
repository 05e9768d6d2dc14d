/*
 * Runs GET requests side by side and keeps each reply listed until it has finished. append starts
 * a request; the manager's finished signal brings the reply to downloadFinished, which logs the
 * outcome, hands on a body if one arrived and drops the reply. A batch ends when the list runs
 * empty.
 */
#include "motion/library/downloadmanager.h"

#include <QNetworkReply>
#include <QNetworkRequest>

DownloadManager::DownloadManager(QObject *parent) : QObject(parent)
{
    // With this policy a redirect ends as a finished reply without a network error, which is why
    // downloadFinished tests the status itself.
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(&m_manager, &QNetworkAccessManager::finished, this, &DownloadManager::downloadFinished);
}

DownloadManager::~DownloadManager() = default;

QString DownloadManager::urlText(const QUrl &url)
{
    return QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
}

bool DownloadManager::isHttpRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

void DownloadManager::append(const QUrl &url)
{
    QNetworkReply *reply = m_manager.get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::sslErrors, this, &DownloadManager::sslErrors);
    m_currentDownloads.append(reply);
}

void DownloadManager::downloadFinished(QNetworkReply *reply)
{
    const QString url = urlText(reply->url());
    if (reply->error() != QNetworkReply::NoError) {
        emit log(QStringLiteral("Download of ") + url + QStringLiteral(" failed: ") + reply->errorString() +
                 QLatin1Char('\n'));
    } else if (isHttpRedirect(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) {
        emit log(QStringLiteral("Request was redirected.\n"));
    } else {
        // Receivers may queue further downloads; they join this batch.
        emit fileDownloaded(url, reply->readAll());
        emit log(QStringLiteral("Download of ") + url + QStringLiteral(" succeeded\n"));
    }
    m_currentDownloads.removeAll(reply);
    // Deletion waits for the event loop because the reply's finished signal may still be in
    // delivery.
    reply->deleteLater();
    if (m_currentDownloads.isEmpty())
        emit emptyQue();
}

void DownloadManager::sslErrors(const QList<QSslError> &errors)
{
    // Only logged: ignoreSslErrors is not called, so Qt fails the request and a "failed" text
    // follows.
    for (const QSslError &error : errors)
        emit log(QStringLiteral("SSL error: ") + error.errorString() + QLatin1Char('\n'));
}
