#pragma once

// Under LeakSanitizer (the sanitized and fuzz builds), what the calling
// thread allocates while an object of this class lives is never reported as
// leaked; in every other build it does nothing. Only for the span of one call
// into a library we do not build that keeps allocations past their owner's
// life (for instance per-thread tables made once by a constructor): the
// suppressions cannot match those by the library's frames, since the leak
// check's stacks are unwound by frame pointers, which such a library does not
// keep. Allocations made in that span are treated as reachable, and what they
// point to with them.
//
// Thread: the span covers the constructing thread only.

#if defined(__SANITIZE_ADDRESS__)
#define TARVEL_UNREPORTED_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEL_UNREPORTED_ALLOCATIONS 1
#endif
#endif

#ifdef TARVEL_UNREPORTED_ALLOCATIONS
#include <sanitizer/lsan_interface.h>
#endif

class UnreportedAllocations final
{
public:
    UnreportedAllocations()
    {
#ifdef TARVEL_UNREPORTED_ALLOCATIONS
        __lsan_disable();
#endif
    }
    ~UnreportedAllocations()
    {
#ifdef TARVEL_UNREPORTED_ALLOCATIONS
        __lsan_enable();
#endif
    }
    UnreportedAllocations(const UnreportedAllocations &) = delete;
    UnreportedAllocations &operator=(const UnreportedAllocations &) = delete;

    // Qt 5.15's offscreen platform plugin (QT_QPA_PLATFORM=offscreen: the
    // tests and the programs they start) never removes the screen it adds
    // at start-up: the QScreen, its platform screen, cursor and
    // shared-pointer blocks are left as a cycle at exit, all allocated inside
    // Qt and the plugin. Under LeakSanitizer this marks those screens, and
    // what they hold, as reachable; leaks of anything else stay reported.
    // Call once the application object exists, in the main thread; does
    // nothing without a GUI application, on another platform or in a build
    // without the sanitizer.
    static void keepOffscreenScreens();
};
