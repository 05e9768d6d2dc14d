/*
 * Builds the application settings page and keeps it in step with an AppProperties object.
 * refreshData copies the stored values into the widgets, once at construction and again on
 * settingsChanged, and the slots write a widget's value back as soon as it is edited. Slots are
 * linked by object name, so the names given in the constructor and the slot names belong together.
 * m_refreshing stops the combo boxes from storing what a refresh selects, and m_passwordEdited
 * protects a half-typed password from a refresh. The two pad options go straight to the settings
 * store instead.
 */
#include "app/ui/apppropertieswidget.h"

#include "core/appproperties.h"
#include "core/prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

namespace {
const QString kPadTimerKey = QStringLiteral("appsettings/pad-timer");
const QString kPadPlaybackKey = QStringLiteral("appsettings/pad-playback");

// The six folder rows: label, field, button and dialog caption.
struct FolderRow
{
    // label and caption are texts for the user and go through tr(); field and button are object
    // names that must match the slot names.
    const char *label;
    const char *field;
    const char *button;
    const char *caption;
};
// The position is the folder's number everywhere: 0 app settings, 1 shows, 2 library, 3 records, 4
// backups, 5 logs. refreshData, storeFolder and the folder slots use these numbers, so a new order
// here has to be carried into all of them.
const FolderRow kFolderRows[] = {
    {"App Settings Location:", "appSettingsLocationLineEdit", "appSettingsLocationButton",
     "Choose the App Settings Files default location"},
    {"Default Show File Location:", "showLocationLineEdit", "browseShowLocationButton",
     "Choose the Show File default location"},
    {"Default Library Export Location:", "libraryExportLocationLineEdit", "browseLibraryExportLocationButton",
     "Choose Library Export default location"},
    {"Default Records Location:", "recordsLocationLineEdit", "browseRecordsLocationButton",
     "Choose the Records File default location"},
    {"Default Backup Files Location:", "backupFilesLocationLineEdit", "browseBackupFilesLocationButton",
     "Choose the Backup Files default location"},
    {"Default Log Files Location:", "logFilesLocationLineEdit", "browseLogFilesLocationButton",
     "Choose the Log Files default location"},
};
} // namespace

AppPropertiesWidget::AppPropertiesWidget(AppProperties *properties, QWidget *parent)
    : QWidget(parent), m_properties(properties)
{
    setObjectName(QStringLiteral("AppPropertiesWidget"));
    setWindowTitle(tr("App Properties"));
    resize(578, 611);
    auto *grid = new QGridLayout(this);
    int row = 0;

    m_appName = addLineRow(grid, row++, tr("App Name:"), QStringLiteral("appNameLineEdit"));
    m_serverPassword = addLineRow(grid, row++, tr("Server Password (blank for no password)"),
                                  QStringLiteral("serverPasswordLineEdit"));
    m_serverPassword->setEchoMode(QLineEdit::Password);
    m_serverPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    for (const FolderRow &folder : kFolderRows) {
        // row moves on only with the button, so that label, field and button share one grid line.
        addLineRow(grid, row, tr(folder.label), QLatin1String(folder.field));
        addButton(grid, row++, 2, tr("Browse"), QLatin1String(folder.button));
    }
    grid->addWidget(new QLabel(tr("Make use of tags %DOCUMENTS% %DOWNLOADS% %DESKTOP% %USER%"), this), row++,
                    0, 1, 3);

    m_appMode = addComboRow(grid, row, tr("App Mode"), QStringLiteral("appModeCombo"));
    m_windowCount = new QSpinBox(this);
    m_windowCount->setObjectName(QStringLiteral("numberOfWindowsSpinBox"));
    // Set before the slots are linked: a new spin box holds 0, and the jump to 1 that the range
    // forces must not be stored as the user's choice.
    m_windowCount->setRange(1, 5);
    m_windowCount->setValue(1);
    grid->addWidget(m_windowCount, row++, 2);
    m_windowMode = addComboRow(grid, row++, tr("Window Mode"), QStringLiteral("windowModeCombo"));
    m_theme = addComboRow(grid, row++, tr("Theme"), QStringLiteral("themeComboBox"));
    grid->addWidget(new QLabel(tr("Font"), this), row, 0);
    addButton(grid, row++, 1, tr("Select New Font"), QStringLiteral("changeFontButton"));
    m_linkIp = addLineRow(grid, row++, tr("TARVEL Connect IP"), QStringLiteral("tarvelLinkIpLineEdit"));
    m_customLoggingUrl = addLineRow(grid, row++, tr("Custom Log Server Address"),
                                    QStringLiteral("customLoggingServerLineEdit"));
    grid->addWidget(new QLabel(tr("Example: http://<SERVER_IP>:8086/write?db=<DATABASE_NAME>"), this), row++,
                    0, 1, 3);

    m_combineTreeCues = addCheckRow(grid, row++, tr("Combine Tree-Cues in single window"),
                                    QStringLiteral("combineTreeCuesCheckBox"));
    m_collisionDetection = addCheckRow(grid, row++, tr("Activate Collision Detection (Beta Feature)"),
                                       QStringLiteral("enableCollisionDetectioncheckBox"));
    m_debugConsole = addCheckRow(grid, row++, tr("Debug Console Active (needs app reload)"),
                                 QStringLiteral("debugConsoleCheckBox"));
    m_padTimer =
        addCheckRow(grid, row++, tr("Pad-Timer (needs app reload)"), QStringLiteral("padTimerCheckbox"));
    m_padPlayback = addCheckRow(grid, row++, tr("Pad playback (needs app reload)"),
                                QStringLiteral("padPlaybackCheckbox"));
    m_consoleMode = addCheckRow(grid, row++, tr("KX-Desk Mode (needs app reload)"),
                                QStringLiteral("consoleModeCheckbox"));
    addButton(grid, row, 1, tr("App Interface Reload"), QStringLiteral("appInterfaceReloadButton"));
    addButton(grid, row++, 2, tr("Make Current Settings Default"),
              QStringLiteral("defaultSettingsPushButton"));
    // row is now one past the last used line. This empty line takes the spare height, so the rows
    // above stay together.
    grid->setRowStretch(row, 1);

    // Only hidden: refreshData still sets the box and its slot stays linked.
    m_collisionDetection->hide();
    m_refreshing = true;
    // Relies on both enums running from 0 to 2. Each entry shows the mode's text and carries its
    // name as data; refreshData and the slots work with the name, so the shown text can change
    // freely.
    for (int mode = 0; mode < 3; ++mode) {
        m_appMode->addItem(AppProperties::appModeText(AppProperties::AppMode(mode)),
                           AppProperties::appModeName(AppProperties::AppMode(mode)));
        m_windowMode->addItem(AppProperties::windowModeText(AppProperties::WindowMode(mode)),
                              AppProperties::windowModeName(AppProperties::WindowMode(mode)));
    }
    if (m_properties)
        m_theme->addItems(m_properties->themeNames());
    m_refreshing = false;
    m_padTimer->hide();
    m_padPlayback->hide();
    loadPadFlags();

    // Searches the children by object name, so it must come after all widgets are created and
    // named.
    QMetaObject::connectSlotsByName(this);
    if (m_properties)
        connect(m_properties, &AppProperties::settingsChanged, this, &AppPropertiesWidget::refreshData);
    // settingsChanged reports only later changes, so the first fill is done by hand.
    refreshData();
}

// Puts the label in column 0 and the edit in column 1. The object name is what folderField and
// connectSlotsByName find the edit by, so it has to be unique on the page.
QLineEdit *AppPropertiesWidget::addLineRow(QGridLayout *grid, int row, const QString &label,
                                           const QString &name)
{
    grid->addWidget(new QLabel(label, this), row, 0);
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    grid->addWidget(edit, row, 1);
    return edit;
}

QPushButton *AppPropertiesWidget::addButton(QGridLayout *grid, int row, int column, const QString &text,
                                            const QString &name)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(name);
    // In a dialog, Enter would press an auto-default button, for instance right after typing in a
    // field.
    button->setAutoDefault(false);
    grid->addWidget(button, row, column);
    return button;
}

QCheckBox *AppPropertiesWidget::addCheckRow(QGridLayout *grid, int row, const QString &text,
                                            const QString &name)
{
    auto *box = new QCheckBox(text, this);
    box->setObjectName(name);
    grid->addWidget(box, row, 1);
    return box;
}

QComboBox *AppPropertiesWidget::addComboRow(QGridLayout *grid, int row, const QString &label,
                                            const QString &name)
{
    grid->addWidget(new QLabel(label, this), row, 0);
    auto *box = new QComboBox(this);
    box->setObjectName(name);
    grid->addWidget(box, row, 1);
    return box;
}

// The two "pad" keys are read only here, when the page is built: a box is
// ticked when its key holds 1, cleared otherwise or when the key is unset.
void AppPropertiesWidget::loadPadFlags()
{
    const QSettings settings = AppProperties::appSettings();
    const QVariant timer = settings.value(kPadTimerKey);
    const QVariant playback = settings.value(kPadPlaybackKey);
    m_padTimer->setChecked(timer.isValid() && timer.toInt() == 1);
    m_padPlayback->setChecked(playback.isValid() && playback.toInt() == 1);
}

void AppPropertiesWidget::refreshData()
{
    if (!m_properties)
        return;
    // Selecting an entry emits currentIndexChanged; without the flag the combo slots would store
    // the values just read.
    m_refreshing = true;
    // A name without an entry gives -1, which leaves the box with nothing selected. The theme
    // below differs: an unknown one keeps the current entry.
    m_appMode->setCurrentIndex(m_appMode->findData(AppProperties::appModeName(m_properties->appMode()),
                                                   Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_windowMode->setCurrentIndex(
        m_windowMode->findData(AppProperties::windowModeName(m_properties->windowMode()), Qt::UserRole,
                               Qt::MatchExactly | Qt::MatchCaseSensitive));
    const int theme = m_theme->findText(m_properties->theme(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (theme >= 0)
        m_theme->setCurrentIndex(theme);
    // The window count shows only in app mode 2, the same rule as in the slot of the mode box.
    m_windowCount->setVisible(m_properties->appMode() == AppProperties::AppMode(2));
    m_windowCount->setValue(m_properties->appNumber());
    m_refreshing = false;

    // Safe to do after the flag is lowered: setText does not emit editingFinished or textEdited,
    // so none of these lines writes back.
    m_appName->setText(m_properties->appName());
    m_customLoggingUrl->setText(m_properties->customLoggingUrl());
    folderField(0)->setText(m_properties->appSettingsPath());
    folderField(1)->setText(m_properties->showPath());
    folderField(2)->setText(m_properties->libraryPath());
    folderField(3)->setText(m_properties->recordsPath());
    folderField(4)->setText(m_properties->backupPath());
    folderField(5)->setText(m_properties->logPath());
    m_linkIp->setText(m_properties->linkIp());
    // The password itself is not loaded into the field; the placeholder only tells whether one is
    // set. Once the user has typed, the field is left alone until the text is stored.
    if (!m_passwordEdited) {
        m_serverPassword->clear();
        m_serverPassword->setPlaceholderText(m_properties->requiresAppPass() ? passwordSetHint()
                                                                             : noPasswordHint());
    }
    // The check boxes are linked through clicked, which setChecked does not emit, so a refresh
    // stores nothing.
    m_debugConsole->setChecked(m_properties->debugConsole());
    m_combineTreeCues->setChecked(m_properties->combineTreeCues());
    m_consoleMode->setChecked(m_properties->consoleActive());
    m_collisionDetection->setChecked(m_properties->collisionDetection());
}

// Finds the edit among the children by its name in kFolderRows; index must be 0 to 5.
QLineEdit *AppPropertiesWidget::folderField(int index) const
{
    return findChild<QLineEdit *>(QLatin1String(kFolderRows[index].field));
}

// Shared by the typed paths and the Browse buttons. It does not touch the field, which shows the
// new folder when refreshData runs.
void AppPropertiesWidget::storeFolder(int index, const QString &folder)
{
    if (!m_properties)
        return;
    switch (index) {
    case 0:
        m_properties->setAppSettingsPath(folder);
        break;
    case 1:
        m_properties->setShowPath(folder);
        break;
    case 2:
        m_properties->setLibraryPath(folder);
        break;
    case 3:
        m_properties->setRecordsPath(folder);
        break;
    case 4:
        m_properties->setBackupPath(folder);
        break;
    // Stands for 5, the log folder.
    default:
        m_properties->setLogPath(folder);
        break;
    }
}

// A cancelled dialog stores nothing.
void AppPropertiesWidget::browseFolder(int index)
{
    const QString folder = chooseFolder(this, tr(kFolderRows[index].caption));
    if (!folder.isEmpty())
        storeFolder(index, folder);
}

QString AppPropertiesWidget::passwordSetHint()
{
    return tr("A password is set (type to replace it)");
}

QString AppPropertiesWidget::noPasswordHint()
{
    return tr("No password set");
}

void AppPropertiesWidget::on_appNameLineEdit_editingFinished()
{
    if (m_properties)
        m_properties->setAppName(m_appName->text());
}

// textEdited comes from the user's typing only, so the clear() in refreshData does not raise the
// flag.
void AppPropertiesWidget::on_serverPasswordLineEdit_textEdited(const QString &)
{
    m_passwordEdited = true;
}

void AppPropertiesWidget::on_serverPasswordLineEdit_editingFinished()
{
    // editingFinished also comes when the field merely loses focus. Without the flag, tabbing
    // through the empty field would overwrite the password with a blank one. Typing and then
    // deleting everything does raise it, so a blank password can still be stored.
    if (!m_passwordEdited || !m_properties)
        return;
    m_properties->setAppPass(m_serverPassword->text());
    // Must be lowered before refreshData, which clears the typed text and updates the hint only
    // when the flag is down.
    m_passwordEdited = false;
    refreshData();
}

void AppPropertiesWidget::on_tarvelLinkIpLineEdit_editingFinished()
{
    if (m_properties)
        m_properties->setLinkIp(m_linkIp->text());
}

void AppPropertiesWidget::on_customLoggingServerLineEdit_editingFinished()
{
    if (m_properties)
        m_properties->setCustomLoggingUrl(m_customLoggingUrl->text());
}

void AppPropertiesWidget::on_padTimerCheckbox_clicked()
{
    // Stored as 1 or 0, because loadPadFlags ticks the box on 1. The temporary QSettings writes
    // the change out when it is destroyed at the end of the statement.
    AppProperties::appSettings().setValue(kPadTimerKey, m_padTimer->isChecked() ? 1 : 0);
}

void AppPropertiesWidget::on_padPlaybackCheckbox_clicked()
{
    AppProperties::appSettings().setValue(kPadPlaybackKey, m_padPlayback->isChecked() ? 1 : 0);
}

// The QString parameter picks the overload of currentIndexChanged that carries the entry's text,
// which Qt 5 has and Qt 6 dropped. connectSlotsByName matches the signature, so the parameter type
// decides which signal is linked.
void AppPropertiesWidget::on_appModeCombo_currentIndexChanged(const QString &)
{
    if (m_refreshing || !m_properties)
        return;
    m_properties->setAppMode(AppProperties::appModeFromName(m_appMode->currentData().toString()));
    // Reads the mode back from the properties, so the spin box follows what was stored, not what
    // was selected.
    m_windowCount->setVisible(m_properties->appMode() == AppProperties::AppMode(2));
}

void AppPropertiesWidget::on_windowModeCombo_currentIndexChanged(const QString &)
{
    if (m_refreshing || !m_properties)
        return;
    m_properties->setWindowMode(AppProperties::windowModeFromName(m_windowMode->currentData().toString()));
}

void AppPropertiesWidget::on_numberOfWindowsSpinBox_valueChanged(int value)
{
    if (m_properties)
        m_properties->setAppNumber(value);
}

void AppPropertiesWidget::on_themeComboBox_currentIndexChanged(const QString &text)
{
    if (m_refreshing || !m_properties)
        return;
    // Theme entries have no data of their own; the shown text is the theme's name, so it must not
    // be translated.
    m_properties->setTheme(text);
}

void AppPropertiesWidget::on_changeFontButton_clicked()
{
    if (!m_properties)
        return;
    const QString font = chooseFont(this, m_properties->appFont());
    // Empty means the dialog was cancelled, and the font stays as it is.
    if (!font.isEmpty())
        m_properties->setAppFont(font);
}

void AppPropertiesWidget::on_appSettingsLocationLineEdit_editingFinished()
{
    // The number is the row in kFolderRows, here and in the folder slots below; it must be the row
    // whose field or button the slot is named after.
    storeFolder(0, folderField(0)->text());
}

void AppPropertiesWidget::on_showLocationLineEdit_editingFinished()
{
    storeFolder(1, folderField(1)->text());
}

void AppPropertiesWidget::on_libraryExportLocationLineEdit_editingFinished()
{
    storeFolder(2, folderField(2)->text());
}

void AppPropertiesWidget::on_recordsLocationLineEdit_editingFinished()
{
    storeFolder(3, folderField(3)->text());
}

void AppPropertiesWidget::on_backupFilesLocationLineEdit_editingFinished()
{
    storeFolder(4, folderField(4)->text());
}

void AppPropertiesWidget::on_logFilesLocationLineEdit_editingFinished()
{
    storeFolder(5, folderField(5)->text());
}

void AppPropertiesWidget::on_appSettingsLocationButton_clicked()
{
    // The row supplies the dialog's caption and selects the setter. Unlike the slot of the field,
    // this one stores nothing for an empty path.
    browseFolder(0);
}

void AppPropertiesWidget::on_browseShowLocationButton_clicked()
{
    browseFolder(1);
}

void AppPropertiesWidget::on_browseLibraryExportLocationButton_clicked()
{
    browseFolder(2);
}

void AppPropertiesWidget::on_browseRecordsLocationButton_clicked()
{
    browseFolder(3);
}

void AppPropertiesWidget::on_browseBackupFilesLocationButton_clicked()
{
    browseFolder(4);
}

void AppPropertiesWidget::on_browseLogFilesLocationButton_clicked()
{
    browseFolder(5);
}

void AppPropertiesWidget::on_combineTreeCuesCheckBox_clicked()
{
    // clicked is emitted after the box has toggled, so isChecked() is already the new state. The
    // other check box slots rely on this too.
    if (m_properties)
        m_properties->setCombineTreeCues(m_combineTreeCues->isChecked());
}

void AppPropertiesWidget::on_enableCollisionDetectioncheckBox_clicked()
{
    if (m_properties)
        m_properties->setCollisionDetection(m_collisionDetection->isChecked());
}

void AppPropertiesWidget::on_debugConsoleCheckBox_clicked()
{
    if (m_properties)
        m_properties->setDebugConsole(m_debugConsole->isChecked());
}

void AppPropertiesWidget::on_consoleModeCheckbox_clicked()
{
    if (m_properties)
        m_properties->setConsoleActive(m_consoleMode->isChecked());
}

void AppPropertiesWidget::on_appInterfaceReloadButton_clicked()
{
    if (m_properties)
        m_properties->reloadInterface();
}

void AppPropertiesWidget::on_defaultSettingsPushButton_clicked()
{
    if (m_properties)
        m_properties->saveAsDefault();
}

// Starts in the home folder, not in the folder stored so far. browseFolder takes an empty result
// as cancelled.
QString AppPropertiesWidget::chooseFolder(QWidget *parent, const QString &caption)
{
    return Prompt::instance()->folderName(parent, caption, QDir(QDir::homePath()).path());
}

QString AppPropertiesWidget::chooseFont(QWidget *parent, const QString &current)
{
    QFont font;
    // current has the form written by QFont::toString(), which is also what this method returns. A
    // text that cannot be parsed leaves the default font as the starting choice.
    font.fromString(current);
    bool accepted = false;
    const QFont chosen = QFontDialog::getFont(&accepted, font, parent, QString());
    // On cancel getFont returns the font it started with, so only accepted tells a cancelled
    // dialog from one confirmed without a change.
    return accepted ? chosen.toString() : QString();
}
