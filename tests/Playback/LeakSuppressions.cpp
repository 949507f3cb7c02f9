// Leaks inside libraries libVLC loads for us (its text renderer's fontconfig, its plugins) are not
// ours to fix; LeakSanitizer reads this list when the tests run under the asan preset.
extern "C" const char *__lsan_default_suppressions();

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libvlccore.so\n"
           "leak:/vlc/plugins/\n";
}
