// Under the sanitizer build, LeakSanitizer reads the shared suppressions of library-internal leaks.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" PLAYER_SOURCE_DIR "/tests/lsan_suppressions.txt";
}
