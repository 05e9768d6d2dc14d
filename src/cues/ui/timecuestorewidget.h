#pragma once

#include <QUuid>
#include <QWidget>

class Items;
class TimeCue;
class TimeCueStoreTable;

namespace Ui {
class TimeCueStoreWidget;
}

// The page of the time-cue stores: the store table with add, delete, load
// and release buttons over its selection. A double-click on a row header
// asks for the store's builder (openStore); a removed store asks for its
// builders to close (closeStore). Every action is a command; the page
// changes nothing locally. Thread: GUI thread.
class TimeCueStoreWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit TimeCueStoreWidget(QWidget *parent = nullptr);
    TimeCueStoreWidget(TimeCue *timeCue, Items *items, QWidget *parent = nullptr);
    ~TimeCueStoreWidget() override;

    void setTimeCue(TimeCue *timeCue, Items *items);
    TimeCueStoreTable *table() const;

signals:
    void openStore(QUuid uuid);
    void closeStore(QUuid uuid);

private slots:
    void on_addNewButton_clicked();
    void on_deleteButton_clicked();
    void openStoreFromTable(QUuid uuid);
    void closeStoreFromTable(QUuid uuid);
    void on_loadButton_clicked();
    void on_releaseButton_clicked();

private:
    Ui::TimeCueStoreWidget *ui;
    TimeCue *m_timeCue = nullptr; // not owned
};
