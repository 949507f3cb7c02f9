// What the sanitizers are told when the program or a test runs from the asan preset; an ordinary
// build never calls these. They live with the program so that the program started by the end-to-end
// tests reads the same list as the tests themselves.

// Leaks inside libraries the program loads (PulseAudio's client behind Qt Multimedia's audio output,
// GLib, fontconfig, libVLC and its plugins) are not ours to fix. PulseAudio's client also formats one
// string whose stack the sanitizer cannot walk past libc, hence the vasprintf entry. libVLC's SRT
// access brings in libsrt, which keeps a small allocation of its own until the process ends.
extern "C" const char *__lsan_default_suppressions();

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libpulse.so\n"
           "leak:libglib-2.0.so\n"
           "leak:__vasprintf_internal\n"
           "leak:libfontconfig.so\n"
           "leak:libvlccore.so\n"
           "leak:libsrt-gnutls.so\n"
           "leak:/vlc/plugins/\n";
}

// libVLC's adaptive streaming plugin frees with free() some memory it allocated with new; that is
// libVLC's to fix, and the sanitizer would otherwise stop every HLS source under the asan preset.
extern "C" const char *__asan_default_options();

extern "C" const char *__asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}
