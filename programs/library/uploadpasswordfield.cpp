/*
 * Lets the user replace or remove the upload password without ever showing it. Typing sets a flag,
 * the end of editing hands the text to UploadPassword, and a refresh then empties the line and
 * reads the setting again, only to choose the placeholder.
 */
#include "uploadpasswordfield.h"

#include "platform/logcategories.h"

#include "uploadpassword.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

UploadPasswordField::UploadPasswordField(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(tr("Index Upload Password (blank: key login)"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("indexUploadPasswordLineEdit"));
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    label->setBuddy(m_edit);
    row->addWidget(label);
    row->addWidget(m_edit, 1);
    // textEdited comes from user input only, so the clear() in refresh() does not count as an
    // edit.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    connect(m_edit, &QLineEdit::editingFinished, this, &UploadPasswordField::store);
    refresh();
}

UploadPasswordField *UploadPasswordField::addToUploadPage(QWidget *window)
{
    // A window that removed the page still holds it, hidden, outside its tabs.
    auto *page = window ? window->findChild<QWidget *>(QStringLiteral("uploader")) : nullptr;
    auto *tabs = window ? window->findChild<QTabWidget *>() : nullptr;
    auto *grid = page ? qobject_cast<QGridLayout *>(page->layout()) : nullptr;
    // indexOf() gives -1 for a page that is no longer a tab.
    if (!grid || !tabs || tabs->indexOf(page) < 0)
        return nullptr;
    auto *field = new UploadPasswordField(page);
    // Rows count from 0, so rowCount() is the first row below the existing ones: with 4 rows the
    // field goes into row 4, across the columns.
    grid->addWidget(field, grid->rowCount(), 0, 1, qMax(1, grid->columnCount()));
    return field;
}

QString UploadPasswordField::passwordSetHint()
{
    return tr("A password is set (type to replace it)");
}

QString UploadPasswordField::noPasswordHint()
{
    return tr("No password set");
}

void UploadPasswordField::store()
{
    // editingFinished also comes when the focus just leaves the line. Without this test the empty
    // line would then be stored, which removes the password.
    if (!m_edited)
        return;
    m_edited = false;
    if (!UploadPassword::store(m_edit->text()))
        qCWarning(lcLibrary)
            << "UploadPasswordField: the upload password cannot be stored protected; nothing stored";
    refresh();
}

void UploadPasswordField::refresh()
{
    m_edit->clear();
    m_edit->setPlaceholderText(UploadPassword::read().isEmpty() ? noPasswordHint() : passwordSetHint());
}
