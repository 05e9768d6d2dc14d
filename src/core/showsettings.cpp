/*
 * Keeps one show's settings in memory and moves them between setter calls, named commands with
 * JSON data, and the JSON object made by toJson and read by fromJson. A setter with a remote flag
 * either forwards the request through clientRemoteCommand and leaves the members alone, or applies
 * it, signals it and announces it through serverRemoteCommand. processMessageFromRemote runs
 * received commands through those same setters with the flag cleared. The wallpaper is held as
 * Base64 text plus a type: loadWallpaper makes the pair from a file and wallpaperFilePath turns it
 * back into one.
 */
#include "core/showsettings.h"

#include "core/jsonshape.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

const QString kDefaultName = QStringLiteral("New Show");
constexpr int kDefaultCueCompleteWindow = 3;

// Each name is emitted by a setter and compared in processMessageFromRemote, so sender and
// receiver must agree on the exact spelling.
const QString kCmdSetName = QStringLiteral("showsettings-set-name");
const QString kCmdSetCueCompleteWindow = QStringLiteral("showsettings-set-cue-complete-window");
const QString kCmdSetWallpaper = QStringLiteral("showsettings-set-wallpaper");
const QString kCmdSetShowType = QStringLiteral("showsettings-set-show-type");
const QString kCmdSetLogicModule = QStringLiteral("showsettings-set-logic-module");
const QString kCmdSetTimeModule = QStringLiteral("showsettings-set-time-module");

// Most keys serve both the command data and the stored JSON. The cue window differs: its command
// carries "value", while the stored object uses "cue_complete_window".
const QString kKeyName = QStringLiteral("name");
const QString kKeyValue = QStringLiteral("value");
const QString kKeyCueCompleteWindow = QStringLiteral("cue_complete_window");
const QString kKeyWallpaperImage = QStringLiteral("wallpaper-image");
const QString kKeyWallpaperType = QStringLiteral("wallpaper-type");
const QString kKeyShowType = QStringLiteral("show-type");
const QString kKeyLogicModule = QStringLiteral("logic-module");
const QString kKeyTimeModule = QStringLiteral("time-module");

// A JSON number truncated toward zero, or false when it has no int value
// (not finite or outside the int range).
bool truncatedInt(const QJsonValue &value, int *result)
{
    // Truncating before the range test lets 2147483647.6 pass as 2147483647, while 2147483648 is
    // refused. The test must come before the cast, because casting a double outside the int range
    // is undefined behaviour.
    const double x = std::trunc(value.toDouble());
    if (!std::isfinite(x) || x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
        return false;
    *result = static_cast<int>(x);
    return true;
}

} // namespace

ShowSettings::ShowSettings(QObject *parent) : QObject(parent)
{
    setDefaults();
}

// Assigns the members directly instead of through the setters, so no signal or command goes out;
// clear() adds its own signal afterwards.
void ShowSettings::setDefaults()
{
    m_name = kDefaultName;
    m_wallpaperImage.clear();
    m_wallpaperType.clear();
    m_cueCompleteWindow = kDefaultCueCompleteWindow;
    m_showType = Direct;
    m_logicModule = false;
    m_timeModule = false;
}

QString ShowSettings::showFolder() const
{
    // Only the fallback gets a "/" appended; a folder that was set comes back exactly as given.
    if (m_showFolder.isEmpty())
        return QDir::homePath() + QLatin1Char('/');
    return m_showFolder;
}

void ShowSettings::setShowFolder(const QString &folder)
{
    // Local to this object: no signal, no command, and toJson does not write it.
    m_showFolder = folder;
}

void ShowSettings::setName(const QString &name, bool remote)
{
    // Built before the branch, so the request and the announcement carry the same data.
    const QJsonObject data{{kKeyName, name}};
    if (remote) {
        emit clientRemoteCommand(kCmdSetName, data);
        return;
    }
    // The member changes before the signals, so a directly connected slot already reads the new
    // name.
    m_name = name;
    emit settingsChanged(this);
    emit serverRemoteCommand(kCmdSetName, data);
}

void ShowSettings::setCueCompleteWindow(int window, bool remote)
{
    const QJsonObject data{{kKeyValue, window}};
    if (remote) {
        emit clientRemoteCommand(kCmdSetCueCompleteWindow, data);
        return;
    }
    // A window of -5 is stored as 1 but announced as -5; a receiver running this same setter also
    // ends at 1.
    m_cueCompleteWindow = window <= 0 ? 1 : window;
    emit settingsChanged(this);
    emit serverRemoteCommand(kCmdSetCueCompleteWindow, data);
}

void ShowSettings::setWallpaper(const QString &image, const QString &type, bool remote)
{
    // Image and type travel in one command and raise one settingsChanged, so listeners do not see
    // a new image with the old type.
    const QJsonObject data{{kKeyWallpaperImage, image}, {kKeyWallpaperType, type}};
    if (remote) {
        emit clientRemoteCommand(kCmdSetWallpaper, data);
        return;
    }
    m_wallpaperImage = image;
    m_wallpaperType = type;
    emit settingsChanged(this);
    emit serverRemoteCommand(kCmdSetWallpaper, data);
}

void ShowSettings::setShowType(int type, bool remote)
{
    // The type is sent as text, not as a number; any value other than Object goes out as "direct".
    const QJsonObject data{{kKeyShowType, showTypeName(type)}};
    if (remote) {
        emit clientRemoteCommand(kCmdSetShowType, data);
        return;
    }
    // The same type again raises neither signal. On a change the specific signal comes first, then
    // the general one, both after the member is set.
    if (type != m_showType) {
        m_showType = type;
        emit showTypeChanged();
        emit settingsChanged(this);
    }
    emit serverRemoteCommand(kCmdSetShowType, data);
}

void ShowSettings::setLogicModule(bool on, bool remote)
{
    const QJsonObject data{{kKeyLogicModule, on}};
    if (remote) {
        emit clientRemoteCommand(kCmdSetLogicModule, data);
        return;
    }
    // Guarded like the show type: a repeated value is still announced as a command but raises no
    // local signal.
    if (on != m_logicModule) {
        m_logicModule = on;
        emit logicModuleChanged();
        emit settingsChanged(this);
    }
    emit serverRemoteCommand(kCmdSetLogicModule, data);
}

void ShowSettings::setTimeModule(bool on, bool remote)
{
    const QJsonObject data{{kKeyTimeModule, on}};
    if (remote) {
        emit clientRemoteCommand(kCmdSetTimeModule, data);
        return;
    }
    if (on != m_timeModule) {
        m_timeModule = on;
        emit timeModuleChanged();
        emit settingsChanged(this);
    }
    emit serverRemoteCommand(kCmdSetTimeModule, data);
}

QString ShowSettings::showTypeName(int type)
{
    // Every value but Object becomes "direct", so a type that is written and read back through
    // showTypeFromName ends as one of the two enum values.
    return type == Object ? QStringLiteral("object") : QStringLiteral("direct");
}

int ShowSettings::showTypeFromName(const QString &key)
{
    return key == QLatin1String("object") ? Object : Direct;
}

QString ShowSettings::showTypeTitle(int type)
{
    switch (type) {
    case Direct:
        return QStringLiteral("TARVEL 1D");
    case Object:
        return QStringLiteral("TARVEL 3D");
    default:
        return QStringLiteral("direct");
    }
}

QString ShowSettings::showTypeHelp(int type)
{
    switch (type) {
    case Direct:
        return QStringLiteral("Motion 1D (Direct Motion - Devices)\n"
                              "  - Groups enabled\n"
                              "  - Direct Device Cue-Programming");
    case Object:
        return QStringLiteral("Motion 3D (Object oriented Motion)\n"
                              "  - Links and Objects enabled\n"
                              "  - 3D-Cue Programming\n"
                              "  - 3D Visualiser");
    // Reachable because the type is a plain int and setShowType does not limit it to the enum.
    default:
        return QStringLiteral("- -");
    }
}

QString ShowSettings::logicModuleHelp() const
{
    const QString list = QStringLiteral("  - Inputs and Outputs (IO) Setup\n"
                                        "  - Actions (Automatic Rules)\n"
                                        "  - Indicators (Panel display)\n"
                                        "  - Buttons (Touch panel)");
    // The heading describes what flipping the switch would do, so it depends on the current state
    // while the list stays the same.
    return (m_logicModule ? QStringLiteral("If set Disabled removes:\n")
                          : QStringLiteral("When Enabled includes:\n")) +
           list;
}

QString ShowSettings::timeModuleHelp() const
{
    const QString list = QStringLiteral("  - Timer Engine\n"
                                        "  - Time Cues");
    return (m_timeModule ? QStringLiteral("If set Disabled removes:\n")
                         : QStringLiteral("When Enabled includes:\n")) +
           list;
}

// Checks the JSON type of each value before calling a setter. A missing key gives an undefined
// value, which fails these checks like a mistyped one. The setters must be called with remote
// false: with true they would only emit clientRemoteCommand and the command would never take
// effect here.
void ShowSettings::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    if (command == kCmdSetName) {
        const QJsonValue name = data.value(kKeyName);
        if (name.isString())
            setName(name.toString(), false);
    } else if (command == kCmdSetCueCompleteWindow) {
        const QJsonValue value = data.value(kKeyValue);
        int window = 0;
        if (!value.isDouble())
            return;
        // A number without an int value is logged, unlike a mistyped one, which is dropped
        // silently above. 4.9 becomes 4; 0.7 becomes 0, which the setter then stores as 1.
        if (!truncatedInt(value, &window)) {
            qCWarning(lcCore) << "@ShowSettings cue complete window out of range, ignored:"
                              << value.toDouble();
            return;
        }
        setCueCompleteWindow(window, false);
    } else if (command == kCmdSetWallpaper) {
        const QJsonValue image = data.value(kKeyWallpaperImage);
        const QJsonValue type = data.value(kKeyWallpaperType);
        // Both must be strings, otherwise a new image could be paired with a leftover type. Two
        // empty strings remove the wallpaper.
        if (image.isString() && type.isString())
            setWallpaper(image.toString(), type.toString(), false);
    } else if (command == kCmdSetShowType) {
        const QJsonValue type = data.value(kKeyShowType);
        if (type.isString())
            setShowType(showTypeFromName(type.toString()), false);
    } else if (command == kCmdSetLogicModule) {
        const QJsonValue on = data.value(kKeyLogicModule);
        if (on.isBool())
            setLogicModule(on.toBool(), false);
    } else if (command == kCmdSetTimeModule) {
        const QJsonValue on = data.value(kKeyTimeModule);
        if (on.isBool())
            setTimeModule(on.toBool(), false);
    }
}

QJsonObject ShowSettings::toJson() const
{
    // Static, so the shape is built on the first call and reused; it lists the same seven keys
    // that are filled in below.
    static const JsonShape shape({kKeyCueCompleteWindow, kKeyLogicModule, kKeyName, kKeyShowType,
                                  kKeyTimeModule, kKeyWallpaperImage, kKeyWallpaperType});
    QJsonObject json = shape.object();
    json.insert(kKeyCueCompleteWindow, m_cueCompleteWindow);
    json.insert(kKeyLogicModule, m_logicModule);
    JsonShape::setText(json, kKeyName, m_name);
    JsonShape::setText(json, kKeyShowType, showTypeName(m_showType));
    json.insert(kKeyTimeModule, m_timeModule);
    JsonShape::setText(json, kKeyWallpaperImage, m_wallpaperImage);
    JsonShape::setText(json, kKeyWallpaperType, m_wallpaperType);
    return json;
}

// Overlays the object on the current values: a key that is missing or has the wrong type leaves
// its member as it was. Call clear() first when values of an earlier show must not survive.
void ShowSettings::fromJson(const QJsonObject &settings)
{
    const QJsonValue name = settings.value(kKeyName);
    if (name.isString())
        m_name = name.toString();

    const QJsonValue window = settings.value(kKeyCueCompleteWindow);
    if (window.isDouble()) {
        int value = 0;
        if (truncatedInt(window, &value))
            m_cueCompleteWindow = value;
        else
            qCWarning(lcCore) << "@ShowSettings cue complete window out of range, kept"
                              << m_cueCompleteWindow;
    }

    const QJsonValue image = settings.value(kKeyWallpaperImage);
    if (image.isString())
        m_wallpaperImage = image.toString();
    const QJsonValue type = settings.value(kKeyWallpaperType);
    if (type.isString())
        m_wallpaperType = type.toString();

    const QJsonValue showType = settings.value(kKeyShowType);
    // The members above are assigned directly and send no command. The show type and the modules
    // go through their setters, which emit serverRemoteCommand even when the value is unchanged.
    if (showType.isString())
        setShowType(showTypeFromName(showType.toString()), false);
    const QJsonValue logic = settings.value(kKeyLogicModule);
    if (logic.isBool())
        setLogicModule(logic.toBool(), false);
    const QJsonValue time = settings.value(kKeyTimeModule);
    if (time.isBool())
        setTimeModule(time.toBool(), false);

    // Covers the directly assigned members. If the show type and both modules changed as well,
    // settingsChanged has by now been emitted four times.
    emit settingsChanged(this);
}

void ShowSettings::clear()
{
    setDefaults();
    emit settingsChanged(this);
}

ShowSettings::WallpaperLoad ShowSettings::loadWallpaper(const QString &path, bool remote)
{
    if (path.isEmpty()) {
        // The remote flag is passed on, so Done with remote set means the request was emitted, not
        // that the members have changed.
        setWallpaper(QString(), QString(), remote);
        return WallpaperLoad::Done;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << "@ShowSettings cannot read wallpaper" << path << file.errorString();
        return WallpaperLoad::Unreadable;
    }
    if (file.size() == 0) {
        qCWarning(lcCore) << "@ShowSettings wallpaper file is empty:" << path;
        return WallpaperLoad::Unreadable;
    }
    // The limit is inclusive: exactly 3145728 bytes pass and become 4194304 Base64 characters.
    if (file.size() > MaxWallpaperBytes) {
        qCWarning(lcCore) << "@ShowSettings wallpaper file is larger than" << MaxWallpaperBytes
                          << "bytes, refused:" << path << file.size();
        return WallpaperLoad::TooLarge;
    }
    // At most one byte more than allowed, so a file that grew since its
    // size was read is still refused without reading it all.
    const QByteArray bytes = file.read(MaxWallpaperBytes + 1);
    file.close();
    // A failed read also returns an empty array, so this catches read errors too and keeps them
    // from removing the current wallpaper.
    if (bytes.isEmpty()) {
        qCWarning(lcCore) << "@ShowSettings wallpaper file gave no data:" << path;
        return WallpaperLoad::Unreadable;
    }
    if (bytes.size() > MaxWallpaperBytes) {
        qCWarning(lcCore) << "@ShowSettings wallpaper file grew past" << MaxWallpaperBytes
                          << "bytes, refused:" << path;
        return WallpaperLoad::TooLarge;
    }
    // The type is the text after the last dot of the whole path: "/shows/a.b.jpg" gives "jpg".
    // Without a dot the whole path becomes the type, and wallpaperFilePath refuses it if it holds
    // a "/".
    const QStringList pieces = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QString type = pieces.isEmpty() ? QString() : pieces.last();
    setWallpaper(QString::fromLatin1(bytes.toBase64()), type, remote);
    return WallpaperLoad::Done;
}

bool ShowSettings::isSafeWallpaperType(const QString &type)
{
    // \A and \z bind the match to the whole text, whereas $ would also accept a newline at the
    // end. "jpeg" passes; "", "tar.gz" and "../x" do not.
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9]{1,8}\\z"));
    return plain.match(type).hasMatch();
}

QString ShowSettings::wallpaperFilePath() const
{
    if (m_wallpaperImage.isEmpty() || m_wallpaperType.isEmpty())
        return QString();
    // Must come before the path is built: setWallpaper and fromJson store any text as the type.
    // The log line is cut to 64 characters because that text can have any length.
    if (!isSafeWallpaperType(m_wallpaperType)) {
        qCWarning(lcCore) << "@ShowSettings wallpaper type is not a plain file extension, no file written:"
                          << m_wallpaperType.left(64);
        return QString();
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/Ostrik/app/");
    if (!QDir().mkpath(folder))
        qCWarning(lcCore) << "@ShowSettings cannot create wallpaper folder" << folder;
    // Only the extension varies, so a later wallpaper of the same type replaces this file, while
    // one of another type gets a file beside it.
    const QString path = folder + QStringLiteral("brx_virtual_wallpaper.") + m_wallpaperType;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcCore) << "@ShowSettings cannot write wallpaper file" << path << file.errorString();
        // The path is returned even though nothing was written, so a non-empty result does not
        // prove that the file is current.
        return path;
    }
    // Default Base64 decoding skips characters outside its alphabet, so damaged text yields
    // different bytes rather than an error.
    file.write(QByteArray::fromBase64(m_wallpaperImage.toLatin1()));
    file.flush();
    file.close();
    return path;
}
