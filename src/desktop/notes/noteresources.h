#pragma once

// Registers the notes window's images (":/images/..."): the three buttons
// in their regular, hovered and pressed looks, the search field's clear and
// magnifier icons, the tray icon and the editor's background pattern.
// Nothing references the resource's object file of a static library, so
// their users call this first. Idempotent; GUI thread.
void registerNotesResources();
