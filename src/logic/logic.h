#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUuid>

class Items;
class PBHolder;
class SimpleCue;
class TimeCue;
class TimerEngine;

// The companion each condition and each effect owns: the five model parts
// its targets are looked up in, and the target record's JSON and text forms.
// Targets are resolved by the owner at the moment of use through these
// pointers; a TargetId never holds an object pointer.
// Thread rules: the pointers are set once in the constructor and only read
// afterwards; the static conversions are reentrant.
class Logic final : public QObject
{
    Q_OBJECT
public:
    // The model parts the logic containers and the areas act on; none owned.
    struct Models
    {
        Items *items = nullptr;
        SimpleCue *simpleCue = nullptr;
        TimeCue *timeCue = nullptr;
        TimerEngine *timerEngine = nullptr;
        PBHolder *pbHolder = nullptr;
    };

    // Names one target object; the default value is "no target".
    struct TargetId
    {
        QUuid uuid;    // IO device, device, construct, store, tree or time cue
        int axis = -1; // construct axis type 0-6; -1 for anything else
        QUuid subUuid; // cell of the IO device named by uuid
        int index = 0; // playback number 1-32; 0 otherwise

        bool operator==(const TargetId &other) const
        {
            return uuid == other.uuid && axis == other.axis && subUuid == other.subUuid &&
                   index == other.index;
        }
        bool operator!=(const TargetId &other) const { return !(*this == other); }
    };

    explicit Logic(Models models, QObject *parent = nullptr);

    // Always writes "uuid", "axis", "sub-uuid" and "index".
    static QJsonObject targetIdToJson(const TargetId &target);
    // Starts from the default target and takes each key only when it has the
    // expected JSON type; an "index" with a fraction reads as 0, one outside
    // the int32 range is refused with a diagnostic and reads as 0.
    static TargetId targetIdFromJson(const QJsonObject &json);
    // One compact JSON document with sorted keys, pure ASCII.
    static QString targetIdToText(const TargetId &target);
    // Inverse of targetIdToText (the text is taken as Latin-1); text that
    // does not parse as a JSON object gives the default target.
    static TargetId targetIdFromText(const QString &text);

    // --- helpers shared by conditions and effects ---
    // (label, data) pairs of an editor's choice list, in display order.
    using Options = QList<QPair<QString, QString>>;

    // Entry `value` of a key or text table; `other` outside it.
    template <int N> static QString tableText(const char *const (&table)[N], int value, const char *other)
    {
        return QString::fromLatin1(value >= 0 && value < N ? table[value] : other);
    }
    // Position of `text` in a key table (exact, case-sensitive); `other`
    // when it is not there.
    template <int N> static int tableIndex(const char *const (&table)[N], const QString &text, int other)
    {
        for (int i = 0; i < N; ++i) {
            if (text == QLatin1String(table[i]))
                return i;
        }
        return other;
    }
    // Data object of a setting command: the owner's uuid text and one key.
    static QJsonObject commandData(const QUuid &ownerUuid, const QString &key, const QJsonValue &value);

    // A setter of a logic object (an indicator, a button) called with a
    // setting: remote true only asks the back end (clientRemoteCommand with
    // {"uuid", key: value}); remote false, the value already stored, emits
    // settingsChanged and then serverRemoteCommand with the same data.
    template <class T>
    static void announceSetting(T *object, bool remote, const QString &command, const QString &key,
                                const QJsonValue &value)
    {
        const QJsonObject data = commandData(object->getUuid(), key, value);
        if (remote) {
            emit object->clientRemoteCommand(command, data);
            return;
        }
        emit object->settingsChanged(object);
        emit object->serverRemoteCommand(command, data);
    }

    // One text or flag setting of a logic object read from a JSON object:
    // the key and the setter (value, remote) for its JSON type.
    template <class T> struct Setting
    {
        const char *key;
        void (T::*setText)(const QString &, bool) = nullptr;
        void (T::*setFlag)(bool, bool) = nullptr;
    };
    // Calls the setting's setter with remote false when data holds its key
    // with the setter's JSON type; anything else is skipped.
    template <class T> static void applySetting(T *object, const Setting<T> &setting, const QJsonObject &data)
    {
        const QJsonValue value = data.value(QLatin1String(setting.key));
        if (setting.setText && value.isString())
            (object->*setting.setText)(value.toString(), false);
        else if (setting.setFlag && value.isBool())
            (object->*setting.setFlag)(value.toBool(), false);
    }
    // A command that carries one setting.
    template <class T> struct SettingCommand
    {
        const char *command;
        Setting<T> setting;
    };
    // Applies the table's entry for command; true when the command is in the
    // table, also when its value was skipped.
    template <class T, size_t N>
    static bool applySettingCommand(T *object, const SettingCommand<T> (&table)[N], const QString &command,
                                    const QJsonObject &data)
    {
        for (const SettingCommand<T> &entry : table) {
            if (command == QLatin1String(entry.command)) {
                applySetting(object, entry.setting, data);
                return true;
            }
        }
        return false;
    }
    // A JSON number truncated toward zero; false (with a diagnostic under
    // `prefix`) for a number outside the int32 range.
    static bool numberToInt(double number, int *value, const char *prefix);
    // One entry per cell of every IO device, in device, datablock and cell
    // order, with the cell's target; only writable datablocks when asked.
    static void appendCellOptions(Items *items, bool writableOnly, Options *options);
    // "Playback #n" for each playback of the holder, with its number.
    void appendPlaybackOptions(Options *options) const;
    // Each time-cue store by name, with its uuid.
    void appendStoreOptions(Options *options) const;

    // Not owned; fixed for the object's life.
    Items *const items;
    SimpleCue *const simpleCue;
    TimeCue *const timeCue;
    TimerEngine *const timerEngine;
    PBHolder *const pbHolder;
};
