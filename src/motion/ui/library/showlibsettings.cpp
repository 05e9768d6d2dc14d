/*
 * Shows the file of one library entry on a label and passes the operator's choice to load or clear
 * it straight to the entry, leaving the label to refreshOwnFields(), so that it is written from
 * stored state alone.
 */
#include "showlibsettings.h"

#include "core/prompt.h"
#include "motion/library/showlib.h"
#include "ui_showlibsettings.h"

#include <QDir>

namespace {

// "Show: demo.kx", or "Show: <no file>" without a file name.
QString showFileLabel(const QString &word, const FileLib *entry)
{
    if (entry->fileName().isEmpty())
        return word + QStringLiteral(": <no file>");
    return word + QStringLiteral(": ") + entry->fileName() + QLatin1Char('.') + entry->fileType();
}

} // namespace

ShowLibSettings::ShowLibSettings(QWidget *parent) : LibEditorFrame(parent), ui(new Ui::ShowLibSettings)
{
    ui->setupUi(this);
}

ShowLibSettings::~ShowLibSettings()
{
    delete ui;
}

void ShowLibSettings::setLib(ShowLib *entry)
{
    bindEntry(entry);
}

void ShowLibSettings::refreshOwnFields(bool locked)
{
    // The cast goes to FileLib because only the file functions of the entry are needed; it gives
    // null while nothing is bound.
    auto *show = qobject_cast<FileLib *>(entry());
    if (!show)
        return;
    ui->showFilenameLabel->setText(showFileLabel(QStringLiteral("Show"), show));
    ui->addShowButton->setEnabled(!locked);
    ui->removeShowButton->setEnabled(!locked);
}

void ShowLibSettings::on_addShowButton_clicked()
{
    auto *show = qobject_cast<FileLib *>(entry());
    if (!show)
        return;
    const QString path = Prompt::instance()->openFileName(
        this, QStringLiteral("Upload Show"), QDir::homePath(), QStringLiteral("Show file (*.kx)"));
    // An empty path means no file was chosen, and the entry keeps what it has.
    if (!path.isEmpty())
        show->loadFile(path);
}

void ShowLibSettings::on_removeShowButton_clicked()
{
    if (auto *show = qobject_cast<FileLib *>(entry()))
        show->clearFile();
}
