#pragma once

// Registers the images compiled into the show widget library
// (":/images/TarvelZW.png", the product logo; ":/images/settings.png", the
// row icon of the zone list). Nothing references the resource's object file
// of a static library, so every user of the images calls this before it
// builds a form that shows them. Idempotent; GUI thread.
void registerShowUiResources();
