/*
 * Asks the user through modal Qt boxes and dialogs and hands the answer back as a plain value.
 * Each call runs a nested event loop and returns only once the dialog has closed. The caller's
 * QObject is first mapped to a widget by parentWidget, so objects that are not widgets can ask
 * too. Nothing is kept between calls: dialogs built here live on the stack, the rest come from
 * Qt's static functions.
 */
#include "core/ui/qtprompt.h"

#include "core/ui/freetext.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {
// A box or dialog without a title of its own carries the product's name.
QString boxTitle(const QString &title)
{
    return title.isEmpty() ? QString::fromLatin1(QtPrompt::ProductTitle) : title;
}

// There is no default label, so a compiler that checks enum switches can report an enumerator
// added later. Until it is mapped it shows no icon.
QMessageBox::Icon boxIcon(Prompt::Icon icon)
{
    switch (icon) {
    case Prompt::Icon::Information:
        return QMessageBox::Information;
    case Prompt::Icon::Warning:
        return QMessageBox::Warning;
    case Prompt::Icon::Critical:
        return QMessageBox::Critical;
    case Prompt::Icon::Question:
        return QMessageBox::Question;
    case Prompt::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

QWidget *QtPrompt::parentWidget(QObject *parent)
{
    // The walk starts at the parent itself, so a widget is its own answer. For a plain QObject
    // owned by a window the first cast fails and the second step returns the window. A null parent
    // skips the loop.
    for (QObject *object = parent; object; object = object->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(object))
            return widget;
    }
    return nullptr;
}

void QtPrompt::message(QObject *parent, Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(boxIcon(icon), boxTitle(title), text, QMessageBox::Ok, parentWidget(parent));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

Prompt::Button QtPrompt::question(QObject *parent, const QString &title, const QString &text, Buttons buttons,
                                  Button defaultButton)
{
    // The casts to and from Qt's button types carry the bits over unchanged, so the values of
    // Prompt::Button have to equal those of QMessageBox::StandardButton.
    QMessageBox box(QMessageBox::Question, boxTitle(title), text, QMessageBox::StandardButtons(buttons),
                    parentWidget(parent));
    box.setDefaultButton(QMessageBox::StandardButton(defaultButton));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // A box closed without a button gives NoButton here. The caller then gets Cancel, even if
    // Cancel was not among the buttons it offered.
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    return clicked == QMessageBox::NoButton ? Cancel : Button(clicked);
}

QString QtPrompt::openFileName(QObject *parent, const QString &caption, const QString &startPath,
                               const QString &filter)
{
    return QFileDialog::getOpenFileName(parentWidget(parent), caption, startPath, filter);
}

QString QtPrompt::saveFileName(QObject *parent, const QString &caption, const QString &startPath,
                               const QString &filter)
{
    return QFileDialog::getSaveFileName(parentWidget(parent), caption, startPath, filter);
}

QStringList QtPrompt::openFileNames(QObject *parent, const QString &caption, const QString &startPath,
                                    const QString &filter)
{
    return QFileDialog::getOpenFileNames(parentWidget(parent), caption, startPath, filter);
}

QString QtPrompt::folderName(QObject *parent, const QString &caption, const QString &startPath)
{
    QFileDialog dialog(parentWidget(parent), caption, startPath);
    dialog.setModal(true);
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's own getExistingDirectory sets this option by default, which would hide the files; hence
    // the dialog built by hand.
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog gives a path even with nothing selected, so an empty result means it was
    // cancelled.
    return chosen.isEmpty() ? dialog.directory().path() : QDir(chosen.first()).path();
}

QString QtPrompt::text(QObject *parent, const QString &title, const QString &label, Echo echo,
                       const QString &initialText, bool *accepted)
{
    QInputDialog dialog(parentWidget(parent));
    dialog.setWindowTitle(boxTitle(title));
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(echo == Echo::Hidden ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(initialText);
    // A name or a password: Space types a space there.
    FreeText::mark(dialog.findChild<QLineEdit *>());
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (accepted)
        *accepted = ok;
    // The text comes back after a cancel as well, so only the accepted flag tells the two apart.
    return dialog.textValue();
}

QColor QtPrompt::color(QObject *parent, const QString &title, const QColor &initial)
{
    QColorDialog dialog(initial, parentWidget(parent));
    dialog.setWindowTitle(boxTitle(title));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    // A cancel gives an invalid colour, which callers can test with isValid().
    if (dialog.exec() != QDialog::Accepted)
        return QColor();
    return dialog.selectedColor();
}

int QtPrompt::integer(QObject *parent, const QString &title, const QString &label, int value, int minimum,
                      int maximum, int step, bool *accepted)
{
    QInputDialog dialog(parentWidget(parent));
    dialog.setWindowTitle(boxTitle(title));
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::IntInput);
    // The range goes in before the value, because a spin box clamps a value to the range it has at
    // that moment.
    dialog.setIntRange(minimum, maximum);
    dialog.setIntStep(step);
    dialog.setIntValue(value);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (accepted)
        *accepted = ok;
    // A cancel returns the caller's own value, not the clamped one: 500 with a maximum of 100
    // comes back as 500.
    return ok ? dialog.intValue() : value;
}

QString QtPrompt::item(QObject *parent, const QString &title, const QString &label, const QStringList &items,
                       int current, bool *accepted)
{
    // The local flag lets callers pass a null accepted. Whatever getItem returns after a cancel is
    // dropped.
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(parentWidget(parent), boxTitle(title), label, items, current, false, &ok);
    if (accepted)
        *accepted = ok;
    return ok ? chosen : QString();
}
