// A stand-in for the desk's data-acquisition driver: a shared library that
// exports the driver's eight functions with C linkage, plus one scripting
// entry. Loaded by tests and benchmarks through the real loader, by absolute
// path. Built twice: the second build (FAKE_LABJACK_NO_EDO) lacks eDO.
//
// Scripting entry: const char *FakeLabJackScript(const char *command), one
// command per call; returns "ok", the call log for "log", or "error: ...".
//   reset                   device present, every input 2.5 V, port A 0xFF,
//                           port B 0x03 (nothing pressed), version 3.46,
//                           no failures, empty log, handle counter 0
//   volts <input> <v>       the volts of analogue input 0..13
//   port <0|8> <mask>       the mask port A (line 0) or B (line 8) reads
//   port <0|8> none         GoOne gives no result for that port
//   fail <call> <n> [<k>]   after k more calls that pass (default 0), the
//                           next n calls of that name return error 1
//                           (n -1: every call until "fail <call> 0")
//   version <v>             what GetDriverVersion returns
//   log                     every call so far, one per line, with its
//                           arguments: "OpenLabJack(6, 1, \"1\", 1)",
//                           "ePut(2017, 0, 0, 0)", "AddRequest(10, 8, 0, 0, 0)",
//                           "GoOne()", "GetFirstResult()", "GetNextResult()",
//                           "eDO(10, 1)", "GetDriverVersion()"; calls on a
//                           handle other than the last one opened end with
//                           " bad-handle"
//   clear-log               empties the log
//   count <call>            how many calls of that name the log holds
//
// Thread: the caller's; not thread-safe (the desk is polled from one thread).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#define FAKE_LABJACK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct FakeRequest
{
    int ioType;
    int channel;
    int x1;
};

struct FakeResult
{
    int ioType;
    int channel;
    double value;
};

struct FakeState
{
    double volts[14];
    double portA = 0xFF;
    double portB = 0x03;
    bool portAMissing = false;
    bool portBMissing = false;
    double version = 3.46;
    int handleCounter = 0;
    int openHandle = 0;
    std::vector<FakeRequest> requests;
    std::vector<FakeResult> results;
    size_t nextResult = 0;
    struct Failure
    {
        int pass = 0;
        int fail = 0;
    };
    std::map<std::string, Failure> failures;
    std::string log;
    std::string reply;

    FakeState() { reset(); }
    void reset()
    {
        for (double &v : volts)
            v = 2.5;
        portA = 0xFF;
        portB = 0x03;
        portAMissing = portBMissing = false;
        version = 3.46;
        handleCounter = 0;
        openHandle = 0;
        requests.clear();
        results.clear();
        nextResult = 0;
        failures.clear();
        log.clear();
    }
};

FakeState &fakeState()
{
    static FakeState state;
    return state;
}

std::string fakeNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Logs a call and tells whether it is scripted to fail.
bool fakeCall(const std::string &name, const std::string &arguments, int handle, bool checkHandle)
{
    FakeState &s = fakeState();
    s.log += name + "(" + arguments + ")";
    if (checkHandle && (handle == 0 || handle != s.openHandle))
        s.log += " bad-handle";
    s.log += "\n";
    auto it = s.failures.find(name);
    if (it == s.failures.end() || it->second.fail == 0)
        return false;
    if (it->second.pass > 0) {
        --it->second.pass;
        return false;
    }
    if (it->second.fail > 0)
        --it->second.fail;
    return true;
}

int fakeCount(const std::string &name)
{
    const std::string &log = fakeState().log;
    const std::string needle = name + "(";
    int count = 0;
    size_t at = 0;
    while ((at = log.find(needle, at)) != std::string::npos) {
        if (at == 0 || log[at - 1] == '\n')
            ++count;
        at += needle.size();
    }
    return count;
}

} // namespace

FAKE_LABJACK_EXPORT const char *FakeLabJackScript(const char *command)
{
    FakeState &s = fakeState();
    std::istringstream in(command ? command : "");
    std::string verb;
    in >> verb;
    s.reply = "ok";
    if (verb == "reset") {
        s.reset();
    } else if (verb == "volts") {
        int input = -1;
        double volts = 0;
        if (!(in >> input >> volts) || input < 0 || input >= 14)
            s.reply = "error: volts <input 0-13> <volts>";
        else
            s.volts[input] = volts;
    } else if (verb == "port") {
        int line = -1;
        std::string mask;
        if (!(in >> line >> mask) || (line != 0 && line != 8)) {
            s.reply = "error: port <0|8> <mask|none>";
        } else {
            const bool missing = mask == "none";
            const double value = missing ? 0 : std::strtod(mask.c_str(), nullptr);
            (line == 0 ? s.portAMissing : s.portBMissing) = missing;
            (line == 0 ? s.portA : s.portB) = value;
        }
    } else if (verb == "fail") {
        std::string name;
        int count = 0;
        int pass = 0;
        if (!(in >> name >> count))
            s.reply = "error: fail <call> <count> [<passing first>]";
        else {
            in >> pass;
            s.failures[name] = {pass > 0 ? pass : 0, count};
        }
    } else if (verb == "version") {
        if (!(in >> s.version))
            s.reply = "error: version <number>";
    } else if (verb == "log") {
        s.reply = s.log;
    } else if (verb == "clear-log") {
        s.log.clear();
    } else if (verb == "count") {
        std::string name;
        in >> name;
        s.reply = std::to_string(fakeCount(name));
    } else {
        s.reply = "error: unknown command";
    }
    return s.reply.c_str();
}

FAKE_LABJACK_EXPORT double GetDriverVersion()
{
    fakeCall("GetDriverVersion", "", 0, false);
    return fakeState().version;
}

FAKE_LABJACK_EXPORT int OpenLabJack(int deviceType, int connectionType, const char *address, int firstFound,
                                    int *handle)
{
    FakeState &s = fakeState();
    const std::string arguments = std::to_string(deviceType) + ", " + std::to_string(connectionType) +
                                  ", \"" + (address ? address : "") + "\", " + std::to_string(firstFound);
    if (fakeCall("OpenLabJack", arguments, 0, false))
        return 1;
    s.openHandle = ++s.handleCounter;
    s.requests.clear();
    s.results.clear();
    s.nextResult = 0;
    if (handle)
        *handle = s.openHandle;
    return 0;
}

FAKE_LABJACK_EXPORT int ePut(int handle, int ioType, int channel, double value, int x1)
{
    const std::string arguments = std::to_string(ioType) + ", " + std::to_string(channel) + ", " +
                                  fakeNumber(value) + ", " + std::to_string(x1);
    if (fakeCall("ePut", arguments, handle, true))
        return 1;
    return handle == fakeState().openHandle ? 0 : 1;
}

FAKE_LABJACK_EXPORT int AddRequest(int handle, int ioType, int channel, double value, int x1, double userData)
{
    const std::string arguments = std::to_string(ioType) + ", " + std::to_string(channel) + ", " +
                                  fakeNumber(value) + ", " + std::to_string(x1) + ", " + fakeNumber(userData);
    if (fakeCall("AddRequest", arguments, handle, true))
        return 1;
    FakeState &s = fakeState();
    if (handle != s.openHandle)
        return 1;
    s.requests.push_back({ioType, channel, x1});
    return 0;
}

FAKE_LABJACK_EXPORT int GoOne(int handle)
{
    if (fakeCall("GoOne", "", handle, true))
        return 1;
    FakeState &s = fakeState();
    if (handle != s.openHandle)
        return 1;
    s.results.clear();
    s.nextResult = 0;
    for (const FakeRequest &r : s.requests) {
        if (r.ioType == 10 && r.channel >= 0 && r.channel < 14) {
            s.results.push_back({r.ioType, r.channel, s.volts[r.channel]});
        } else if (r.ioType == 35 && r.channel == 0) {
            if (!s.portAMissing)
                s.results.push_back({r.ioType, r.channel, s.portA});
        } else if (r.ioType == 35 && r.channel == 8) {
            if (!s.portBMissing)
                s.results.push_back({r.ioType, r.channel, s.portB});
        }
    }
    return 0;
}

namespace {
int fakeResult(const char *name, int handle, int *ioType, int *channel, double *value, bool first)
{
    if (fakeCall(name, "", handle, true))
        return 1;
    FakeState &s = fakeState();
    if (handle != s.openHandle)
        return 1;
    if (first)
        s.nextResult = 0;
    if (s.nextResult >= s.results.size())
        return 1006;
    const FakeResult &r = s.results[s.nextResult++];
    if (ioType)
        *ioType = r.ioType;
    if (channel)
        *channel = r.channel;
    if (value)
        *value = r.value;
    return 0;
}
} // namespace

FAKE_LABJACK_EXPORT int GetFirstResult(int handle, int *ioType, int *channel, double *value, int *, double *)
{
    return fakeResult("GetFirstResult", handle, ioType, channel, value, true);
}

FAKE_LABJACK_EXPORT int GetNextResult(int handle, int *ioType, int *channel, double *value, int *, double *)
{
    return fakeResult("GetNextResult", handle, ioType, channel, value, false);
}

#ifndef FAKE_LABJACK_NO_EDO
FAKE_LABJACK_EXPORT int eDO(int handle, int line, int state)
{
    if (fakeCall("eDO", std::to_string(line) + ", " + std::to_string(state), handle, true))
        return 1;
    return handle == fakeState().openHandle ? 0 : 1;
}
#endif
