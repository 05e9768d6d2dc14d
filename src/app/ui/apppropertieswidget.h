#pragma once

#include <QPointer>
#include <QWidget>

class AppProperties;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The "App Properties" page: the application settings, each edit written
// through at once to `AppProperties` (no Apply or Cancel).
//
// The server password is write-only: the field never shows it (its
// placeholder tells whether one is set) and is stored only after the user
// typed in it; emptying the field after an edit removes the password.
// Cancelled folder and font dialogs store nothing.
//
// Thread: GUI thread, like `AppProperties`.
class AppPropertiesWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AppPropertiesWidget(AppProperties *properties, QWidget *parent = nullptr);

    // The prompt's folder dialog from the home folder: the chosen folder, or
    // an empty text when the user cancelled.
    static QString chooseFolder(QWidget *parent, const QString &caption);
    // A modal font dialog starting at `current` (QFont::toString form): the
    // chosen font's text, or an empty text when the user cancelled.
    static QString chooseFont(QWidget *parent, const QString &current);

    // Placeholders of the password field.
    static QString passwordSetHint();
    static QString noPasswordHint();

public slots:
    void refreshData();

    void on_appNameLineEdit_editingFinished();
    void on_serverPasswordLineEdit_textEdited(const QString &text);
    void on_serverPasswordLineEdit_editingFinished();
    void on_tarvelLinkIpLineEdit_editingFinished();
    void on_customLoggingServerLineEdit_editingFinished();
    void on_padTimerCheckbox_clicked();
    void on_padPlaybackCheckbox_clicked();
    void on_appModeCombo_currentIndexChanged(const QString &text);
    void on_windowModeCombo_currentIndexChanged(const QString &text);
    void on_numberOfWindowsSpinBox_valueChanged(int value);
    void on_themeComboBox_currentIndexChanged(const QString &text);
    void on_changeFontButton_clicked();
    void on_appSettingsLocationLineEdit_editingFinished();
    void on_showLocationLineEdit_editingFinished();
    void on_libraryExportLocationLineEdit_editingFinished();
    void on_recordsLocationLineEdit_editingFinished();
    void on_backupFilesLocationLineEdit_editingFinished();
    void on_logFilesLocationLineEdit_editingFinished();
    void on_appSettingsLocationButton_clicked();
    void on_browseShowLocationButton_clicked();
    void on_browseLibraryExportLocationButton_clicked();
    void on_browseRecordsLocationButton_clicked();
    void on_browseBackupFilesLocationButton_clicked();
    void on_browseLogFilesLocationButton_clicked();
    void on_combineTreeCuesCheckBox_clicked();
    void on_enableCollisionDetectioncheckBox_clicked();
    void on_debugConsoleCheckBox_clicked();
    void on_consoleModeCheckbox_clicked();
    void on_appInterfaceReloadButton_clicked();
    void on_defaultSettingsPushButton_clicked();

private:
    QLineEdit *addLineRow(QGridLayout *grid, int row, const QString &label, const QString &name);
    QPushButton *addButton(QGridLayout *grid, int row, int column, const QString &text, const QString &name);
    QCheckBox *addCheckRow(QGridLayout *grid, int row, const QString &text, const QString &name);
    QComboBox *addComboRow(QGridLayout *grid, int row, const QString &label, const QString &name);
    void loadPadFlags();
    // The folder row `index` (kFolderRows order): its field, and its setter.
    QLineEdit *folderField(int index) const;
    void storeFolder(int index, const QString &folder);
    void browseFolder(int index);

    QPointer<AppProperties> m_properties; // not owned
    // Set while the page fills its combo boxes; their slots then do nothing.
    bool m_refreshing = false;
    // The password field holds text the user typed since the last store.
    bool m_passwordEdited = false;

    QLineEdit *m_appName = nullptr;
    QLineEdit *m_serverPassword = nullptr;
    QLineEdit *m_linkIp = nullptr;
    QLineEdit *m_customLoggingUrl = nullptr;
    QComboBox *m_appMode = nullptr;
    QComboBox *m_windowMode = nullptr;
    QComboBox *m_theme = nullptr;
    QCheckBox *m_combineTreeCues = nullptr;
    QCheckBox *m_collisionDetection = nullptr;
    QCheckBox *m_debugConsole = nullptr;
    QCheckBox *m_consoleMode = nullptr;
    QSpinBox *m_windowCount = nullptr;
    QCheckBox *m_padTimer = nullptr;
    QCheckBox *m_padPlayback = nullptr;
};
