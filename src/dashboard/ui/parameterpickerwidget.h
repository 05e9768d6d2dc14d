#pragma once

#include <QSharedPointer>
#include <QWidget>

class DbvDataManager;
class ParametersListWidget;
class QLineEdit;
class QToolButton;
class QTreeWidgetItem;

namespace Ui {
class ParameterPickerWidget;
}

// The "Indicators" panel: the data manager's parameters by label, as a flat
// list or (through the hidden switch button) as a tree grouped by their
// description read as a "/"-separated path, rebuilt completely on each
// updateParameterList. The search text hides the parameter entries whose
// label does not contain it (case-sensitive); group entries stay visible.
// Selected entries are dragged as "dbv/dataparam" (ParametersListWidget).
//
// Thread: GUI thread only; the parameter table is copied from the data
// manager, which takes its own lock.
class ParameterPickerWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ParameterPickerWidget(QWidget *parent = nullptr);
    ~ParameterPickerWidget() override;

    // Keeps the data manager; refreshes nothing.
    void setDataManager(QSharedPointer<DbvDataManager> dataManager);
    bool isTreeDisplay() const { return m_treeDisplay; }

    ParametersListWidget *list() const;
    QLineEdit *searchEdit() const;
    QToolButton *switchButton() const;

public slots:
    void updateParameterList();
    void changeListDisplay();
    void searchString(const QString &str);
    void searchAndHide(const QString &str, QTreeWidgetItem *item);

private:
    Ui::ParameterPickerWidget *ui;
    QSharedPointer<DbvDataManager> m_dataManager;
    bool m_treeDisplay = false;
};
