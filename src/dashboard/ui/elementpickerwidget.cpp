/*
 * Fills a list with the registered element names that pass a kind filter and reports the user's
 * choice by name. The registry is read once, in the constructor, so a kind registered later does
 * not show up in an existing picker. The double-click signal carries no name; a receiver can ask
 * selectedElement() for it.
 */
#include "dashboard/ui/elementpickerwidget.h"

#include "dashboard/ui/elementlistwidget.h"
#include "dashboard/ui/elementregistry.h"
#include "ui_elementpickerwidget.h"

#include <QPixmap>

bool ElementPickerWidget::admits(int kindFilter, int kind)
{
    if (kind < 0)
        kind = 4;
    // The exception works one way: filter 2 admits kind 3, but filter 3 does not admit kind 2.
    return kindFilter == 0 || kindFilter == kind || (kindFilter == 2 && kind == 3);
}

ElementPickerWidget::ElementPickerWidget(QWidget *parent, int kindFilter)
    : QWidget(parent), ui(new Ui::ElementPickerWidget)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ElementPickerWidget"));
    ui->setupUi(this);
    connect(ui->listWidget, &QListWidget::itemDoubleClicked, this,
            &ElementPickerWidget::elementDoubleClicked);

    for (const QString &name : ElementRegistry::names()) {
        if (!admits(kindFilter, ElementRegistry::kind(name)))
            continue;
        // Giving the list as parent appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(name, ui->listWidget);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        const QIcon icon = ElementRegistry::iconImage(name);
        if (!icon.isNull()) {
            // The largest image the icon holds, fitted unsmoothed.
            QSize size(48, 48);
            // Compared by area, starting from 48 by 48: an icon with 16 and 32 pixel images is
            // asked for 48, one with a 128 pixel image for 128.
            const QList<QSize> sizes = icon.availableSizes();
            for (const QSize &available : sizes)
                if (available.width() * available.height() > size.width() * size.height())
                    size = available;
            const QPixmap pixmap = icon.pixmap(size);
            if (!pixmap.isNull())
                item->setData(Qt::DecorationRole,
                              pixmap.scaled(25, 25, Qt::KeepAspectRatio, Qt::FastTransformation));
        }
        item->setSizeHint(QSize(32, 32));
    }
    ui->listWidget->sortItems(Qt::AscendingOrder);
}

ElementPickerWidget::~ElementPickerWidget()
{
    delete ui;
}

QString ElementPickerWidget::selectedElement() const
{
    const QList<QListWidgetItem *> selected = ui->listWidget->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

QStringList ElementPickerWidget::elementNames() const
{
    QStringList names;
    for (int i = 0; i < ui->listWidget->count(); ++i)
        names << ui->listWidget->item(i)->text();
    return names;
}

QListWidget *ElementPickerWidget::list() const
{
    return ui->listWidget;
}
