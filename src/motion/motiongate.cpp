/*
 * Refusals are tied to the routed command through a thread-local pointer to the outermost
 * CommandScope, so admit() needs no scope argument and the counters need no lock. When the gate is
 * closed, admit() either logs on its own or charges the refusal to that scope, whose first refusal
 * fixes the text and is logged. Inner scopes keep no count; they compare the outermost count with
 * the one they found at their start.
 */
#include "motion/motiongate.h"

#include "platform/logcategories.h"

#include <QDebug>

namespace {

const char *const MotionGatePrefix = "@MotionGate";

// The outermost scope of this thread, or null.
thread_local MotionGate::CommandScope *t_scope = nullptr;

} // namespace

const QString MotionGate::RefusalText =
    QStringLiteral("Motion refused: the motion engine is not running yet");
const QString MotionGate::LogSource = QStringLiteral("Motion Engine");

MotionGate::MotionGate(QObject *parent) : QObject(parent) {}

bool MotionGate::admit(const QString &item, const QString &operation)
{
    if (m_open.load())
        return true;
    qCWarning(lcMotion).noquote() << MotionGatePrefix << "refuses" << operation << "of" << item
                                  << "- the motion engine is not running yet";
    CommandScope *scope = t_scope;
    if (!scope) {
        emit log(LogSource, item,
                 RefusalText + QStringLiteral(": ") + operation + QStringLiteral(" of ") + item);
        return false;
    }
    if (scope->m_refusals++ == 0) {
        scope->m_text = RefusalText + QStringLiteral(": ") + scope->m_command;
        emit log(LogSource, item, scope->m_text);
    }
    return false;
}

// If two refusals are already counted, an inner scope keeps 2, and its refused() turns true at the
// third.
MotionGate::CommandScope::CommandScope(const QString &command)
    : m_command(command), m_outermost(t_scope ? t_scope : this),
      m_refusalsBefore(t_scope ? t_scope->m_refusals : 0)
{
    if (!t_scope)
        t_scope = this;
}

MotionGate::CommandScope::~CommandScope()
{
    // An inner scope leaves the pointer alone, so the outer one goes on counting.
    if (t_scope == this)
        t_scope = nullptr;
}
