#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QVector>

class QNetworkReply;

// Downloads of the online library: plain GET requests, all started at once,
// redirections never followed. Each finished request is reported as one
// log text and, when a file arrived, fileDownloaded(URL text, body); when
// the last request in flight has finished, emptyQue().
//
// Log texts ("\n" is a line feed; URL the request's fully encoded URL):
//   "Download of " + URL + " failed: " + error text + "\n"  network, HTTP, TLS
//   "Request was redirected.\n"                              301 302 303 305 307 308
//   "Download of " + URL + " succeeded\n"                    the file arrived
//   "SSL error: " + error text + "\n"                        each TLS error
//
// Thread: the thread it lives in (the GUI thread); replies report there.
class DownloadManager final : public QObject
{
    Q_OBJECT
public:
    explicit DownloadManager(QObject *parent = nullptr);
    ~DownloadManager() override;

    // Issues a GET for url at once.
    void append(const QUrl &url);
    // Requests in flight.
    int inFlight() const { return m_currentDownloads.size(); }

    // 301, 302, 303, 305, 307 and 308.
    static bool isHttpRedirect(int status);
    // The text reported for a URL: its fully encoded form, read as Latin-1.
    static QString urlText(const QUrl &url);

public slots:
    void downloadFinished(QNetworkReply *reply);
    void sslErrors(const QList<QSslError> &errors);

signals:
    void log(const QString &text);
    void fileDownloaded(const QString &path, const QByteArray &data);
    void emptyQue();

private:
    QNetworkAccessManager m_manager;
    QVector<QNetworkReply *> m_currentDownloads;
};
