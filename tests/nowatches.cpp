// Preloaded (LD_PRELOAD) into a test's child process, this library makes the system refuse every
// file watch, as it does once the user's inotify watches are used up.
#include <cerrno>
#include <cstdint>

extern "C" int inotify_add_watch(int /*fd*/, const char* /*path*/, uint32_t /*mask*/)
{
    errno = ENOSPC;
    return -1;
}
