/*
 * Shows the data manager's parameters in a tree widget and filters them by the search text.
 * updateParameterList throws the entries away and builds them anew from a copy of the parameter
 * table, flat or grouped according to m_treeDisplay, then runs the filter again. The switch button
 * reaches it through changeListDisplay, while a change of the search text only hides or shows
 * existing entries. After setDataManager the owner has to call updateParameterList to see the new
 * parameters.
 */
#include "dashboard/ui/parameterpickerwidget.h"

#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "ui_parameterpickerwidget.h"

#include <QUuid>

ParameterPickerWidget::ParameterPickerWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::ParameterPickerWidget)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ParameterPickerWidget"));
    ui->setupUi(this);
    // Hidden but connected: code can still toggle it through switchButton().
    ui->toListToolButton->hide();
    connect(ui->lineEdit, &QLineEdit::textChanged, this, &ParameterPickerWidget::searchString);
    connect(ui->toListToolButton, &QToolButton::toggled, this, &ParameterPickerWidget::changeListDisplay);
}

ParameterPickerWidget::~ParameterPickerWidget()
{
    delete ui;
}

void ParameterPickerWidget::setDataManager(QSharedPointer<DbvDataManager> dataManager)
{
    m_dataManager = dataManager;
}

ParametersListWidget *ParameterPickerWidget::list() const
{
    return ui->listWidget;
}

QLineEdit *ParameterPickerWidget::searchEdit() const
{
    return ui->lineEdit;
}

QToolButton *ParameterPickerWidget::switchButton() const
{
    return ui->toListToolButton;
}

// Without a data manager the present entries stay and only the filter is applied again.
void ParameterPickerWidget::updateParameterList()
{
    if (m_dataManager) {
        QTreeWidget *tree = ui->listWidget;
        tree->clear();
        const QHash<QUuid, QSharedPointer<DataParameter>> table = m_dataManager->parameters();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            const QSharedPointer<DataParameter> &parameter = it.value();
            if (!parameter)
                continue;
            const QString description = parameter->description();
            QTreeWidgetItem *parent = nullptr;
            // A null parent stands for the top level, so flat display and parameters without a
            // description need no separate path.
            if (m_treeDisplay && !description.isEmpty()) {
                // Empty parts count as levels: "a//b" gives "a", "" and "b", hence a group with an
                // empty name between the two.
                const QStringList levels = description.split(QLatin1Char('/'), Qt::KeepEmptyParts);
                for (const QString &level : levels) {
                    QList<QTreeWidgetItem *> candidates;
                    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
                    for (int i = 0; i < count; ++i) {
                        QTreeWidgetItem *entry = parent ? parent->child(i) : tree->topLevelItem(i);
                        if (entry->text(0) == level)
                            candidates << entry;
                    }
                    // For "Engine/Oil" in an empty tree this makes Engine, then Oil below it; a
                    // later "Engine/Temp" finds Engine and adds only Temp. A new group always
                    // receives a child, either the next level or the parameter itself.
                    if (candidates.isEmpty()) {
                        auto *group = new QTreeWidgetItem(QStringList(level));
                        if (parent)
                            parent->addChild(group);
                        else
                            tree->addTopLevelItem(group);
                        parent = group;
                        continue;
                    }
                    // The last candidate with children; a level that only
                    // parameter entries carry is skipped.
                    for (int i = candidates.size() - 1; i >= 0; --i) {
                        // Having children is what tells a group from a parameter entry of the same
                        // text, since entries never become parents. If no candidate qualifies,
                        // parent stays as it was and the next level is looked up in the same
                        // place.
                        if (candidates.at(i)->childCount() > 0) {
                            parent = candidates.at(i);
                            break;
                        }
                    }
                }
            }
            auto *entry = new QTreeWidgetItem(QStringList(parameter->label()));
            // Column 0's user role carries the 16 uuid bytes as 24 Base64 characters, which
            // ParametersListWidget reads for a drag. Groups get no such data.
            entry->setData(0, Qt::UserRole, QString::fromLatin1(parameter->uuid().toRfc4122().toBase64()));
            if (parent)
                parent->addChild(entry);
            else
                tree->addTopLevelItem(entry);
        }
        // The table is a hash without a useful order, so the entries are sorted once all are in
        // place.
        tree->sortItems(0, Qt::AscendingOrder);
    }
    // Rebuilt entries start visible; this applies the text still standing in the search field.
    searchString(ui->lineEdit->text());
}

void ParameterPickerWidget::changeListDisplay()
{
    m_treeDisplay = ui->toListToolButton->isChecked();
    updateParameterList();
}

void ParameterPickerWidget::searchString(const QString &str)
{
    for (int i = 0; i < ui->listWidget->topLevelItemCount(); ++i)
        searchAndHide(str, ui->listWidget->topLevelItem(i));
}

// Walks down to the entries without children and sets the hidden flag only there. With the search
// "oil", "Boiler" stays and "Oil level" is hidden; an empty text shows every entry again.
void ParameterPickerWidget::searchAndHide(const QString &str, QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (item->childCount() == 0) {
        item->setHidden(!str.isEmpty() && !item->text(0).contains(str, Qt::CaseSensitive));
        return;
    }
    for (int i = 0; i < item->childCount(); ++i)
        searchAndHide(str, item->child(i));
}
