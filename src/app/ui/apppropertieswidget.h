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
// First form: the settings object does not hold the modes, theme, font,
// folders and flags yet; their controls are built and stay disabled until
// it does.
//
// Thread: GUI thread, like `AppProperties`.
class AppPropertiesWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AppPropertiesWidget(AppProperties *properties, QWidget *parent = nullptr);

    // A modal folder dialog from the home folder: the chosen folder, or an
    // empty text when the user cancelled.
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

private:
    QLineEdit *addLineRow(QGridLayout *grid, int row, const QString &label, const QString &name);
    QPushButton *addButton(QGridLayout *grid, int row, int column, const QString &text, const QString &name);
    QCheckBox *addCheckRow(QGridLayout *grid, int row, const QString &text, const QString &name);
    QComboBox *addComboRow(QGridLayout *grid, int row, const QString &label, const QString &name);
    void loadPadFlags();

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
    QSpinBox *m_windowCount = nullptr;
    QCheckBox *m_padTimer = nullptr;
    QCheckBox *m_padPlayback = nullptr;
};
