#pragma once

#include <QLoggingCategory>

// The logging categories of the system's diagnostic traces, one per area.
// Each trace keeps its fixed prefix and text; the category only decides
// whether it is written. Debug traces are off unless a rule turns them on,
// information (the programs' start lines, the address a server listens on,
// a lasting condition reported once), warnings and errors are written:
//
//   QT_LOGGING_RULES="tarvel.drive.debug=true" tarvel_server
//   QT_LOGGING_RULES="tarvel.*.debug=true" tarvel
//
// The wagon libraries, which link none of these, have their own
// (wagon/wagontraces.h).
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)  // "tarvel.platform": drive watcher, data protection, 3D mouse
Q_DECLARE_LOGGING_CATEGORY(lcCore)      // "tarvel.core": settings, configuration, sealing, scheduling
Q_DECLARE_LOGGING_CATEGORY(lcDesk)      // "tarvel.desk": the control desk's driver
Q_DECLARE_LOGGING_CATEGORY(lcIo)        // "tarvel.io": IO devices and their MQTT and Modbus links
Q_DECLARE_LOGGING_CATEGORY(lcMotion)    // "tarvel.motion": devices, axes, motion objects, the engine
Q_DECLARE_LOGGING_CATEGORY(lcDrive)     // "tarvel.drive": the drive links
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)   // "tarvel.library": the library and its server
Q_DECLARE_LOGGING_CATEGORY(lcCues)      // "tarvel.cues": cues, playbacks, timers, timecode, sound
Q_DECLARE_LOGGING_CATEGORY(lcLogic)     // "tarvel.logic": rules, actions, indicators, keypad, broker
Q_DECLARE_LOGGING_CATEGORY(lcDashboard) // "tarvel.dashboard": dashboard pages and data
Q_DECLARE_LOGGING_CATEGORY(lcShow)      // "tarvel.show": the show document, areas, zones, access
Q_DECLARE_LOGGING_CATEGORY(lcLog)       // "tarvel.log": command, internal and measurement logs, upload
Q_DECLARE_LOGGING_CATEGORY(lcLink)      // "tarvel.link": show link, intercom, tracking, Art-Net, media
Q_DECLARE_LOGGING_CATEGORY(lcApp)       // "tarvel.app": the program core
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)   // "tarvel.desktop": windows, notes, show files
