// Leaks inside libraries the players load for us (PulseAudio's client behind Qt Multimedia's audio
// output, GLib, libVLC and what it loads) are not ours to fix; LeakSanitizer reads this list when
// the tests run under the asan preset. PulseAudio's client also formats one string whose stack the
// sanitizer cannot walk past libc, hence the vasprintf entry.
extern "C" const char *__lsan_default_suppressions();

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libpulse.so\n"
           "leak:libglib-2.0.so\n"
           "leak:__vasprintf_internal\n"
           "leak:libfontconfig.so\n"
           "leak:libvlccore.so\n"
           "leak:/vlc/plugins/\n";
}
