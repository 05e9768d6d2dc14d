/*
 * Edits a page's properties in form widgets that are themselves the store: setters write into
 * them, getters read them back, and no page object is touched. The caller fills the dialog, runs
 * it and reads the values after acceptance. Changes of density or of the tick box pass through
 * applyDensity, which rewrites the four sizes unless m_filling is set. Preview loads go through
 * showImage, whether they come from typing, from the file button or from a resize. The on_...
 * slots are connected by name inside setupUi, so renaming a widget or a slot breaks that link.
 */
#include "dashboard/ui/pageeditordialog.h"

#include "core/prompt.h"
#include "ui_pageeditordialog.h"

#include <QDir>
#include <QPixmap>
#include <QResizeEvent>

PageEditorDialog::PageEditorDialog(bool editing, QWidget *parent)
    : QDialog(parent), ui(new Ui::PageEditorDialog)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(editing ? QStringLiteral("Edit Page") : QStringLiteral("New Page"));
    if (ui->backgroundPushButton->icon().isNull())
        ui->backgroundPushButton->setText(QStringLiteral("+"));
    // An existing page keeps its name; setPageName still fills the disabled field, so pageName
    // stays readable.
    ui->lineEdit->setEnabled(!editing);
    // textEdited fires for typing only, not for setText, so setBackground starts no image load.
    connect(ui->backgroundLineEdit, &QLineEdit::textEdited, this, &PageEditorDialog::loadImage);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &PageEditorDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &PageEditorDialog::reject);
}

PageEditorDialog::~PageEditorDialog()
{
    delete ui;
}

QString PageEditorDialog::pageName() const
{
    return ui->lineEdit->text();
}

void PageEditorDialog::setPageName(const QString &name)
{
    ui->lineEdit->setText(name);
}

QString PageEditorDialog::description() const
{
    return ui->textEdit->toPlainText();
}

void PageEditorDialog::setDescription(const QString &description)
{
    ui->textEdit->setPlainText(description);
}

QString PageEditorDialog::background() const
{
    return ui->backgroundLineEdit->text();
}

void PageEditorDialog::setBackground(const QString &background)
{
    ui->backgroundLineEdit->setText(background);
}

int PageEditorDialog::columns() const
{
    return ui->columnsSpinBox->value();
}

void PageEditorDialog::setColumns(int columns)
{
    ui->columnsSpinBox->setValue(columns);
}

int PageEditorDialog::rows() const
{
    return ui->rowsSpinBox->value();
}

void PageEditorDialog::setRows(int rows)
{
    ui->rowsSpinBox->setValue(rows);
}

int PageEditorDialog::singleElementColumns() const
{
    return ui->singleColumnsSpinBox->value();
}

void PageEditorDialog::setSingleElementColumns(int columns)
{
    ui->singleColumnsSpinBox->setValue(columns);
}

int PageEditorDialog::singleElementRows() const
{
    return ui->singleRowsSpinBox->value();
}

void PageEditorDialog::setSingleElementRows(int rows)
{
    ui->singleRowsSpinBox->setValue(rows);
}

bool PageEditorDialog::customSize() const
{
    return ui->checkBox->isChecked();
}

int PageEditorDialog::density() const
{
    return ui->densitySpinBox->value();
}

void PageEditorDialog::setCustomSize(bool custom)
{
    // setChecked calls on_checkBox_stateChanged before it returns, and the density box does the
    // same with its own slot. The flag keeps both from overwriting sizes that were just filled in.
    m_filling = true;
    ui->checkBox->setChecked(custom);
    // The state handler runs only on a change: the enabled state follows
    // the flag either way.
    ui->singleWidget->setEnabled(custom);
    // Reads the rows box, so setRows has to come before setCustomSize. The division drops the
    // remainder: 30 rows show density 2, 5 rows give 0 and are raised to 1, 200 rows give 14 and
    // are cut to 8.
    if (!custom)
        ui->densitySpinBox->setValue(qBound(1, ui->rowsSpinBox->value() / 14, 8));
    m_filling = false;
}

// Density 3 gives 42 rows, 36 columns and a single element of 3 by 3. Each box still limits the
// value to its own range.
void PageEditorDialog::applyDensity(int density)
{
    ui->rowsSpinBox->setValue(14 * density);
    ui->columnsSpinBox->setValue(12 * density);
    ui->singleRowsSpinBox->setValue(density);
    ui->singleColumnsSpinBox->setValue(density);
}

void PageEditorDialog::on_densitySpinBox_valueChanged(int density)
{
    if (!m_filling)
        applyDensity(density);
}

void PageEditorDialog::on_checkBox_stateChanged(int state)
{
    // Ticking only unlocks the single-element fields and leaves the present sizes as the starting
    // point; unticking returns to the sizes of the density shown.
    if (state == Qt::Checked) {
        ui->singleWidget->setEnabled(true);
        return;
    }
    if (!m_filling)
        applyDensity(ui->densitySpinBox->value());
    ui->singleWidget->setEnabled(false);
}

// Returning before QDialog::accept is what keeps the dialog open after a refused name. Cancel goes
// to reject and never runs the check.
void PageEditorDialog::accept()
{
    if (m_nameCheck) {
        const QString problem = m_nameCheck(pageName());
        if (!problem.isEmpty()) {
            Prompt::instance()->message(this, Prompt::Icon::Warning, tr("Page name"), problem);
            return;
        }
    }
    QDialog::accept();
}

QPixmap PageEditorDialog::preview() const
{
    return ui->backgroundPreview->pixmap(Qt::ReturnByValue);
}

void PageEditorDialog::showImage(bool clearWhenUnreadable)
{
    // A relative path is resolved against m_folder; when no folder is set, it is read relative to
    // the process's working directory.
    QString path = ui->backgroundLineEdit->text();
    if (!path.isEmpty() && QDir::isRelativePath(path) && !m_folder.isEmpty())
        path = QDir(m_folder).filePath(path);
    const QPixmap image(path);
    // While a path is being typed most intermediate texts name no image, so loadImage keeps the
    // last preview; a resize passes true and clears it instead.
    if (image.isNull()) {
        if (clearWhenUnreadable)
            ui->backgroundPreview->clear();
        return;
    }
    // Scales from the file each time, not from the pixmap on show, which has already lost detail
    // to the previous scaling.
    ui->backgroundPreview->setPixmap(
        image.scaled(ui->backgroundPreview->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}

void PageEditorDialog::loadImage()
{
    if (ui->backgroundLineEdit->text().isEmpty())
        return;
    showImage(false);
}

void PageEditorDialog::on_backgroundPushButton_clicked()
{
    const QString path = Prompt::instance()->openFileName(this, tr("Open Image"), QDir::homePath(),
                                                          tr("Image Files (*.png *.jpg *.bmp)"));
    if (path.isEmpty())
        return;
    ui->backgroundLineEdit->setText(path);
    // setText does not emit textEdited, so the preview has to be loaded here explicitly.
    loadImage();
}

void PageEditorDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Qt delivers a resize event before a widget is first shown, so this also draws the first
    // preview of a background set through setBackground.
    showImage(true);
}
