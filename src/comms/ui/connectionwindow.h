#pragma once

#include "core/systemconfig.h"

#include <QString>
#include <QWidget>

#include <memory>

class AppProperties;
class ClientBRX;
namespace Ui {
class ConnectionWindow;
}

// The window "Connection to the Server": the operator picks one of the
// cloud show servers, an announced server, or types an address; the window
// also shows whether the client link is connected.
//
// The cloud entries' hosts come from the system configuration; an entry
// without a host does nothing when chosen. Leaving the address field
// reconnects only when its text changed and is not empty (a reconnection of
// a logged-in front end stops the stage). Refilling the server box never
// connects.
//
// Thread: GUI thread.
class ConnectionWindow final : public QWidget
{
    Q_OBJECT
public:
    ConnectionWindow(ClientBRX *link, AppProperties *settings, QWidget *parent = nullptr);
    // As above with an explicit configuration instead of the global one.
    ConnectionWindow(ClientBRX *link, AppProperties *settings, const SystemConfig &config,
                     QWidget *parent = nullptr);
    ~ConnectionWindow() override;

    // Puts the address into the field, stores it and reconnects there.
    void connectTo(const QString &address);

public slots:
    void showWindow();
    void displayStatus();
    void serverListChanged();
    void on_serverSelectBox_currentIndexChanged(int index);
    void on_hoistIpEdit_editingFinished();
    void on_connectPushButton_clicked();

private:
    std::unique_ptr<Ui::ConnectionWindow> m_ui;
    ClientBRX *m_link = nullptr;
    AppProperties *m_settings = nullptr;
    SystemConfig m_config;
    bool m_updating = false;
};
