#pragma once

#include <QDateTime>
#include <QSharedPointer>
#include <QWidget>

class DashboardToolbar;
class DbvCanvas;
class DbvDataManager;
class DbvProject;
class ElementPickerWidget;
class PagePickerWidget;
class ParameterPickerWidget;

namespace Ui {
class DashboardWidget;
}

// The "Dashboard" window: the board with its page toolbar and, in edit
// mode, the edit panel with the page, element kind and parameter pickers.
// It holds no dashboard data: initialize hands the show's data manager and
// dashboard project to the board and the child widgets and wires them.
//
// Run mode (setEdition(false)): edit panel hidden, toolbar with page
// navigation shown, board layout locked. Edit mode: the reverse. Entering
// either mode while no page is current opens the first page.
//
// Thread: GUI thread only; the data manager's signals arrive queued.
class DashboardWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardWidget(QWidget *parent = nullptr);
    ~DashboardWidget() override;

    // Binds the window to a show; called once with both pointers set.
    void initialize(QSharedPointer<DbvDataManager> dataManager, QSharedPointer<DbvProject> project);
    // Forwards to the toolbar (false: live page; true: replay page).
    void setLiveMode(bool replay);

    DbvCanvas *board() const { return m_board; }
    QSharedPointer<DbvProject> project() const;
    bool isEditing() const;

    DashboardToolbar *toolbar() const;
    PagePickerWidget *pagePicker() const;
    ElementPickerWidget *elementPicker() const;
    ParameterPickerWidget *parameterPicker() const;
    QWidget *editPanel() const;

    // "HH:mm:ss.zzz " and the offset name of the time's zone.
    static QString timeText(const QDateTime &time);

public slots:
    void setEdition(bool edit);
    void savePage();
    void updateTime(QDateTime time);

signals:
    void fullScreenMode(bool fullscreen);

private:
    Ui::DashboardWidget *ui;
    DbvCanvas *m_board = nullptr;
};
