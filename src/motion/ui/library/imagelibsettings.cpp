/*
 * Shows the file of the bound image entry as a label and passes the two buttons on to that entry;
 * no entry or path is kept here, as each handler asks the frame for the entry again.
 */
#include "imagelibsettings.h"

#include "core/prompt.h"
#include "motion/library/imagelib.h"
#include "ui_imagelibsettings.h"

#include <QDir>

namespace {

// "Image: stage.png", or "Image: <no file>" without a file name.
QString imageFileLabel(const QString &word, const FileLib *entry)
{
    if (entry->fileName().isEmpty())
        return word + QStringLiteral(": <no file>");
    return word + QStringLiteral(": ") + entry->fileName() + QLatin1Char('.') + entry->fileType();
}

} // namespace

ImageLibSettings::ImageLibSettings(QWidget *parent) : LibEditorFrame(parent), ui(new Ui::ImageLibSettings)
{
    ui->setupUi(this);
}

ImageLibSettings::~ImageLibSettings()
{
    delete ui;
}

void ImageLibSettings::setLib(ImageLib *entry)
{
    bindEntry(entry);
}

void ImageLibSettings::refreshOwnFields(bool locked)
{
    // The cast gives null both when no entry is bound and when the entry is not a FileLib, so one
    // check covers both cases.
    auto *image = qobject_cast<FileLib *>(entry());
    if (!image)
        return;
    ui->imageFilenameLabel->setText(imageFileLabel(QStringLiteral("Image"), image));
    ui->addImageButton->setEnabled(!locked);
    ui->removeImageButton->setEnabled(!locked);
}

void ImageLibSettings::on_addImageButton_clicked()
{
    auto *image = qobject_cast<FileLib *>(entry());
    if (!image)
        return;
    const QString path =
        Prompt::instance()->openFileName(this, QStringLiteral("Upload Image"), QDir::homePath(),
                                         QStringLiteral("Image Files (*.png *.jpg *.bmp *.gif)"));
    // An empty path means that the operator left the dialog without choosing, so the entry keeps
    // the file it has.
    if (!path.isEmpty())
        image->loadFile(path);
}

void ImageLibSettings::on_removeImageButton_clicked()
{
    if (auto *image = qobject_cast<FileLib *>(entry()))
        image->clearFile();
}
