#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// Admits or refuses the start of motion. The items container owns one gate;
// every device and construct axis it holds asks it before a move, a universal
// timer or a delayed move goes to a drive or a simulator, and a cue asks it
// for each of its targets before it moves any. Stops never ask.
//
// The motion engine of a back-end show closes the gate when it is built and
// keeps it open only while its thread steps motion; a gate without an engine
// (a mirror, a container on its own) stays open. While closed, admit()
// refuses: nothing is stored for later, the caller drops the request.
//
// A refusal writes a warning to the debug output and one log line:
//   "Motion refused: the motion engine is not running yet: <what>"
// where <what> is the routed command (inside a CommandScope) or
// "<operation> of <item>" otherwise. Inside a CommandScope only the first
// refusal writes the log line, so a command that reaches many items logs once.
//
// Threads: admit() and isOpen() from any thread; setOpen() from the engine
// (its thread or the thread that built it). log is emitted on the thread that
// called admit(). A CommandScope belongs to the thread that made it.
class MotionGate final : public QObject
{
    Q_OBJECT
public:
    static const QString RefusalText; // "Motion refused: the motion engine is not running yet"
    static const QString LogSource;   // "Motion Engine": the "from" of the log line

    explicit MotionGate(QObject *parent = nullptr);

    bool isOpen() const { return m_open.load(); }
    void setOpen(bool open) { m_open.store(open); }

    // True while open. Closed: the warning and (see above) the log line,
    // then false. item names the device or axis, operation the command it
    // would have carried out (e.g. "device-move").
    bool admit(const QString &item, const QString &operation);

    // Marks the routing of one command on this thread: refusals inside it
    // name the command and log once. Scopes nest; the outermost one counts.
    class CommandScope
    {
    public:
        explicit CommandScope(const QString &command);
        ~CommandScope();
        CommandScope(const CommandScope &) = delete;
        CommandScope &operator=(const CommandScope &) = delete;

        // Motion refused since the scope began (by any gate on this thread).
        bool refused() const { return m_outermost->m_refusals > m_refusalsBefore; }
        // The log text of the outermost scope's first refusal; empty without one.
        QString refusalText() const { return m_outermost->m_text; }

    private:
        friend class MotionGate;
        const QString m_command;
        CommandScope *const m_outermost; // this, or the scope active when this one began
        const int m_refusalsBefore;
        int m_refusals = 0; // outermost scope only
        QString m_text;     // outermost scope only
    };

signals:
    void log(QString from, QString to, QString data);

private:
    std::atomic_bool m_open{true};
};
