#pragma once

#include <QUuid>
#include <QWidget>

class Items;
class IOTable;
namespace Ui {
class IOSetup;
}

// The IO setup window: the IO device list with Add, Copy, Remove and Discover. It changes nothing locally:
// the buttons ask the container (remote) and the list follows the mirror. A double-click on a row head asks
// for the object's settings window (openUuid).
//
// Thread: the GUI thread.
class IOSetup final : public QWidget
{
    Q_OBJECT
public:
    explicit IOSetup(QWidget *parent = nullptr);
    ~IOSetup() override;

    // Binds the window to its container (dark: 1 for the dark status palette).
    void setItems(Items *items, int dark);
    Items *items() const { return m_container; }
    IOTable *table() const;

signals:
    void openUuid(QUuid uuid);

public slots:
    void receivedOpenUuid(QUuid uuid);

private slots:
    void on_addIO_clicked();
    void on_copyIOButton_clicked();
    void on_removeIO_clicked();
    void on_discoverIO_clicked();

private:
    Ui::IOSetup *m_ui;
    Items *m_container = nullptr;
};
