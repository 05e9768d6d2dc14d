#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class Library;
class QTimer;
class ShowFiles;
class ShowSettings;
class WindowManager;
namespace Ui {
class ShowWizzard;
}

// The start screen after the first login ("Tarvel Show Wizard"): a new show,
// empty or from one of the demo shows of the show library, the last show
// and window layout, or a show file. For a new empty show a second page
// asks for the show's name and type; both are sent at once (setters with
// remote set), without a question.
//
// A demo show goes to the show server as "newshow"; 500 ms later the wizard
// closes and one window opens by the show type written in the demo's own
// file (kind 0, device manual control, for a direct show; kind 21, the
// visualiser, for an object show), not by the mirror's type at that moment,
// which is still the old show's while the server's "newshow" is on its way.
//
// The demo list holds the library's show entries only; every showing of
// the start page starts at "Select Demo Show", and the first button says
// what it does ("Create New Show", or "Open Demo Show" while a demo is
// chosen). "Last Show" on a front end whose show is empty (a back end that
// had no last show) says so before the layout opens.
//
// Every way to another show (a demo, a new empty show, a show file) asks
// the save question first when the running show was changed since it was
// last saved or opened (ShowFiles::mayReplaceShow); Cancel leaves the
// wizard and the show as they were.
//
// Thread: GUI thread only.
class ShowWizzard final : public QWidget
{
    Q_OBJECT
public:
    // The delay between sending a demo show and opening its first window.
    static constexpr int DemoFollowUpMs = 500;

    ShowWizzard(WindowManager *windowManager, Library *library, QWidget *parent = nullptr);
    ~ShowWizzard() override;

    // Shows the start page and hides the new show page.
    void showStartPage();

    // The show type (ShowSettings::ShowType) a show file's text gives its
    // show: that of its show settings, direct when it names none.
    static int showTypeOfFile(const QByteArray &text);

public slots:
    void settingsChanged(ShowSettings *settings = nullptr);
    void on_newShowButton_clicked();
    void on_LastShowButton_clicked();
    void on_openShowButton_clicked();
    void on_newShowDoneButton_clicked();
    void on_showNameLineEdit_editingFinished();
    void on_comboBoxShowType_currentIndexChanged(const QString &text);

private:
    // "Open Demo Show" while a demo is chosen, "Create New Show" otherwise.
    void updateNewShowButton();
    // The front-end show holds no device, IO device, construct, group, tree
    // cue or time cue store: the empty show a back end without a last show
    // starts with.
    bool runningShowIsEmpty() const;
    void openDemoFollowUp();
    void closeWizards();
    ShowSettings *showSettings() const;
    // The window manager's show-file commands; null without a window
    // manager or before its init.
    ShowFiles *showFiles() const;

    std::unique_ptr<Ui::ShowWizzard> m_ui;
    QPointer<WindowManager> m_windowManager; // not owned
    Library *m_library = nullptr;            // not owned
    QTimer *m_followUp = nullptr;            // child, single shot
    int m_followUpType = -1;                 // the demo's show type
    bool m_updating = false;
};
