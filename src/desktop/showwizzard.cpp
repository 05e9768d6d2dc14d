/*
 * Runs the start window, which leads to the last show, a file, a demo or a new empty show. Two
 * pages share one form: the start page, and the page for name and type that follows a new show.
 * Settings flow both ways: settingsChanged fills the fields, and the edit slots write the
 * operator's changes back, with m_updating breaking the loop between them. A demo takes its own
 * path, where a single-shot timer later closes the wizard and opens a window that suits the show
 * type.
 */
#include "showwizzard.h"

#include "core/prompt.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "desktop/showfiles.h"
#include "floatingwindow.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "motion/library/showlib.h"
#include "show/showdata.h"
#include "show/ui/showuiresources.h"
#include "ui_showwizzard.h"
#include "windowmanager.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

ShowWizzard::ShowWizzard(WindowManager *windowManager, Library *library, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ShowWizzard>()), m_windowManager(windowManager),
      m_library(library)
{
    registerShowUiResources();
    // setupUi connects the on_... slots by name, so from then on filling the type box calls its
    // slot. The flag keeps such changes from being written to the settings.
    m_updating = true;
    m_ui->setupUi(this);
    m_followUp = new QTimer(this);
    m_followUp->setSingleShot(true);
    m_followUp->setInterval(DemoFollowUpMs);
    connect(m_followUp, &QTimer::timeout, this, &ShowWizzard::openDemoFollowUp);
    showStartPage();

    m_ui->comboBoxShowType->clear();
    // The visible title is for reading only. The type name stored as item data is what
    // settingsChanged searches for and what the index slot turns back into a type.
    for (int type : {int(ShowSettings::Direct), int(ShowSettings::Object)})
        m_ui->comboBoxShowType->addItem(ShowSettings::showTypeTitle(type), ShowSettings::showTypeName(type));
    m_updating = false;

    // Called by hand because the signal connected below reports later changes only.
    settingsChanged();
    if (ShowSettings *settings = showSettings())
        connect(settings, &ShowSettings::settingsChanged, this, &ShowWizzard::settingsChanged);

    m_updating = true;
    m_ui->newShowComboBox->clear();
    // The empty item data marks "no demo"; the button's caption and its click handler both test
    // for it.
    m_ui->newShowComboBox->addItem(tr("Select Demo Show"), QString());
    const QList<OneLib *> shows = m_library ? m_library->libsOfType(OneLib::ShowLib) : QList<OneLib *>();
    // Shows only: the list's entry for no match (an empty uuid) is no show.
    const QList<QPair<QString, QString>> pairs = OneLib::nameUuidList(shows);
    for (const auto &pair : pairs) {
        if (!pair.second.isEmpty())
            m_ui->newShowComboBox->addItem(pair.first, pair.second);
    }
    m_ui->newShowComboBox->setCurrentIndex(0);
    m_updating = false;
    // Connected after the list is filled, so the caption is set once by the call below instead of
    // during filling.
    connect(m_ui->newShowComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ShowWizzard::updateNewShowButton);
    updateNewShowButton();

    setWindowTitle(tr("Tarvel Show Wizard"));
}

ShowWizzard::~ShowWizzard() = default;

ShowSettings *ShowWizzard::showSettings() const
{
    return m_windowManager ? m_windowManager->showSettings() : nullptr;
}

ShowFiles *ShowWizzard::showFiles() const
{
    return m_windowManager ? m_windowManager->showFiles() : nullptr;
}

void ShowWizzard::showStartPage()
{
    // No demo chosen on an earlier showing carries over: the button starts
    // a new empty show until a demo is chosen again.
    m_ui->newShowComboBox->setCurrentIndex(0);
    updateNewShowButton();
    m_ui->showWizzardWidget->show();
    m_ui->newShowWizzardWidget->hide();
}

void ShowWizzard::updateNewShowButton()
{
    const bool demo = !m_ui->newShowComboBox->currentData().toString().isEmpty();
    m_ui->newShowButton->setText(demo ? tr("Open Demo Show") : tr("Create New Show"));
}

bool ShowWizzard::runningShowIsEmpty() const
{
    ShowData *show = m_windowManager ? m_windowManager->show() : nullptr;
    // Without a show nothing can be said about its content, so it does not count as empty and the
    // "no last show" message stays away.
    if (!show)
        return false;
    Items *items = show->items();
    // Only devices, IOs, constructs, groups and cues count. A show that merely has a new name is
    // still empty.
    return items->devices()->isEmpty() && items->ios()->isEmpty() && items->constructs()->isEmpty() &&
           items->groups()->isEmpty() && show->simpleCue()->cues().isEmpty() &&
           show->timeCue()->stores().isEmpty();
}

int ShowWizzard::showTypeOfFile(const QByteArray &text)
{
    // Broken JSON or a missing key does not stop here: each step yields an empty value, and
    // showTypeFromName finally gets an empty name.
    const QJsonObject show = QJsonDocument::fromJson(text).object();
    const QJsonValue type =
        show.value(QStringLiteral("show_settings")).toObject().value(QStringLiteral("show-type"));
    return ShowSettings::showTypeFromName(type.toString());
}

void ShowWizzard::settingsChanged(ShowSettings *)
{
    const ShowSettings *settings = showSettings();
    if (!settings)
        return;
    // setCurrentIndex below would otherwise call the index slot and send the type just received
    // back as a change.
    m_updating = true;
    m_ui->showNameLineEdit->setText(settings->name());
    // findData returns -1 for a type name that is not in the box, which leaves the box without a
    // selection.
    m_ui->comboBoxShowType->setCurrentIndex(m_ui->comboBoxShowType->findData(
        settings->showTypeName(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_ui->labelShowTypeDescription->setText(settings->showTypeHelp());
    m_updating = false;
}

void ShowWizzard::on_newShowButton_clicked()
{
    const QString uuidText = m_ui->newShowComboBox->currentData().toString();
    if (!uuidText.isEmpty() && m_library) {
        const auto *entry = qobject_cast<const ShowLib *>(
            m_library->findOneLib(OneLib::ShowLib, Utils::textToUuid(uuidText)));
        const QByteArray file = entry ? entry->fileData() : QByteArray();
        ShowData *show = m_windowManager ? m_windowManager->show() : nullptr;
        // If the demo cannot be found or has no data, control goes on to the new empty show below.
        if (!file.isEmpty() && show) {
            ShowFiles *files = showFiles();
            if (files && !files->mayReplaceShow(SaveQuestion::Occasion::DemoShow))
                return;
            show->openShowData(file, true);
            m_ui->showWizzardWidget->hide();
            // Read from the file rather than from the settings, so the choice of window does not
            // depend on when the opened show's settings arrive.
            m_followUpType = showTypeOfFile(file);
            m_followUp->start();
            return;
        }
    }
    if (ShowFiles *files = showFiles()) {
        // False means that the operator kept the running show; the start page stays as it is for
        // another choice.
        if (!files->newFile())
            return;
    }
    m_ui->showWizzardWidget->hide();
    m_ui->newShowWizzardWidget->show();
}

void ShowWizzard::openDemoFollowUp()
{
    closeWizards();
    if (!m_windowManager)
        return;
    // Types other than these two open no window; the wizard is closed all the same.
    switch (m_followUpType) {
    case ShowSettings::Direct:
        FloatingWindow::openWindow(FloatingWindow::WidgetDeviceManualControl, m_windowManager->windows(),
                                   QUuid());
        break;
    case ShowSettings::Object:
        FloatingWindow::openWindow(FloatingWindow::WidgetVisualiser, m_windowManager->windows(), QUuid());
        break;
    default:
        break;
    }
}

void ShowWizzard::closeWizards()
{
    // Closes by window type, so other open wizard windows go as well.
    if (m_windowManager)
        FloatingWindow::closeWindowsOfType(FloatingWindow::WidgetShowWizzard, m_windowManager->windows());
}

void ShowWizzard::on_LastShowButton_clicked()
{
    // A fresh profile's back end has no show to go back to: it runs an
    // empty new one, which the operator is told before its layout opens.
    if (runningShowIsEmpty())
        Prompt::instance()->message(this, Prompt::Icon::Information, QStringLiteral("TARVEL App"),
                                    tr("There is no last show yet: a new, empty show is started."));
    if (m_windowManager)
        m_windowManager->scheduleLastConfiguration();
    closeWizards();
}

void ShowWizzard::on_openShowButton_clicked()
{
    if (m_windowManager) {
        ShowFiles *files = showFiles();
        // A cancelled file dialog or a refused file also returns true, so only keeping the running
        // show leaves the wizard open.
        if (files && !files->openFile())
            return;
        m_windowManager->scheduleLastConfiguration();
    }
    closeWizards();
}

void ShowWizzard::on_newShowDoneButton_clicked()
{
    // Name and type need no saving here, as their edit slots have already passed them to the
    // settings.
    if (m_windowManager)
        m_windowManager->scheduleLastConfiguration();
    closeWizards();
}

void ShowWizzard::on_showNameLineEdit_editingFinished()
{
    ShowSettings *settings = showSettings();
    if (m_updating || !settings)
        return;
    const QString name = m_ui->showNameLineEdit->text();
    // editingFinished also comes when the field merely loses focus, so an unchanged name is not
    // sent again.
    if (name != settings->name())
        settings->setName(name, true);
}

void ShowWizzard::on_comboBoxShowType_currentIndexChanged(const QString &)
{
    ShowSettings *settings = showSettings();
    if (m_updating || !settings)
        return;
    settings->setShowType(ShowSettings::showTypeFromName(m_ui->comboBoxShowType->currentData().toString()),
                          true);
}
