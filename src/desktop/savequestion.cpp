/*
 * Decides whether the running show may be given up. mayReplace lets a missing or unchanged show go
 * at once and otherwise hands over to ask, which puts the question, saves on Yes and reports a
 * failed write. The boolean result means "go on", not "saved"; only a filled savedTo tells that a
 * file was written.
 */
#include "desktop/savequestion.h"

#include "core/prompt.h"
#include "core/showsettings.h"
#include "show/showdata.h"

#include <QString>

QString SaveQuestion::text(Occasion occasion)
{
    switch (occasion) {
    case Occasion::NewShow:
        return tr("The show has unsaved changes. Save them before a new show is started?");
    case Occasion::OpenShow:
        return tr("The show has unsaved changes. Save them before another show is opened?");
    case Occasion::DemoShow:
        return tr("The show has unsaved changes. Save them before the demo show is opened?");
    case Occasion::Closing:
        break;
    }
    return tr("The app is closing.\nDo you want to save the show before closing?");
}

bool SaveQuestion::ask(ShowData *show, QObject *parent, Occasion occasion, QString *savedTo)
{
    if (savedTo)
        savedTo->clear();
    const QString title = QStringLiteral("TARVEL App");
    const Prompt::Button answer = Prompt::instance()->question(
        parent, title, text(occasion), Prompt::Yes | Prompt::No | Prompt::Cancel, Prompt::Yes);
    if (answer == Prompt::No)
        return true;
    // Whatever is neither No nor Yes counts as Cancel, so the caller stops.
    if (answer != Prompt::Yes)
        return false;
    if (!show)
        return true;
    QString path = show->filePath();
    // A show without a path gets a suggestion built from folder, name and ".kx"; leaving that
    // dialog empty cancels the whole action.
    if (path.isEmpty()) {
        const ShowSettings *settings = show->showSettings();
        path = Prompt::instance()->saveFileName(
            parent, tr("Save Show"), settings->showFolder() + settings->name() + QStringLiteral(".kx"),
            tr("Tarvel show file (*.kx)"));
        if (path.isEmpty())
            return false;
    }
    if (show->saveFileAs(path)) {
        if (savedTo)
            *savedTo = path;
        return true;
    }
    const QString failure =
        occasion == Occasion::Closing
            ? tr("The show could not be written to %1.\nThe app stays open; save the show "
                 "elsewhere before closing.")
            : tr("The show could not be written to %1.\nIt was not replaced; save it elsewhere "
                 "first.");
    Prompt::instance()->message(parent, Prompt::Icon::Critical, title, failure.arg(path));
    return false;
}

bool SaveQuestion::mayReplace(ShowData *show, QObject *parent, Occasion occasion, QString *savedTo)
{
    // Cleared here too, since ask is not reached for an unchanged show and an old path would look
    // like a fresh save.
    if (savedTo)
        savedTo->clear();
    return !show || !show->isModified() || ask(show, parent, occasion, savedTo);
}
