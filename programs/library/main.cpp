// The library program: the editor of the library that maintains it on the
// library server. Before its window is built it checks that the server can
// be reached ("library-upload-host" and the SFTP client of the upload page);
// when it cannot, it says so and ends without a window. Exit code 0 in every
// case. No arguments of its own; no lock file is taken.

#include "app/programstart.h"
#include "app/unixsignalwatcher.h"
#include "cloudcheck.h"
#include "core/prompt.h"
#include "core/systemconfig.h"
#include "core/ui/qtprompt.h"
#include "core/version.h"
#include "libraryeditors.h"
#include "motion/library/library.h"
#include "motion/ui/library/librarywidget.h"
#include "uploadermanager.h"
#include "uploadpasswordfield.h"

#include <QApplication>
#include <QMainWindow>

#include <memory>

int main(int argc, char **argv)
{
    ProgramStart::beforeApplication();
    QApplication app(argc, argv);
    ProgramStart::afterApplication();
    static QtPrompt dialogs;
    if (ProgramStart::hasDisplay())
        Prompt::install(&dialogs);
    UnixSignalWatcher unixSignals;
    QObject::connect(&unixSignals, &UnixSignalWatcher::requested, &app, &QCoreApplication::quit);
    unixSignals.arm();

    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("TARVEL - Library - ") + QStringLiteral(TARVEL_VERSION_TEXT));

    CloudCheck check(SystemConfig::global());
    check.run();
    if (!check.isReachable())
        return 0;

    // At the end the window goes first (below), then the editors, then the
    // library they all point into (reverse order of construction).
    Library library(Library::Variant::LibraryApp, nullptr);
    UploaderManager::uploadEveryIndex(&library);
    auto widget = new LibraryWidget(&library, nullptr, LibraryWidget::UploadPage::Keep);
    widget->setWindowTitle(QStringLiteral("Library"));
    UploadPasswordField::addToUploadPage(widget);
    LibraryEditors editors(&library);
    editors.attach(widget);
    window->setCentralWidget(widget);
    window->show();
    window->raise();
    app.exec();
    delete window->takeCentralWidget();
    window.reset();
    return 0;
}
