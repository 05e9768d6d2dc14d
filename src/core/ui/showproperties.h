#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class ShowSettings;
namespace Ui {
class ShowProperties;
}

// The editor of the open show's own settings ("Show Setup"): name, cue
// complete window, wallpaper, show type and the logic and time modules.
//
// It never changes the settings itself: every edit calls a ShowSettings
// setter with remote set, which only sends the command to the show server,
// and the form shows the new value when the server's echo changes the
// mirror and it reports settingsChanged. The form is filled under an
// updating flag, so filling it never sends a command or asks a question.
// A show type or module change asks first (Yes and Cancel, Cancel the
// default); Cancel refills the form. Dialogs go through the Prompt.
//
// Thread: GUI thread only.
class ShowProperties final : public QWidget
{
    Q_OBJECT
public:
    ShowProperties(ShowSettings *settings, QWidget *parent = nullptr);
    ~ShowProperties() override;

    // The operator's message when a chosen wallpaper file is refused for
    // its size.
    static QString wallpaperTooLargeText();

public slots:
    // Fills the form from the settings (the argument is not used).
    void settingsChanged(ShowSettings *settings = nullptr);
    void on_showNameLineEdit_editingFinished();
    void on_cueWindowLineEdit_editingFinished();
    void on_pushButtonRemoveWallpaper_clicked();
    void on_pushButtonSelectWallpaper_clicked();
    void on_comboBoxShowType_currentIndexChanged(int index);
    void on_comboBoxLogic_currentIndexChanged(int index);
    void on_comboBoxTime_currentIndexChanged(int index);

private:
    // Asks the destructive-change question; true on Yes.
    bool confirm(const QString &text);

    std::unique_ptr<Ui::ShowProperties> m_ui;
    QPointer<ShowSettings> m_settings; // not owned
    bool m_updating = false;
};
