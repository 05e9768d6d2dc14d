#pragma once

// The notes window against real peers: its INI settings and a real
// notes.db under the test's own XDG_CONFIG_HOME (the user folder is read
// once per process, so one folder serves every case and is emptied between
// them), Debian's sqlite3 reading the database after each step, and
// Python's struct writing and reading backup files as an independent
// producer of their layout.

#include "desktop/notes/notewidget.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class NoteWindowWorld
{
public:
    // Call once, before any settings object is made.
    bool setUp()
    {
        if (!m_base.isValid())
            return false;
        qputenv("XDG_CONFIG_HOME", m_base.path().toUtf8());
        m_folder = m_base.filePath(QStringLiteral("Lumenfold"));
        return true;
    }

    // A new profile: no settings, no database.
    bool clear()
    {
        m_window.reset();
        return QDir(m_folder).removeRecursively() && QDir().mkpath(m_folder);
    }

    QString folder() const { return m_folder; }
    QString databasePath() const { return m_folder + QStringLiteral("/notes.db"); }

    // Opens the window as a top-level widget and waits until its list is
    // loaded (the load runs 200 ms after construction).
    NoteWidget *open()
    {
        m_window = std::make_unique<NoteWidget>();
        m_window->show();
        NoteWidget *w = m_window.get();
        QDeadlineTimer deadline(60000);
        while (!w->currentIndex().isValid() && !deadline.hasExpired())
            QTest::qWait(10);
        return w;
    }
    NoteWidget *window() const { return m_window.get(); }
    void close()
    {
        if (m_window)
            m_window->close();
        m_window.reset();
    }

    // Runs sqlite3 on the database; its output trimmed, rows one a line.
    QString sql(const QString &statement) const
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-batch"), QStringLiteral("-bail"), databasePath(), statement});
        if (!sqlite.waitForFinished(60000)) {
            sqlite.kill();
            sqlite.waitForFinished();
            return QStringLiteral("<timeout>");
        }
        if (sqlite.exitCode() != 0)
            return QStringLiteral("<error> ") + QString::fromUtf8(sqlite.readAllStandardError());
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }

    static QByteArray python(const QStringList &arguments)
    {
        QProcess python;
        // Backup files by the independent peer (see note_backup_peer.py).
        python.start(
            QStringLiteral("python3"),
            QStringList{TestEnv::sourceDir() + QStringLiteral("/tests/framework/note_backup_peer.py")} +
                arguments);
        if (!python.waitForFinished(60000) || python.exitCode() != 0) {
            qWarning() << "python3:" << python.readAllStandardError();
            return QByteArray();
        }
        return python.readAllStandardOutput();
    }

    // Writes a backup of notes given as [title, content] with fixed dates
    // (created 2023-04-0n 10:00, modified 2024-05-0n 11:30:15.250).
    static bool writeBackup(const QString &path, const QList<QStringList> &notes, int count = -1, int cut = 0)
    {
        QJsonArray array;
        int n = 0;
        for (const QStringList &note : notes) {
            ++n;
            array.append(QJsonArray{QStringLiteral("noteID_%1").arg(100 + n), note.at(0),
                                    QJsonArray{2023, 4, n, 10, 0, 0, 0},
                                    QJsonArray{2024, 5, n, 11, 30, 15, 250}, note.at(1)});
        }
        const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
        python({QStringLiteral("write"), path, QString::fromUtf8(json), QString::number(count),
                QString::number(cut)});
        return QFile::exists(path);
    }

    static QJsonArray readBackup(const QString &path)
    {
        return QJsonDocument::fromJson(python({QStringLiteral("read"), path})).array();
    }

private:
    QTemporaryDir m_base;
    QString m_folder;
    std::unique_ptr<NoteWidget> m_window;
};
