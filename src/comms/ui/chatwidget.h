#pragma once

#include <QString>
#include <QWidget>

class AppProperties;
class ListViewDelegate;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;
class RadioClient;

// The chat panel: the station's chat as bubbles with a title per run of
// one sender's messages, a line to type into, the microphone button (its
// icon tells why the chat is off: no server, nobody logged in; else the
// mute state) and "Send". The list grows for the panel's lifetime.
//
// Thread: GUI thread; the client's signals from its own thread arrive
// queued.
class ChatWidget final : public QWidget
{
    Q_OBJECT
public:
    // Entry kinds, in the data role ListViewDelegate::KindRole.
    static const QString OutgoingKind;
    static const QString TitleKind;
    static const QString IncomingKind;

    ChatWidget(RadioClient *client, AppProperties *properties, QWidget *parent = nullptr);

    QStandardItemModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    QLineEdit *lineEdit() const { return m_line; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *microphoneButton() const { return m_microphone; }
    // The resource path of the microphone button's icon now.
    QString microphoneIconPath() const { return m_iconPath; }

public slots:
    void updateInformation();
    void sendMessage();
    void messageReceived(QString text, QString user, QString location);
    void messageSent(QString text);

private:
    void append(const QString &text, const QString &kind);

    RadioClient *m_client = nullptr;
    QString m_lastTitle;
    QString m_iconPath;
    QLineEdit *m_line = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_microphone = nullptr;
    QStandardItemModel *m_model = nullptr;
    QListView *m_list = nullptr;
    ListViewDelegate *m_delegate = nullptr;
};
