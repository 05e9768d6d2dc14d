#include "app/ui/apppropertieswidget.h"

#include "core/appproperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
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

struct Entry
{
    const char *text;
    const char *key;
};
const Entry kAppModes[] = {
    {"Full Screen", "full-screen"}, {"Single App", "single-app"}, {"Multi-App", "multi-app"}};
const Entry kWindowModes[] = {
    {"Floating Window", "floating"}, {"Desktop Window", "desktop"}, {"Single Window", "single"}};

// The six folder rows: label, field, button and dialog caption.
struct FolderRow
{
    const char *label;
    const char *field;
    const char *button;
    const char *caption;
};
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
        addLineRow(grid, row, tr(folder.label), QLatin1String(folder.field))->setEnabled(false);
        addButton(grid, row++, 2, tr("Browse"), QLatin1String(folder.button))->setEnabled(false);
    }
    grid->addWidget(new QLabel(tr("Make use of tags %DOCUMENTS% %DOWNLOADS% %DESKTOP% %USER%"), this), row++,
                    0, 1, 3);

    m_refreshing = true;
    m_appMode = addComboRow(grid, row, tr("App Mode"), QStringLiteral("appModeCombo"));
    for (const Entry &entry : kAppModes)
        m_appMode->addItem(tr(entry.text), QLatin1String(entry.key));
    m_windowCount = new QSpinBox(this);
    m_windowCount->setObjectName(QStringLiteral("numberOfWindowsSpinBox"));
    m_windowCount->setRange(1, 5);
    m_windowCount->setValue(1);
    grid->addWidget(m_windowCount, row++, 2);
    QComboBox *windowMode = addComboRow(grid, row++, tr("Window Mode"), QStringLiteral("windowModeCombo"));
    for (const Entry &entry : kWindowModes)
        windowMode->addItem(tr(entry.text), QLatin1String(entry.key));
    QComboBox *theme = addComboRow(grid, row++, tr("Theme"), QStringLiteral("themeComboBox"));
    m_refreshing = false;
    for (QWidget *unbacked : {static_cast<QWidget *>(m_appMode), static_cast<QWidget *>(m_windowCount),
                              static_cast<QWidget *>(windowMode), static_cast<QWidget *>(theme)})
        unbacked->setEnabled(false);

    grid->addWidget(new QLabel(tr("Font"), this), row, 0);
    addButton(grid, row++, 1, tr("Select New Font"), QStringLiteral("changeFontButton"))->setEnabled(false);
    m_linkIp = addLineRow(grid, row++, tr("TARVEL Connect IP"), QStringLiteral("tarvelLinkIpLineEdit"));
    m_customLoggingUrl = addLineRow(grid, row++, tr("Custom Log Server Address"),
                                    QStringLiteral("customLoggingServerLineEdit"));
    grid->addWidget(new QLabel(tr("Example: http://<SERVER_IP>:8086/write?db=<DATABASE_NAME>"), this), row++,
                    0, 1, 3);

    addCheckRow(grid, row++, tr("Combine Tree-Cues in single window"),
                QStringLiteral("combineTreeCuesCheckBox"))
        ->setEnabled(false);
    addCheckRow(grid, row++, tr("Activate Collision Detection (Beta Feature)"),
                QStringLiteral("enableCollisionDetectioncheckBox"))
        ->hide();
    addCheckRow(grid, row++, tr("Debug Console Active (needs app reload)"),
                QStringLiteral("debugConsoleCheckBox"))
        ->setEnabled(false);
    m_padTimer =
        addCheckRow(grid, row++, tr("Pad-Timer (needs app reload)"), QStringLiteral("padTimerCheckbox"));
    m_padPlayback = addCheckRow(grid, row++, tr("Pad playback (needs app reload)"),
                                QStringLiteral("padPlaybackCheckbox"));
    m_padTimer->hide();
    m_padPlayback->hide();
    addCheckRow(grid, row++, tr("KX-Desk Mode (needs app reload)"), QStringLiteral("consoleModeCheckbox"))
        ->setEnabled(false);
    addButton(grid, row, 1, tr("App Interface Reload"), QStringLiteral("appInterfaceReloadButton"))
        ->setEnabled(false);
    addButton(grid, row++, 2, tr("Make Current Settings Default"),
              QStringLiteral("defaultSettingsPushButton"))
        ->setEnabled(false);
    grid->setRowStretch(row, 1);

    loadPadFlags();
    QMetaObject::connectSlotsByName(this);
    refreshData();
}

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
    // Only the spin box of the multi-app mode depends on the app mode.
    m_windowCount->setVisible(m_appMode->currentData().toString() == QLatin1String("multi-app"));
    if (!m_properties)
        return;
    m_appName->setText(m_properties->appName());
    m_linkIp->setText(m_properties->linkIp());
    m_customLoggingUrl->setText(m_properties->customLoggingUrl());
    if (!m_passwordEdited) {
        m_serverPassword->clear();
        m_serverPassword->setPlaceholderText(m_properties->requiresAppPass() ? passwordSetHint()
                                                                             : noPasswordHint());
    }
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
    refreshData();
}

void AppPropertiesWidget::on_serverPasswordLineEdit_textEdited(const QString &)
{
    m_passwordEdited = true;
}

void AppPropertiesWidget::on_serverPasswordLineEdit_editingFinished()
{
    if (!m_passwordEdited || !m_properties)
        return;
    m_properties->setAppPass(m_serverPassword->text());
    m_passwordEdited = false;
    refreshData();
}

void AppPropertiesWidget::on_tarvelLinkIpLineEdit_editingFinished()
{
    if (m_properties)
        m_properties->setLinkIp(m_linkIp->text());
    refreshData();
}

void AppPropertiesWidget::on_customLoggingServerLineEdit_editingFinished()
{
    if (m_properties)
        m_properties->setCustomLoggingUrl(m_customLoggingUrl->text());
    refreshData();
}

void AppPropertiesWidget::on_padTimerCheckbox_clicked()
{
    AppProperties::appSettings().setValue(kPadTimerKey, m_padTimer->isChecked() ? 1 : 0);
}

void AppPropertiesWidget::on_padPlaybackCheckbox_clicked()
{
    AppProperties::appSettings().setValue(kPadPlaybackKey, m_padPlayback->isChecked() ? 1 : 0);
}

QString AppPropertiesWidget::chooseFolder(QWidget *parent, const QString &caption)
{
    QFileDialog dialog(parent, caption, QDir(QDir::homePath()).path());
    dialog.setModal(true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? dialog.directory().path() : QDir(chosen.first()).path();
}

QString AppPropertiesWidget::chooseFont(QWidget *parent, const QString &current)
{
    QFont font;
    font.fromString(current);
    bool accepted = false;
    const QFont chosen = QFontDialog::getFont(&accepted, font, parent, QString());
    return accepted ? chosen.toString() : QString();
}
