#pragma once

#include "core/ui/qkeypushbutton.h"
#include "core/ui/widgetkeyboard.h"

#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

// What the on-screen keyboard tests share: a keyboard that records the key
// events of its keys, an operator's form, the key looks as literals, and
// clicks on keys by their source text.
namespace KeyboardFixture {

// A keyboard that records the key events its keys hand to it, with the
// keys (other than CAPS) that show the pressed look at that moment.
class RecordingKeyBoard : public widgetKeyBoard
{
public:
    using widgetKeyBoard::widgetKeyBoard;

    struct Sent
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QStringList pressedKeys;
    };
    void receiveKey(QKeyEvent *event, QLineEdit *wanted, bool targetMode) override
    {
        if (!targetMode && event) {
            QStringList pressed;
            const auto keys = findChildren<QKeyPushButton *>();
            for (const QKeyPushButton *key : keys)
                if (key->sourceText() != QLatin1String("CAPS") &&
                    key->styleSheet() == QKeyPushButton::pressedLook(key->extraStyle()))
                    pressed << key->sourceText();
            sent.append({event->key(), event->modifiers(), event->text(), pressed});
        }
        widgetKeyBoard::receiveKey(event, wanted, targetMode);
    }
    QList<Sent> sent;
};

// An operator's form: three line edits in focus order with a button
// between the first two, shown.
class Form : public QWidget
{
public:
    Form()
    {
        auto *layout = new QVBoxLayout(this);
        for (int i = 0; i < 3; ++i) {
            auto *edit = new QLineEdit(this);
            edit->setObjectName(QStringLiteral("edit%1").arg(i));
            layout->addWidget(edit);
            edits << edit;
            if (i == 0)
                layout->addWidget(new QPushButton(QStringLiteral("Apply"), this));
        }
        show();
    }
    QList<QLineEdit *> edits;
};

enum Mode { Full, Small, Numeric };

// Maps the keyboard's texts to test translations.
class KeyTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (QLatin1String(context) != QLatin1String("widgetKeyBoard"))
            return {};
        return table.value(QString::fromUtf8(source));
    }
    bool isEmpty() const override { return false; }
    QHash<QString, QString> table;
};

inline const QString keyFrame = QStringLiteral("color:white;border: 1px solid #000000;border-radius:6px;");
inline const QString keyNormal =
    keyFrame + QStringLiteral("background-color: qlineargradient(x1: 0, y1: 0, x2: 0, "
                              "y2: 1,stop: 0 #8C8F8C, stop: 1 #000000);");
inline const QString keyPressed = keyFrame + QStringLiteral("background:lightgray;color:darkred;");

inline RecordingKeyBoard *makeKeyboard(int mode, QWidget *form = nullptr)
{
    auto *keyboard = new RecordingKeyBoard(mode == Small, form, mode == Numeric);
    keyboard->createKeyboard();
    keyboard->QWidget::show();
    return keyboard;
}
// Clicks the key created with `source`; false when there is none.
inline bool click(widgetKeyBoard *keyboard, const QString &source)
{
    QKeyPushButton *key = keyboard->key(source);
    if (!key)
        return false;
    QTest::mouseClick(key, Qt::LeftButton);
    return true;
}
// Sets the shared CAPS state through a CAPS key (of another keyboard
// for the numeric keypad, which has none).
inline bool setCaps(widgetKeyBoard *keyboard, bool on)
{
    if (QKeyPushButton::capsOn() == on)
        return true;
    if (keyboard->key(QStringLiteral("CAPS")))
        return click(keyboard, QStringLiteral("CAPS"));
    QScopedPointer<RecordingKeyBoard> full(makeKeyboard(Full));
    return click(full.data(), QStringLiteral("CAPS")) && QKeyPushButton::capsOn() == on;
}

} // namespace KeyboardFixture
