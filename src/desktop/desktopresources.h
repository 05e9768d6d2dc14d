#pragma once

// Registers the images compiled into the desktop library (":/images/...").
// Nothing references the resource's object file of a static library, so the
// users of the images call this first. Idempotent; GUI thread.
void registerDesktopResources();
