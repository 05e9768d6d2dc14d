#pragma once

#include <QUuid>
#include <QWidget>

class Items;
class ScenicObjectTable;

namespace Ui {
class ScenicObjectSetup;
}

// The "Scene Setup" window: the scenic objects of the show, added, copied
// and removed (at once, without a question) through the show server; a
// row-header double-click asks for the object's editor through openUuid.
//
// Thread: GUI thread only.
class ScenicObjectSetup : public QWidget
{
    Q_OBJECT
public:
    ScenicObjectSetup(Items *items, QWidget *parent = nullptr);
    ~ScenicObjectSetup() override;

    ScenicObjectTable *table() const;

signals:
    void openUuid(QUuid uuid);

public slots:
    void receivedOpenUuid(QUuid uuid);
    void on_addButton_clicked();
    void on_removeButton_clicked();
    void on_copyButton_clicked();

private:
    Ui::ScenicObjectSetup *ui;
};
