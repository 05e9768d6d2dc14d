#pragma once

// The program version shown by the About window and reported by the back end.
#define TARVEL_VERSION_TEXT "1.5.25"
