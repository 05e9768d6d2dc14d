#pragma once

#include <QSharedPointer>
#include <QWidget>

class DbvPage;
class DbvProject;
class QListWidget;
class QListWidgetItem;

namespace Ui {
class PagePickerWidget;
}

// The page panel of the dashboard window's edit mode: the project's page
// names by character code, the page the board shows in bold; a click asks
// for a page (openPage), a double click edits it, and the buttons add and
// remove pages through PageEditorDialog.
//
// Page files: each added or edited page writes its settings file into the
// project folder. A background chosen outside that folder is copied into
// its "Backgrounds" subfolder (never over a different file) and the page
// keeps the path relative to the folder, since a page resolves backgrounds
// only inside it.
//
// Names: an empty name, a name the project holds and a name whose settings
// file would be another page's are refused through the program's prompt,
// with the dialog left open.
//
// Every addition, edit and removal makes the project send itself to the
// other stations (pageSaved), as a save of the board's page does; without
// it the next save of another station would undo the change.
//
// Thread: GUI thread only.
class PagePickerWidget : public QWidget
{
    Q_OBJECT
public:
    // Subfolder of the project folder that holds copied backgrounds.
    static constexpr const char *BackgroundsFolder = "Backgrounds";

    explicit PagePickerWidget(QWidget *parent = nullptr);
    ~PagePickerWidget() override;

    // Keeps the project; fills and connects nothing.
    void setProject(QSharedPointer<DbvProject> project);
    // Marks the page of that name (bold, filled icon, current, centred).
    void highlightPage(const QString &pageName);
    QListWidget *list() const;

    // Empty when the name may be given to a new page of the project, else
    // the reason it may not.
    static QString nameProblem(const DbvProject &project, const QString &name);
    // The background to store for the text of the dialog's field: empty and
    // relative paths as they are, a path inside the folder relative to it,
    // any other readable file copied into the backgrounds subfolder and
    // named relative to the folder. Without a folder, the text unchanged.
    static QString storedBackground(const QString &folder, const QString &text);

signals:
    void saveCurrentPage();
    void openPage(const QString &pageName);
    void pageModified(const QString &pageName);

public slots:
    void on_addPageButton_clicked();
    void updateList();
    void pageSelected();
    void editPage(QListWidgetItem *item);

private slots:
    void on_removePageButton_clicked();

private:
    // The project sends itself as after a save.
    void announce();

    Ui::PagePickerWidget *ui;
    QSharedPointer<DbvProject> m_project;
};
