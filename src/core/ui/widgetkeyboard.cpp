/*
 * Builds an on-screen keyboard, full or numeric, out of QKeyPushButton children. The constructor
 * only prepares the icons, the clipboard and the focus policy; there are no keys until
 * createKeyboard runs. Both layouts make their keys through createKey, which sets icon and size
 * and remembers the echo, paste, copy and cut keys. The layouts then widen single keys. The zoom
 * label floats outside the layout and can be switched on or off at any time.
 */
#include "widgetkeyboard.h"

#include "qkeypushbutton.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>

// Outside any namespace, as Q_INIT_RESOURCE requires; nothing references the
// resource's object file of a static library on its own.
static void initKeyboardResource()
{
    Q_INIT_RESOURCE(keyboard);
}

namespace {
void keyboardRegisterResources()
{
    // A local static is initialised once, so the first keyboard registers the resources and later
    // ones skip it.
    static const bool registered = [] {
        initKeyboardResource();
        return true;
    }();
    Q_UNUSED(registered)
}

const char keyboardZoomStyle[] =
    "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 #8C8F8C, "
    "stop: 1 #000000);border-radius:8px;font:bold 16px;color:white;";
} // namespace

widgetKeyBoard::widgetKeyBoard(bool smallMode, QWidget *activeForm, bool numericMode, QWidget *parent)
    : QWidget(parent), m_smallMode(smallMode), m_numericMode(numericMode), m_activeForm(activeForm)
{
    // Has to come before the window icon, since a ":/" path is found only after its resource is
    // registered.
    keyboardRegisterResources();
    m_clipboard = QApplication::clipboard();
    if (m_clipboard)
        m_clipboard->clear();
    // A click on the keyboard's own surface must not take the focus from the field being edited.
    setFocusPolicy(Qt::NoFocus);
    setWindowIcon(QIcon(QStringLiteral(":/TastieraVirtuale/logo")));
}

widgetKeyBoard::~widgetKeyBoard()
{
    // Both connections end before the QWidget destructor deletes the keys. Disconnecting a handle
    // that was never connected does nothing.
    disconnect(m_finished);
    disconnect(m_focusFollowing);
}

QKeyPushButton *widgetKeyBoard::createKey(const QString &text, const QString &sourceText)
{
    auto *key = new QKeyPushButton(sourceText, this);
    const int icon = m_smallMode ? 16 : 32;
    key->setIconSize(QSize(icon, icon));
    // The search runs on the shown text, not on the source text, so translations of these four
    // words have to contain them. Case does not matter, and the first match wins.
    const auto has = [&text](const char *name) {
        return text.contains(QLatin1String(name), Qt::CaseInsensitive);
    };
    if (has("echo")) {
        key->setIcon(QIcon(QStringLiteral(":/TastieraVirtuale/normalEcho")));
        m_echoKey = key;
    } else if (has("paste")) {
        key->setIcon(QIcon(QStringLiteral(":/TastieraVirtuale/paste")));
        // Starts disabled, in step with the clipboard the constructor has emptied.
        key->setEnabled(false);
        m_pasteKey = key;
    } else if (has("copy")) {
        key->setIcon(QIcon(QStringLiteral(":/TastieraVirtuale/copy")));
        m_copyKey = key;
    } else if (has("cut")) {
        key->setIcon(QIcon(QStringLiteral(":/TastieraVirtuale/cut")));
        m_cutKey = key;
    }
    key->setText(text);
    key->setObjectName(text);
    // Equal minimum and maximum fix the size, so a caller that resizes a key has to change both.
    key->setMinimumSize(keyWidth(), keyHeight());
    key->setMaximumSize(keyWidth(), keyHeight());
    key->setVisible(true);
    return key;
}

// The match is exact and the source text depends on the mode: small keyboards have "<---" instead
// of "BACKSPACE", and "del" instead of "DEL" on the full layout. Null when no key matches.
QKeyPushButton *widgetKeyBoard::key(const QString &sourceText) const
{
    const auto keys = findChildren<QKeyPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (QKeyPushButton *key : keys)
        if (key->sourceText() == sourceText)
            return key;
    return nullptr;
}

void widgetKeyBoard::createKeyboard()
{
    // The layout marks the keyboard as built, so a second call adds no second set of keys.
    if (layout())
        return;
    if (m_numericMode)
        createNumericKeyboard();
    else
        createFullKeyboard();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Covers a zoom flag that is on while its label has not been made yet.
    if (m_zoomOn && !m_zoomLabel)
        setZoomFacility(true);
}

void widgetKeyBoard::createFullKeyboard()
{
    const int w = keyWidth();
    const int h = keyHeight();
    // The key shows the translation but keeps the source text, by which key() finds it in every
    // language.
    const auto make = [this](const char *source) { return createKey(tr(source), QString::fromUtf8(source)); };
    const auto widen = [](QKeyPushButton *key, int width) {
        key->setMinimumWidth(width);
        key->setMaximumWidth(width);
        return key;
    };
    const auto row = [&make](QBoxLayout *layout, const QList<const char *> &sources) {
        for (const char *source : sources)
            layout->addWidget(make(source));
    };

    auto *rows = new QVBoxLayout;

    auto *row1 = new QHBoxLayout;
    row(row1, {"\\", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "/", "?", "'"});
    row1->addWidget(widen(make(m_smallMode ? "<---" : "BACKSPACE"), w * 2));
    row1->addWidget(m_smallMode ? createKey(tr("DEL").toLower(), QStringLiteral("del")) : make("DEL"));
    // Index 13 is the "'" key, after the twelve keys from "\" to "/" and the "?". The stretch goes
    // in front of it and pushes "'", backspace and delete to the right edge.
    row1->insertStretch(13);
    rows->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    // TAB is 10 pixels narrower than CAPS below it, which sets the letters of the two rows off
    // against each other.
    row2->addWidget(widen(make("TAB"), w * 2 - 5));
    row(row2, {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "+", "*", "-"});
    row2->addStretch();

    auto *row3 = new QHBoxLayout;
    QKeyPushButton *caps = widen(make("CAPS"), w * 2 + 5);
    // CAPS may already be on from another keyboard, so a new key has to start with the matching
    // look.
    if (QKeyPushButton::capsOn())
        caps->setPressedLook();
    row3->addWidget(caps);
    row(row3, {"A", "S", "D", "F", "G", "H", "J", "K", "L", "\u00f2", "\u00e0", "\u00f9", "@"});
    row3->addStretch();

    // The two letter rows are stacked in a layout of their own so that RETURN, two keys high, can
    // stand beside both.
    auto *middle = new QVBoxLayout;
    middle->setSpacing(5);
    middle->addLayout(row2, 1);
    middle->addLayout(row3, 1);
    auto *middleRow = new QHBoxLayout;
    middleRow->addLayout(middle);
    QKeyPushButton *enter = make("RETURN");
    enter->setMinimumSize(w * 2, h * 2);
    enter->setMaximumSize(w * 2, h * 2);
    middleRow->addWidget(enter);
    rows->addLayout(middleRow);

    auto *row4 = new QHBoxLayout;
    row4->addWidget(widen(make("cut"), w * 2));
    row(row4, {"_", "Z", "X", "C", "V", "B", "N", "M", ",", ";", ":", "."});
    row4->addWidget(widen(make("CTRL"), w * 3 + 5));
    rows->addLayout(row4);

    auto *row5 = new QHBoxLayout;
    row5->addWidget(widen(make("copy"), w * 2));
    row5->addWidget(widen(make("ALT"), w * 2));
    row5->addWidget(widen(make(" "), w * 10));
    row5->addWidget(widen(make("echo"), w * 2));
    row5->addWidget(widen(make("paste"), w * 2));
    rows->addLayout(row5);

    setLayout(rows);
}

void widgetKeyBoard::createNumericKeyboard()
{
    const int w = keyWidth();
    const auto make = [this](const char *source) { return createKey(tr(source), QString::fromUtf8(source)); };
    auto *grid = new QGridLayout;
    const char *const digits[3][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            grid->addWidget(make(digits[r][c]), r, c);
    QKeyPushButton *zero = make("0");
    zero->setMinimumWidth(w * 2);
    zero->setMaximumWidth(w * 2);
    grid->addWidget(zero, 3, 0, 1, 2);
    // The blanks belong to the source text, so key(".") does not find this key on the numeric
    // layout.
    grid->addWidget(make(" . "), 3, 2);
    grid->addWidget(make(" , "), 4, 0);
    QKeyPushButton *back = make(m_smallMode ? "<---" : "BACKSPACE");
    back->setMinimumWidth(w * 2);
    back->setMaximumWidth(w * 2);
    // Row 4, columns 1 and 2: together with the comma in column 0 this fills the three columns.
    grid->addWidget(back, 4, 1, 1, 2);
    setLayout(grid);
}

void widgetKeyBoard::setZoomFacility(bool on)
{
    m_zoomOn = on;
    if (!on) {
        delete m_zoomLabel;
        // The pointer is reset because a null label is what lets the next switch-on create a new
        // one.
        m_zoomLabel = nullptr;
        return;
    }
    if (m_zoomLabel)
        return;
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    m_zoomLabel->setStyleSheet(QLatin1String(keyboardZoomStyle));
    // No layout manages the label, so it needs a geometry of its own.
    m_zoomLabel->setGeometry(10, 10, 35, 35);
    m_zoomLabel->hide();
}

void widgetKeyBoard::setEchoToggle(bool on)
{
    m_echoToggleOn = on;
}

void widgetKeyBoard::closeEvent(QCloseEvent *event)
{
    // An ignored close event leaves the keyboard open and makes close() return false; code that
    // wants it gone has to hide or delete it.
    event->ignore();
}
