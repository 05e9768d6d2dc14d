#pragma once

#include <QUuid>
#include <QWidget>

class Items;
class TimeLine;
class TimeLineStoreTable;

namespace Ui {
class TimeLineStoreWidget;
}

// The page of the timeline stores: the store table with add, delete, load
// and release buttons over its selection. A double-click on a row header
// asks for the store's builder (openStore); a removed store asks for its
// builders to close (closeStore). Every action is a command; the page
// changes nothing locally. Thread: GUI thread.
class TimeLineStoreWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit TimeLineStoreWidget(QWidget *parent = nullptr);
    TimeLineStoreWidget(TimeLine *timeLine, Items *items, QWidget *parent = nullptr);
    ~TimeLineStoreWidget() override;

    void setTimeLine(TimeLine *timeLine, Items *items);
    TimeLineStoreTable *table() const;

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
    Ui::TimeLineStoreWidget *ui;
    TimeLine *m_timeLine = nullptr; // not owned
};
