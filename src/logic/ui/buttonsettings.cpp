/*
 * Edits one button and captures its hotkey from the keyboard. setButton swaps the binding and
 * refreshValues copies the button's values into the form, while each edit slot sends its value to
 * the button. The capture is a small state machine: a click arms it, and a fitting key press or a
 * second click ends it. The list of taken keys outlives the capture, because the key releases
 * arrive after it has ended.
 */
#include "logic/ui/buttonsettings.h"

#include "logic/button.h"
#include "platform/logcategories.h"
#include "ui_buttonsettings.h"

#include <QDebug>
#include <QKeyEvent>

ButtonSettings::ButtonSettings(QWidget *parent) : QWidget(parent), ui(new Ui::ButtonSettings)
{
    ui->setupUi(this);
}

ButtonSettings::~ButtonSettings()
{
    delete ui;
}

void ButtonSettings::setButton(Button *button)
{
    if (!button)
        return;
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_button = button;
    setWindowTitle(QStringLiteral("Modify button ") + button->getNameText());
    m_connections << connect(button, &Button::settingsChanged, this, &ButtonSettings::refreshValues);
    m_connections << connect(button, &QObject::destroyed, this, &ButtonSettings::objectGone);
    ui->widget->setOutput(button->getOutput());
    refreshValues();
    show();
    raise();
}

void ButtonSettings::refreshValues()
{
    if (!m_button)
        return;
    // Filling the form sends no edits back: setText does not emit editingFinished, and setChecked
    // does not emit clicked.
    ui->buttonName->setText(m_button->getNameText());
    ui->buttonDisplayName->setText(m_button->getDisplayNameText());
    ui->hotKeyLabel->setText(m_button->getHotkeyText());
    ui->enableName->setChecked(m_button->getEnableName());
    ui->enableDisplayName->setChecked(m_button->getEnableDisplayName());
}

void ButtonSettings::on_pushButtonPrevious_clicked()
{
    if (m_button)
        emit openSibling(m_button->getUuid(), -1);
}

void ButtonSettings::on_pushButtonNext_clicked()
{
    if (m_button)
        emit openSibling(m_button->getUuid(), 1);
}

void ButtonSettings::on_buttonName_editingFinished()
{
    if (m_button)
        m_button->setName(ui->buttonName->text(), true);
}

void ButtonSettings::on_buttonDisplayName_editingFinished()
{
    if (m_button)
        m_button->setDisplayName(ui->buttonDisplayName->text(), true);
}

void ButtonSettings::on_enableDisplayName_clicked()
{
    if (m_button)
        m_button->setEnableDisplayName(ui->enableDisplayName->isChecked(), true);
}

void ButtonSettings::on_enableName_clicked()
{
    if (m_button)
        m_button->setEnableName(ui->enableName->isChecked(), true);
}

void ButtonSettings::on_captureNewHotKeyPushButton_clicked()
{
    if (!m_capturing) {
        startHotkeyCapture();
        return;
    }
    // Ends the capture even when no button is bound any more; the empty hotkey is what removes the
    // stored one.
    stopHotkeyCapture();
    if (m_button)
        m_button->setHotkey(QString(), true);
}

void ButtonSettings::startHotkeyCapture()
{
    m_capturing = true;
    ui->hotKeyLabel->setText(QStringLiteral("[Press Key in Keyboard]"));
    ui->captureNewHotKeyPushButton->setText(QStringLiteral("Remove HotKey"));
}

void ButtonSettings::stopHotkeyCapture()
{
    m_capturing = false;
    ui->captureNewHotKeyPushButton->setText(QStringLiteral("Capture HotKey"));
}

void ButtonSettings::keyPressEvent(QKeyEvent *event)
{
    if (!m_capturing) {
        // An ignored key event is passed on by Qt to the parent widget.
        event->ignore();
        return;
    }
    // Taken or skipped by the capture: it goes no further.
    event->accept();
    // Noted before the filter below, so skipped keys such as Shift have their release held back
    // too. A held key repeats its press, hence the test for duplicates.
    if (!m_takenKeys.contains(event->key()))
        m_takenKeys.append(event->key());
    // These leave the capture running. With Control down and then F5, Control is skipped and F5 is
    // stored; a key already held when the capture starts sends only repeats and is not taken.
    if (event->isAutoRepeat() || event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control)
        return;
    // Only the key code is passed on, so modifiers held with it do not enter the hotkey.
    const QString hotkey = Button::hotkeyForKey(event->key());
    qCDebug(lcLogic).noquote() << "Captured: " + hotkey;
    ui->hotKeyLabel->setText(QStringLiteral("[Saving new HotKey]"));
    stopHotkeyCapture();
    if (m_button)
        m_button->setHotkey(hotkey, true);
}

void ButtonSettings::keyReleaseEvent(QKeyEvent *event)
{
    // Tests the list and not m_capturing: the press that was stored has already ended the capture
    // when its release comes.
    if (!m_takenKeys.contains(event->key())) {
        event->ignore();
        return;
    }
    event->accept();
    // Auto-repeat can report releases while the key is still down; the key stays listed until the
    // real one.
    if (!event->isAutoRepeat())
        m_takenKeys.removeAll(event->key());
}

void ButtonSettings::objectGone()
{
    m_connections.clear();
    // The embedded widget was given this button's output, so it is unbound before others hear of
    // the loss.
    ui->widget->setOutput(nullptr);
    emit objectDestroyed();
    close();
}
