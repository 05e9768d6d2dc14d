#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUuid>

class Area;
class DbvDataManager;
class DbvProject;
class Engine;
class Items;
class Keypad;
class MeasurementLog;
class PanelDisplay;
class PBHolder;
class Rules;
class ShowSettings;
class SimpleCue;
class TimeCue;
class Timecodes;
class TimeLine;
class TimerEngine;

// The root of one show. Builds and owns every model part of the show, relays
// their remote commands and log signals upward, and routes every incoming
// command by its first word to the part that owns it.
//
// Role, fixed at construction: mode 0 is the back-end copy (runs the engine,
// applies commands and announces the results), mode 1 the front-end mirror.
//
// Thread: the show document and all its parts live in one thread (the core
// worker thread for the back end, the GUI thread for a mirror); the router,
// the relays and the reactions run there. The motion engine's mutex is taken
// here around Items::clear(), Items::fromJson() and the items router for
// "items" commands; nothing reached from those calls may take it again.
class ShowData : public QObject
{
    Q_OBJECT
public:
    enum Mode { BackEnd = 0, FrontEnd = 1 };

    // clientMode 0 for the back-end copy, 1 for the front-end mirror (any
    // other value is taken as a mirror). appId is this installation's
    // application id, handed to the areas as the station uuid.
    ShowData(int clientMode, QUuid appId, QObject *parent = nullptr);
    ~ShowData() override;

    int clientMode() const { return m_clientMode; }
    // "1.5.25" in the back-end copy; empty in a mirror.
    QString versionText() const { return m_versionText; }
    // Mirror: the version text of the show server it is linked to, as its
    // welcome gave it; empty until then.
    QString serverVersion() const { return m_serverVersion; }
    void setServerVersion(const QString &version) { m_serverVersion = version; }
    // The show file last saved through this document, or last opened and
    // accepted by the show server.
    QString filePath() const { return m_filePath; }
    // Names the show file without reading or writing it (a program whose
    // file may not exist yet, so that "Save" writes there).
    void setFilePath(const QString &path) { m_filePath = path; }
    // Mirror: the show file sent to the show server by openFile and not yet
    // answered; it becomes filePath() when the server's "newshow" arrives.
    // Empty when none waits.
    QString pendingFilePath() const { return m_pendingFilePath; }
    // Mirror: forgets the pending show file (the server refused the show,
    // or the link lost it); filePath() stays as it was.
    void dropPendingFilePath();
    // The show differs from the one last saved through this document or
    // last loaded whole (opened, a new show, the show a mirror took at
    // login): its whole-show object (toJson()) is compared with the one
    // kept then, so a change made anywhere in the system counts, whatever
    // command brought it, and a change undone again does not. Only what an
    // operator edits counts: status (drive positions, running cues) is no
    // part of that object, and neither an untouched default scenery (the
    // back end adds it on its own) nor what the playbacks hold (loading a
    // cue to play it) is compared. Also true, until the next save or whole
    // load, for a show whose saved state is not known here: the show a
    // mirror took at login from a back end that reported it changed, and
    // the show a back end restored from a backup (markUnsaved).
    bool isModified() const;
    // The show as it is now counts as the one loaded, the one isModified()
    // compares with: for a program that completes a show it loaded with a
    // setting of its own, which is no edit of the show.
    void keepAsLoaded();
    // Back end: the show restored from a backup counts as changed until it
    // is saved or replaced: nothing tells whether it was ever saved.
    void markUnsaved();
    // The fingerprint of the show as it is now, in the form isModified()
    // compares: the lower-case hex SHA-256 of its compact JSON text.
    QByteArray showFingerprint() const;
    // Back end: a front end saved the show whose fingerprint
    // (showFingerprint()) this is. When it is the show held here, that
    // show becomes the saved one and true is returned; a show that changed
    // meanwhile (another station's edit on its way) stays changed.
    bool takeSaved(const QByteArray &fingerprint);

    Items *items() const { return m_items; }
    SimpleCue *simpleCue() const { return m_simpleCue; }
    TimeCue *timeCue() const { return m_timeCue; }
    TimeLine *timeLine() const { return m_timeLine; }
    Rules *rules() const { return m_rules; }
    PanelDisplay *panelDisplay() const { return m_panelDisplay; }
    Keypad *keypad() const { return m_keypad; }
    Area *area() const { return m_area; }
    PBHolder *pbHolder() const { return m_pbHolder; }
    TimerEngine *timerEngine() const { return m_timerEngine; }
    Timecodes *timecodes() const { return m_timecodes; }
    ShowSettings *showSettings() const { return m_showSettings; }
    Engine *engine() const { return m_engine; }
    // A new reference to the dashboard project, which lives until its last
    // holder lets go.
    QSharedPointer<DbvProject> dashboardProject() const { return m_dashboardProject; }
    // A new reference to the dashboards' data manager of this show (the
    // panel display's); null in a program without dashboards.
    QSharedPointer<DbvDataManager> dataManager() const;

    // The command router. user is the name the sending client logged in
    // under (back end) or empty (mirror). Commands of the time module and of
    // the logic module are applied only while that module is on; a command
    // whose first word matches no part is dropped.
    // False when the command would have started motion and the motion gate
    // refused it (the engine is not running): nothing of that motion acted
    // or waits for later, and one log line says so (see MotionGate). True
    // otherwise, also for a command that was dropped.
    bool processMessageFromRemote(const QString &command, const QJsonObject &data, const QString &user);

    // Empties every part of the show; the show settings go back to their
    // defaults.
    void clear();

    // --- Whole show and show file ---------------------------------------
    // A whole show is one JSON object with one key per part ("area",
    // "dashboard", "items", "keypad", "panel_display", "playback_holder",
    // "rules", "show_settings", "simple_cue", "time_cue", "time_line",
    // "timecode", "timer"). A show file (".kx") holds it as indented UTF-8
    // JSON text; "newshow" carries it as {"show": object}.

    // The whole show. usedLibraries, when given, collects the library
    // entries the items use.
    QJsonObject toJson(QList<QUuid> *usedLibraries = nullptr) const;
    // {"show": toJson()}
    QJsonObject newShowData() const;
    // Back end: the "newshow" a front end gets at its login: newShowData(),
    // with "modified": true when isModified(). A mirror that reads the key
    // counts the show as changed until it saves it or loads another; a peer
    // that does not know the key ignores it.
    QJsonObject loginShowData() const;
    // Loads a whole show into a cleared document, announcing
    // "ignore-messages" first and "newshow" with the loaded show last (the
    // whole show is written out for "newshow" only while serverRemoteCommand
    // has a receiver); the back end then emits the "Show Info" measurement. Each key is read only
    // when present with its type; the legacy keys "showname" (string) and
    // "logic" (object, the actions) are read after the others. Takes the
    // engine mutex around the items.
    void fromJson(const QJsonObject &show);
    // Handler of "newshow": when data["show"] is an object, replaces the
    // show by it (clear, then load); the clear's own announcements fall
    // between "ignore-messages" and "newshow". Anything else changes nothing.
    // A mirror then takes its pending show file as filePath(), and counts
    // the show as changed when data["modified"] is true (loginShowData).
    void applyNewShow(const QJsonObject &data);
    // Front end: asks the back end for an empty show; drops a pending show
    // file (the latest request wins).
    void newShow();
    // data in the "newshow" form. With remote set only asks the back end
    // (and drops a pending show file, as newShow does); otherwise applies it
    // here. False, and nothing sent or changed, when data["show"] is not an
    // object.
    bool openShowObject(const QJsonObject &data, bool remote);
    // Opens show text (a JSON object) as openShowObject does. Text that does
    // not parse, or whose root is not an object, is refused with a warning:
    // false, and the show stays as it is.
    bool openShowData(const QByteArray &text, bool remote);
    // Writes the show file atomically (temporary file, then rename), so a
    // failed or interrupted write leaves any previous file as it was.
    // Returns the text written; empty for an empty path or on any failure.
    QByteArray writeFile(const QString &path);
    // Writes a show object (toJson()) as writeFile does; any thread.
    static QByteArray writeJson(const QString &path, const QJsonObject &show);
    // Writes the show file; on success remembers path as filePath(), takes
    // the show as the saved one and emits saved(). False for an empty path
    // or when the file could not be written.
    bool saveFileAs(const QString &path);
    // saveFileAs(filePath()); false while no file path is known.
    bool saveFile();
    // Reads a show file and opens it with openShowData. False, with the show
    // unchanged, for an empty path, a missing, unreadable or empty file, or
    // text that is not a show.
    bool readFile(const QString &path, bool remote);
    // Reads and parses a show file into the "newshow" form; false, with a
    // warning, for an empty path, a missing, unreadable or empty file, or
    // text that is not a show.
    static bool readShowFile(const QString &path, QJsonObject *data);
    // Front end: reads the show file as readFile does and sends it to the
    // back end as "newshow"; path becomes pendingFilePath() and only turns
    // into filePath() when the server's "newshow" arrives, so a show the
    // server refuses never takes over the file. False, with nothing sent
    // and the pending file unchanged, when the file is refused.
    bool openFile(const QString &path);
    // The same for a show file already read with readShowFile: data, its
    // "newshow" form, is sent and path becomes pendingFilePath().
    void openFile(const QString &path, const QJsonObject &data);

    // --- Status transfer -------------------------------------------------
    // Back end: the status of every part under its key ("items", "timecue",
    // "timeline", "simplecue", "playbackholder", "timer", "timecode",
    // "rules", "display", "keypad", "area"), each only when not empty; {} for
    // an unchanged show. full false writes only what changed since the last
    // changed-only call and lowers the parts' changed flags; full true writes
    // everything and leaves the flags alone.
    QJsonObject statusToJson(bool full);
    // The same status as compact JSON text appended to out (byte for byte
    // what JsonTextWriter gives for the object above), flags handled alike;
    // false, and nothing appended, for an unchanged show. devicesGathered:
    // the devices' part, gathered in steps beforehand (see
    // Items::appendDeviceStatusText).
    bool appendStatusText(bool full, QByteArray &out, const QByteArray *devicesGathered = nullptr);
    // Front end: hands each key that holds an object to its part; a missing
    // key, or one of another type, leaves that part unchanged.
    void statusFromJson(const QJsonObject &status);

signals:
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);
    // Connect directly only: the measurement lives for the emit alone.
    void log(MeasurementLog *measurement);
    // The show was written to a file; fingerprint: showFingerprint() of
    // what was written. A mirror's link tells the back end (takeSaved).
    void saved(QByteArray fingerprint);

public slots:
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void processLog(QString from, QString to, QString data);
    // Adds the tag "Show" with the show's name, then relays the measurement.
    void processLog(MeasurementLog *measurement);

    // Back end only: remove what the new show type or a switched-off module
    // no longer allows.
    void showSettingsShowTypeChanged();
    void showSettingsLogicModuleChanged();
    void showSettingsTimeModuleChanged();

protected:
    // The part a routed command goes to.
    enum class Route {
        NewShow,
        Items,
        SimpleCue,
        Area,
        Playback,
        ShowSettings,
        Timer,
        TimeCue,
        TimeLine,
        Timecode,
        Rules,
        PanelDisplay,
        Keypad,
        Dashboard,
    };

    // Hands one command that passed the router's tables and module gates to
    // its part. Runs in the show document's thread; for commands whose first
    // word is "items" the engine mutex is held.
    virtual void deliver(Route route, const QString &command, const QJsonObject &data, const QString &user);

private slots:
    // Sends the whole dashboard project to the back end; runs in the thread
    // that emitted pageSaved.
    void dashboardPageSaved();

private:
    // The router proper (see processMessageFromRemote).
    void route(const QString &command, const QJsonObject &data, const QString &user);
    // Hands each present key of a whole show to its part (no announcements).
    void loadParts(const QJsonObject &show);
    // Parses show text into the "newshow" form; false, with a warning, for
    // text that does not parse or whose root is not an object.
    static bool parseShowText(const QByteArray &text, QJsonObject *data);
    // Back end: the "Show Info" measurement of the show as now loaded.
    void emitShowInfo();
    // Keeps the whole show as now loaded as the one isModified() compares
    // with, then announces "newshow" with it when someone receives it.
    void announceNewShow();
    // A whole show as isModified() compares it: without the default
    // scenery (Items::isDefaultScenery), which the back end adds on its own
    // 500 ms after a show without scenic objects arrived, and without what
    // the playbacks hold ("playback_holder"): loading a cue into a playback
    // is how an operator plays it, no edit of the show.
    static QJsonObject comparable(QJsonObject show);
    static QByteArray fingerprintOf(const QJsonObject &comparableShow);

    Items *m_items = nullptr;
    SimpleCue *m_simpleCue = nullptr;
    TimeCue *m_timeCue = nullptr;
    TimeLine *m_timeLine = nullptr;
    Rules *m_rules = nullptr;
    PanelDisplay *m_panelDisplay = nullptr;
    Keypad *m_keypad = nullptr;
    Area *m_area = nullptr;
    PBHolder *m_pbHolder = nullptr;
    TimerEngine *m_timerEngine = nullptr;
    Timecodes *m_timecodes = nullptr;
    ShowSettings *m_showSettings = nullptr;
    Engine *m_engine = nullptr;
    QString m_versionText;
    QString m_serverVersion;
    quint8 m_clientMode = FrontEnd;
    QString m_filePath;
    QString m_pendingFilePath;
    // The whole show as last saved or loaded whole (see isModified).
    QJsonObject m_savedShow;
    // The show's saved state is not known (see isModified).
    bool m_unsaved = false;
    QSharedPointer<DbvProject> m_dashboardProject;
};
