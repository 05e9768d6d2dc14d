#pragma once

// The three programs built from the same sources. The core object is told
// which one it runs (a value, not a compile-time switch, so one test
// process can run every variant's code).
enum class ProgramVariant {
    AllInOne, // back end and front end in one process
    Client,   // front end only, linked to a show server elsewhere
    Server,   // back end only, with a status window and a tray icon
};
