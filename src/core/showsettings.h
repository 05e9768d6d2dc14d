#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// The settings that belong to one show rather than to the application: name,
// cue completion tolerance, an optional wallpaper carried inside the show,
// the show type and the two optional feature modules. Stored in the show file
// under "show_settings"; changed through the "showsettings-" commands.
//
// Thread: lives in the thread of its show document and is used only from it;
// it holds no lock.
class ShowSettings final : public QObject
{
    Q_OBJECT
public:
    enum ShowType { Direct = 0, Object = 1 };

    explicit ShowSettings(QObject *parent = nullptr);

    QString name() const { return m_name; }
    // Tolerance in the target's motion units (mm or cdeg).
    int cueCompleteWindow() const { return m_cueCompleteWindow; }
    int showType() const { return m_showType; }
    bool logicModule() const { return m_logicModule; }
    bool isLogicModuleEnabled() const { return m_logicModule; }
    bool timeModule() const { return m_timeModule; }
    bool isTimeModuleEnabled() const { return m_timeModule; }
    // Base64 text of the image file's bytes; empty when the show has none.
    QString wallpaperImage() const { return m_wallpaperImage; }
    QString wallpaperType() const { return m_wallpaperType; }
    // The folder show-file dialogs start in; the home folder with a trailing
    // "/" while none was set.
    QString showFolder() const;

    // Mutators follow the remote convention: with remote set they only emit
    // clientRemoteCommand; otherwise they apply the change and always emit
    // serverRemoteCommand, also when nothing changed.
    void setName(const QString &name, bool remote);
    // A window of 0 or less is stored as 1; the command carries the value given.
    void setCueCompleteWindow(int window, bool remote);
    void setWallpaper(const QString &image, const QString &type, bool remote);
    void setShowType(int type, bool remote);
    void setLogicModule(bool on, bool remote);
    void setTimeModule(bool on, bool remote);

    void setShowFolder(const QString &folder);

    static QString showTypeName(int type);
    QString showTypeName() const { return showTypeName(m_showType); }
    // Case-sensitive: "object" gives 1, every other text 0.
    static int showTypeFromName(const QString &key);
    static QString showTypeTitle(int type);
    QString showTypeTitle() const { return showTypeTitle(m_showType); }
    static QString showTypeHelp(int type);
    QString showTypeHelp() const { return showTypeHelp(m_showType); }
    QString logicModuleHelp() const;
    QString timeModuleHelp() const;

    // Applies one "showsettings-" command (whole name compared, case-sensitive)
    // with remote cleared. Unknown names and mistyped values are ignored.
    void processMessageFromRemote(const QString &command, const QJsonObject &data);

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &settings);
    // Back to the defaults of a new show; emits settingsChanged only (no
    // module or show-type signal, no command). The show folder is kept.
    void clear();

    // The largest wallpaper file (bytes): its Base64 text (4 MiB) travels as
    // one command to the show server, is echoed to every front end and rides
    // in every whole-show transfer, so it must stay well inside the show
    // link's receive buffer and a client slot's limit of unsent output.
    static constexpr qint64 MaxWallpaperBytes = 3 * 1024 * 1024;

    enum class WallpaperLoad {
        Done,       // set (or, for an empty path, removed) and announced
        Unreadable, // missing, unreadable or empty: nothing changed or sent
        TooLarge,   // over MaxWallpaperBytes: nothing read, changed or sent
    };

    // Reads an image file into the wallpaper (an empty path removes it) and
    // returns what became of it; only Done changes or sends anything.
    WallpaperLoad loadWallpaper(const QString &path, bool remote);
    // Writes the wallpaper to "<temp>/Ostrik/app/brx_virtual_wallpaper.<type>"
    // and returns that path; "" when there is no wallpaper or when its type is
    // not a plain extension (see isSafeWallpaperType). Rewritten on every call.
    QString wallpaperFilePath() const;
    // A type is used as a file extension only when it is 1 to 8 ASCII letters
    // or digits, so no show file or command can name a file outside the
    // temporary folder.
    static bool isSafeWallpaperType(const QString &type);

signals:
    void settingsChanged(ShowSettings *showSettings);
    void logicModuleChanged();
    void timeModuleChanged();
    void showTypeChanged();
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

private:
    void setDefaults();

    QString m_name;
    QString m_wallpaperImage;
    QString m_wallpaperType;
    int m_cueCompleteWindow = 3;
    int m_showType = Direct;
    bool m_logicModule = false;
    bool m_timeModule = false;
    QString m_showFolder;
};
