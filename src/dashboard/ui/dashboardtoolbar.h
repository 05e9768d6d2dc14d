#pragma once

#include <QSharedPointer>
#include <QWidget>

class DbvProject;
class QAction;
class QComboBox;

namespace Ui {
class DashboardToolbar;
}

// The bar above the dashboard board: page navigation (previous and next
// actions on Page Up / Page Down, a combo box of the page names sorted by
// character code), a stacked live / replay area and the data-time label.
// It never loads a page: a change of the combo box's current entry while
// its signals are not blocked is announced by pageIndexChanged, and the
// window asks the project for that page. Refilling and following the
// loaded page run with the toolbar's signals blocked, so they request
// nothing.
//
// The live page's full-screen and pause buttons are hidden and the replay
// slider is not wired: fullScreen and pagePaused are declared for the
// window's contract and never emitted.
//
// Thread: GUI thread only.
class DashboardToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardToolbar(QWidget *parent = nullptr);
    ~DashboardToolbar() override;

    // Keeps the project; refreshes nothing.
    void setProject(QSharedPointer<DbvProject> project);
    // The combo box's current entry becomes that name when the project has
    // a page of that name, else no entry is current. Blocks nothing.
    void selectPage(const QString &name);
    void setTimeText(const QString &text);
    QString timeText() const;
    // False: the live page; true: the replay page.
    void setLiveMode(bool replay);
    // Entry 0 becomes current when none is (emits pageIndexChanged).
    void ensurePageSelected();
    void setNavigationVisible(bool visible);

    QComboBox *comboBox() const;
    QAction *previousAction() const { return m_previous; }
    QAction *nextAction() const { return m_next; }
    // 0 replay, 1 live.
    int stackIndex() const;

public slots:
    void updateList();
    void pageSelected();

signals:
    void pageIndexChanged(const QString &pageName);
    void fullScreen(bool fullScreen);
    void pagePaused(bool pause);

private:
    void step(int direction);

    Ui::DashboardToolbar *ui;
    QSharedPointer<DbvProject> m_project;
    QAction *m_previous = nullptr;
    QAction *m_next = nullptr;
};
