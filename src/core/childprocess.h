#pragma once

#include <QProcess>

#include <sys/types.h>

// A QProcess whose program inherits no descriptor of ours beyond its three
// standard channels. Descriptors this program holds without close-on-exec
// (one inherited from its own parent, such as a start script's lock file,
// or one a library opened) are marked close-on-exec in the child between
// fork and exec, so they close in the child alone and stay open here.
//
// Two more choices, made before start():
// - setOwnProcessGroup(true): the child leads a process group of its own,
//   so a signal to this program's group (a terminal's Ctrl-C) does not
//   reach it.
// - setEndsWithStarter(true): on Linux the child receives SIGTERM when the
//   thread that started it ends, which includes every end of this program
//   (SIGKILL too). The kernel clears this when the child changes its user
//   or group, so a child meant to end with us must keep its credentials.
//
// Thread: like QProcess, used from the thread it lives in.
class ChildProcess : public QProcess
{
public:
    explicit ChildProcess(QObject *parent = nullptr);

    void setOwnProcessGroup(bool own) { m_ownProcessGroup = own; }
    void setEndsWithStarter(bool ends) { m_endsWithStarter = ends; }

protected:
    // In the child between fork and exec: system calls only.
    void setupChildProcess() override;

private:
    pid_t m_starter; // this program's process id, for the child's check
    bool m_ownProcessGroup = false;
    bool m_endsWithStarter = false;
};
