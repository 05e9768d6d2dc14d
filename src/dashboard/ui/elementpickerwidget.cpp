#include "dashboard/ui/elementpickerwidget.h"

#include "dashboard/ui/elementregistry.h"

#include <QListWidget>
#include <QVBoxLayout>

bool ElementPickerWidget::admits(int kindFilter, int kind)
{
    // A name without a kind counts as kind 4.
    if (kind < 0)
        kind = 4;
    return kindFilter == 0 || kindFilter == kind || (kindFilter == 2 && kind == 3);
}

ElementPickerWidget::ElementPickerWidget(QWidget *parent, int kindFilter) : QWidget(parent)
{
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_list);
    QStringList names;
    for (const QString &name : ElementRegistry::names())
        if (admits(kindFilter, ElementRegistry::kind(name)))
            names << name;
    names.sort();
    for (const QString &name : qAsConst(names))
        new QListWidgetItem(ElementRegistry::icon(name), name, m_list);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &ElementPickerWidget::elementDoubleClicked);
}

QString ElementPickerWidget::selectedElement() const
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

QStringList ElementPickerWidget::elementNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names << m_list->item(i)->text();
    return names;
}
