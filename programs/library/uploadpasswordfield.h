#pragma once

#include <QWidget>

class QLineEdit;

// The row of the library window's "Uploader" page where the password of
// the index upload account is entered (UploadPassword). The field never
// shows the stored password: it stays empty, its placeholder says whether
// one is set; an entry is stored protected when editing finishes, an
// emptied field removes the password (the upload then logs in with the
// configured key only).
//
// Thread: GUI thread.
class UploadPasswordField : public QWidget
{
    Q_OBJECT
public:
    explicit UploadPasswordField(QWidget *parent = nullptr);

    // Adds a field as the last row of the "Uploader" page (object name
    // "uploader", a grid, one of the window's tabs) of a library window;
    // null when the window does not show that page.
    static UploadPasswordField *addToUploadPage(QWidget *window);

    static QString passwordSetHint();
    static QString noPasswordHint();

private:
    void store();
    void refresh();

    QLineEdit *m_edit = nullptr;
    bool m_edited = false;
};
