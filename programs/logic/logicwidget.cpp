#include "logicwidget.h"

#include "core/appproperties.h"
#include "core/prompt.h"
#include "core/showsettings.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dashboardwidget.h"
#include "dashboard/ui/dbvcanvas.h"
#include "desktop/findsibling.h"
#include "desktop/savequestion.h"
#include "desktop/showfiles.h"
#include "desktop/showstopkey.h"
#include "logic/paneldisplay.h"
#include "logic/ui/indicatorsettings.h"
#include "logic/ui/indicatorsetup.h"
#include "logic/ui/iosettings.h"
#include "logic/ui/iosetup.h"
#include "motion/items.h"
#include "platform/logcategories.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>

namespace {

const char *const ShowFileName = "io.kx";
const char *const ShowFilter = "Tarvel show file (*.kx)";

} // namespace

LogicWidget::LogicWidget(QWidget *parent, const QString &folder)
    : QWidget(parent), m_folder(folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder)
{
    // 1. The form.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LogicWidget"));
    resize(1076, 833);
    setWindowTitle(QStringLiteral("Form"));
    m_layout = new QGridLayout(this);
    m_layout->setObjectName(QStringLiteral("gridLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_menuWidget = new QWidget(this);
    m_menuWidget->setObjectName(QStringLiteral("menuWidget"));
    m_layout->addWidget(m_menuWidget, 0, 0);
    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_layout->addWidget(m_tabWidget, 1, 0);

    // 2.-4. Settings, the two documents, the logger.
    m_properties = new AppProperties(this);
    m_backEnd = new ShowData(0, m_properties->appId(), this);
    m_mirror = new ShowData(1, m_properties->appId(), this);
    m_logger = new Logger(m_backEnd, m_properties, this);

    // 5. Theme.
    // No theme set: no file to open (and no warning about an empty name).
    QFile theme(m_properties->themeFile());
    if (!theme.fileName().isEmpty() && theme.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromLatin1(theme.readAll()));

    // 6. The documents joined by direct calls.
    connect(
        m_mirror, &ShowData::clientRemoteCommand, m_backEnd,
        [this](const QString &command, const QJsonObject &data) {
            m_backEnd->processMessageFromRemote(command, data, QString());
        },
        Qt::DirectConnection);
    connect(
        m_backEnd, &ShowData::serverRemoteCommand, m_mirror,
        [this](const QString &command, const QJsonObject &data) {
            m_mirror->processMessageFromRemote(command, data, QString());
        },
        Qt::DirectConnection);
    // A new show brings its own settings (after "New" the defaults, logic
    // module off), and the back end would then drop every IO, action,
    // indicator and button command: switch the module on again once the
    // show has reached the mirror.
    // The program's own setting is no edit of the show: the show then
    // counts as loaded as it is (the save question does not come for it).
    connect(m_backEnd, &ShowData::serverRemoteCommand, this, [this](const QString &command) {
        if (command == QLatin1String("newshow"))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_mirror->showSettings()->logicModule()) {
                        const bool edited = m_mirror->isModified();
                        m_mirror->showSettings()->setLogicModule(true, true);
                        if (!edited)
                            m_mirror->keepAsLoaded();
                    }
                },
                Qt::QueuedConnection);
    });

    // The show's logic and dashboard buttons can start cues and moves:
    // Space in any window of the program stops the show.
    ShowStopKey::install(m_mirror);

    // 7. Logic module on, through the back end; the empty show with it
    // counts as the one loaded.
    m_mirror->showSettings()->setLogicModule(true, true);
    m_mirror->keepAsLoaded();

    // 8. Status transfer (the widget owns the timer).
    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(StatusInterval);
    connect(m_statusTimer, &QTimer::timeout, this, &LogicWidget::transferStatus);
    m_statusTimer->start();

    // 9. Run the show file when there is one. Without one the program is
    // an editor: the expected case, said as such (not as a file error).
    const QString path = showFilePath();
    const bool exists = QFile::exists(path);
    if (!exists)
        qCInfo(lcLogic).noquote() << "LogicWidget: no show file" << QDir::toNativeSeparators(path)
                                  << "- the program starts in editor mode";
    const bool opened = exists && m_mirror->openFile(path);
    if (opened) {
        buildRunMode();
    } else {
        buildEditorMode();
        if (QFile::exists(path) && QFileInfo(path).size() > 0) {
            // Not a show: its path is not taken, so no "Save" overwrites it.
            Prompt::instance()->message(
                this, Prompt::Icon::Warning, tr("Show file"),
                tr("The file %1 is not a show; it was not opened.").arg(QDir::toNativeSeparators(path)));
        } else {
            m_mirror->setFilePath(path);
        }
    }
}

LogicWidget::~LogicWidget()
{
    m_statusTimer->stop();
    // The editors are windows of their own that point into the documents.
    delete m_ioSettings.data();
    delete m_indicatorSettings.data();
}

QString LogicWidget::showFilePath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(ShowFileName);
}

void LogicWidget::transferStatus()
{
    const QJsonObject status = m_backEnd->statusToJson(false);
    if (!status.isEmpty())
        m_mirror->statusFromJson(status);
}

void LogicWidget::buildRunMode()
{
    m_runMode = true;
    m_layout->removeWidget(m_tabWidget);
    delete m_tabWidget;
    m_tabWidget = nullptr;
    m_dashboard = new DashboardWidget(this);
    initializeDashboard(false);
    m_layout->addWidget(m_dashboard, 0, 0, 1, 2);
}

void LogicWidget::initializeDashboard(bool edition)
{
    // The project's pages live in the user's dashboard folder, as in the
    // desktop's dashboard window.
    const QSharedPointer<DbvProject> project = m_mirror->dashboardProject();
    const QString folder = DbvProject::userFolder(*m_properties);
    if (project && !folder.isEmpty())
        project->setFolder(folder);
    m_dashboard->initialize(m_mirror->dataManager(), project);
    m_dashboard->setLiveMode(false);
    m_dashboard->setEdition(edition);
}

void LogicWidget::buildEditorMode()
{
    auto *menuLayout = new QHBoxLayout(m_menuWidget);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    auto *menuBar = new QMenuBar(m_menuWidget);
    menuLayout->addWidget(menuBar, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_menuWidget->setMaximumHeight(35);
    QMenu *file = menuBar->addMenu(tr("File"));
    connect(file->addAction(tr("New")), &QAction::triggered, this, &LogicWidget::newShow);
    connect(file->addAction(tr("Open")), &QAction::triggered, this, &LogicWidget::openShow);
    connect(file->addAction(tr("Save")), &QAction::triggered, this, &LogicWidget::saveShow);
    connect(file->addAction(tr("Save as")), &QAction::triggered, this, &LogicWidget::saveShowAs);

    m_dashboard = new DashboardWidget(this);
    m_tabWidget->addTab(m_dashboard, tr("Dashboard"));
    initializeDashboard(true);

    m_ioSettings = new IOSettings(nullptr);
    m_ioSettings->setLibrarySelectionShown(false);
    connect(m_ioSettings, &IOSettings::openSibling, this, [this](QUuid uuid, int offset) {
        Items *items = m_mirror->items();
        if (IO *io = items->findIo(uuid))
            if (IO *sibling = findSibling(io, *items->ios(), offset))
                m_ioSettings->setIO(sibling);
    });
    auto *ioSetup = new IOSetup(this);
    m_tabWidget->addTab(ioSetup, tr("IO Setup"));
    ioSetup->setItems(m_mirror->items(), m_properties->isDarkTheme());
    connect(ioSetup, &IOSetup::openUuid, this, [this](QUuid uuid) {
        if (IO *io = m_mirror->items()->findIo(uuid))
            m_ioSettings->setIO(io);
    });

    m_indicatorSettings = new IndicatorSettings(nullptr);
    connect(m_indicatorSettings, &IndicatorSettings::openSibling, this, [this](QUuid uuid, int offset) {
        PanelDisplay *display = m_mirror->panelDisplay();
        if (Indicator *indicator = display->getIndicator(uuid))
            if (Indicator *sibling = findSibling(indicator, display->getIndicators(), offset))
                m_indicatorSettings->setIndicator(sibling);
    });
    auto *indicatorSetup = new IndicatorSetup(this);
    m_tabWidget->addTab(indicatorSetup, tr("Indicator Setup"));
    indicatorSetup->setPanelDisplay(m_mirror->panelDisplay());
    connect(indicatorSetup, &IndicatorSetup::openUuid, this, [this](QUuid uuid) {
        if (Indicator *indicator = m_mirror->panelDisplay()->getIndicator(uuid))
            m_indicatorSettings->setIndicator(indicator);
    });
}

void LogicWidget::storeDashboardPage()
{
    if (m_dashboard && m_dashboard->board())
        m_dashboard->board()->savePage();
}

void LogicWidget::storeEditedDashboardPage()
{
    if (m_dashboard && m_dashboard->board() && m_dashboard->board()->isModified())
        m_dashboard->board()->savePage();
}

void LogicWidget::newShow()
{
    storeEditedDashboardPage();
    if (!SaveQuestion::mayReplace(m_mirror, this, SaveQuestion::Occasion::NewShow))
        return;
    m_mirror->newShow();
}

void LogicWidget::openShow()
{
    const QString path = Prompt::instance()->openFileName(
        this, tr("Open Show"), m_mirror->showSettings()->showFolder(), QLatin1String(ShowFilter));
    // A cancelled dialog opens nothing and keeps the file path, so "Save"
    // still writes where it did. A chosen file becomes the file path once
    // the back end has taken its show; a file that is no show is told and
    // changes nothing (and asks nothing). A show replaces a changed one
    // only after the save question.
    if (path.isEmpty())
        return;
    QJsonObject data;
    if (!ShowData::readShowFile(path, &data)) {
        Prompt::instance()->message(
            this, Prompt::Icon::Warning, tr("Open Show"),
            tr("The file %1 is not a show; it was not opened.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    storeEditedDashboardPage();
    ShowFiles::openShowFile(m_mirror, this, path, data);
}

void LogicWidget::saveShow()
{
    storeDashboardPage();
    const QString path = m_mirror->filePath();
    if (path.isEmpty()) {
        saveShowAs();
        return;
    }
    if (m_mirror->saveFile())
        return;
    // A failed write (a read-only folder) is told, then another path asked.
    Prompt::instance()->message(
        this, Prompt::Icon::Warning, tr("Save Show"),
        tr("The show could not be written to %1.").arg(QDir::toNativeSeparators(path)));
    saveShowAs();
}

void LogicWidget::saveShowAs()
{
    storeDashboardPage();
    ShowSettings *settings = m_mirror->showSettings();
    const QString path = Prompt::instance()->saveFileName(
        this, tr("Save Show"), settings->showFolder() + settings->name() + QStringLiteral(".kx"),
        QLatin1String(ShowFilter));
    if (path.isEmpty() || m_mirror->saveFileAs(path))
        return;
    Prompt::instance()->message(
        this, Prompt::Icon::Warning, tr("Save Show"),
        tr("The show could not be written to %1.").arg(QDir::toNativeSeparators(path)));
}
