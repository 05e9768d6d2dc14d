#pragma once

#include "core/childprocess.h"

#include <QProcess>
#include <QUuid>
#include <QWidget>

class Library;
class OneLibTable;
namespace Ui {
class LibraryWidget;
}

// The library window: the nine entry kinds on nine tabs (one OneLibTable
// each), the version status, and the library-wide operations: add, copy and
// remove entries of the shown kind, filter all tables, import files, export
// to a folder, reload and save the local copy, download the online library
// and check its version. A table's request to open an entry is passed on as
// openUuid (the window manager opens the entry's editor).
//
// The upload page ("Uploader") sends the saved local library folder to the
// library server with an SFTP client (PuTTY's pscp) in a separate process,
// showing its output and errors as they arrive. Only the library editor
// program keeps that page (UploadPage::Keep); every other program's window
// has no "Uploader" tab and never starts the client. The client, the host,
// its host key fingerprint and the private key file are SystemConfig
// values, all empty by default: without a host, host key or key file the
// upload says so and starts nothing.
//
// Thread: GUI thread only; the client's output arrives through the process
// object's signals in the GUI thread. A client still running when the
// window goes is ended with it.
class LibraryWidget : public QWidget
{
    Q_OBJECT
public:
    enum class UploadPage { Remove, Keep };

    // library: the library shown (not owned); null makes one of the
    // window's own.
    explicit LibraryWidget(Library *library, QWidget *parent = nullptr, UploadPage page = UploadPage::Remove);
    ~LibraryWidget() override;

    Library *library() const { return m_library; }
    // The table of a tab (0 to 8), or null.
    OneLibTable *table(int tabIndex) const;
    bool hasUploadPage() const { return m_uploadPage; }
    QProcess::ProcessState uploaderState() const { return m_uploader.state(); }

signals:
    void openUuid(QUuid uuid);

public slots:
    void receivedOpenUuid(QUuid uuid);
    void libChanged();
    void on_exportButton_clicked();
    void on_addButton_clicked();
    void on_removeButton_clicked();
    void on_importButton_clicked();
    void on_saveButton_clicked();
    void on_downloadButton_clicked();
    void on_reloadLocalButton_clicked();
    void on_checkVersionButton_clicked();
    void on_uploadButton_clicked();
    void uploaderTextUpdate();
    void uploaderTextError();
    void on_pushButton_clicked();
    void on_copyButton_clicked();
    void on_filterLineEdit_textChanged(const QString &text);

private:
    OneLibTable *currentTable() const;
    bool save();
    void appendUploaderText(const QString &text);
    void uploaderFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void uploaderError(QProcess::ProcessError error);

    Ui::LibraryWidget *ui;
    Library *m_library = nullptr;
    QList<OneLibTable *> m_tables;
    ChildProcess m_uploader; // inherits only its standard channels
    bool m_uploadPage = false;
};
