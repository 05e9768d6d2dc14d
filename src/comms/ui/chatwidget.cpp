/*
 * Builds the chat panel and ties it to a RadioClient. Typed text goes to the client and enters the
 * list only when the client reports it through messageSent; incoming text arrives through
 * messageReceived, preceded by a title row where the sender changes. Each row carries its kind in
 * KindRole, from which the delegate chooses how to paint it. Connection, login and mute changes
 * all lead to updateInformation, which works out the whole state anew.
 */
#include "comms/ui/chatwidget.h"

#include "comms/radioclient.h"
#include "comms/ui/listviewdelegate.h"
#include "core/appproperties.h"
#include "core/ui/freetext.h"
#include "show/access.h"

#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>

// These three texts must stay equal, letter for letter, to the constants in listviewdelegate.cpp;
// a row whose kind the delegate doesn't match is painted without a bubble.
const QString ChatWidget::OutgoingKind = QStringLiteral("Outgoing");
const QString ChatWidget::TitleKind = QStringLiteral("incomming-title");
const QString ChatWidget::IncomingKind = QStringLiteral("incomming-text");

ChatWidget::ChatWidget(RadioClient *client, AppProperties *properties, QWidget *parent)
    : QWidget(parent), m_client(client)
{
    m_line = new QLineEdit(this);
    FreeText::mark(m_line);
    m_send = new QPushButton(tr("Send"), this);
    m_microphone = new QPushButton(this);
    m_microphone->setFlat(true);
    m_microphone->setIconSize(QSize(25, 25));
    m_model = new QStandardItemModel(this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMinimumSize(200, 350);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_list, 0, 0);
    auto *bottom = new QGridLayout;
    bottom->addWidget(m_line, 0, 0);
    bottom->addWidget(m_microphone, 0, 1);
    bottom->addWidget(m_send, 0, 2);
    layout->addLayout(bottom, 1, 0);

    connect(m_line, &QLineEdit::returnPressed, this, &ChatWidget::sendMessage);
    connect(m_send, &QPushButton::clicked, this, &ChatWidget::sendMessage);
    // Without a client the panel is still built, but stays disabled with the "server-off" icon.
    if (m_client) {
        connect(m_microphone, &QPushButton::clicked, m_client, &RadioClient::toggleMute);
        connect(m_client, &RadioClient::muteStatus, this, &ChatWidget::updateInformation);
        connect(m_client, &RadioClient::enableStatus, this, &ChatWidget::updateInformation);
        connect(m_client, &RadioClient::connectionChanged, this, &ChatWidget::updateInformation);
        connect(m_client, &RadioClient::userChanged, this, &ChatWidget::updateInformation);
        connect(m_client, &RadioClient::messageSent, this, &ChatWidget::messageSent);
        connect(m_client, &RadioClient::newMessage, this, &ChatWidget::messageReceived);
    }
    // The theme is read once here, so a later change doesn't reach this delegate. Missing
    // properties count as the light theme.
    m_delegate = new ListViewDelegate(properties && properties->isDarkTheme() ? 1 : 0, this);
    m_list->setItemDelegate(m_delegate);
    // Sets the starting state, as the signals connected above only report later changes. It needs
    // the widgets to exist already.
    updateInformation();
}

void ChatWidget::updateInformation()
{
    const bool connected = m_client && m_client->isConnected();
    const bool loggedIn = m_client && m_client->accessLevel() != Access::NoAccess;
    // The first reason that applies wins: a muted client without a connection shows "server-off",
    // not "mic-off". The microphone button itself isn't disabled below.
    if (!connected)
        m_iconPath = QStringLiteral(":/images/server-off.png");
    else if (!loggedIn)
        m_iconPath = QStringLiteral(":/images/user-off.png");
    else if (m_client->isMuted())
        m_iconPath = QStringLiteral(":/images/mic-off.png");
    else
        m_iconPath = QStringLiteral(":/images/mic-on.png");
    m_microphone->setIcon(QIcon(m_iconPath));
    const bool open = connected && loggedIn;
    m_list->setEnabled(open);
    m_line->setEnabled(open);
    m_send->setEnabled(open);
}

void ChatWidget::sendMessage()
{
    // The text is taken before the field is cleared; the field is emptied even when there is no
    // client.
    const QString text = m_line->text();
    m_line->clear();
    if (m_client)
        m_client->sendMessage(text);
}

void ChatWidget::append(const QString &text, const QString &kind)
{
    auto *item = new QStandardItem(text);
    item->setData(kind, ListViewDelegate::KindRole);
    item->setEditable(false);
    // The model takes ownership of the item.
    m_model->appendRow(item);
}

void ChatWidget::messageSent(QString text)
{
    append(text, OutgoingKind);
    // An own message ends the sender's run, so the next incoming one gets a title again: title,
    // text, own text, title, text, even if both came from the same sender.
    m_lastTitle.clear();
    m_list->scrollToBottom();
}

void ChatWidget::messageReceived(QString text, QString user, QString location)
{
    QString title = user;
    if (!location.isEmpty())
        title += QStringLiteral(" @ ") + location;
    // The location is part of the comparison, so the same user writing from another place starts a
    // new run. With user and location both empty after a reset, the titles are equal and no title
    // row is added.
    if (title != m_lastTitle) {
        m_lastTitle = title;
        append(title, TitleKind);
    }
    append(text, IncomingKind);
    m_list->scrollToBottom();
}
