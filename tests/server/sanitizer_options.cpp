// Sanitizer defaults for the server suite.
//
// LeakSanitizer's exit-time scan crashes in its own tracer ("Tracer caught signal 11") in some
// tests of this suite that run libpq and the page workers, after the test itself has passed; the
// leak check is therefore off for this one executable. Address and undefined-behaviour checks
// stay on, and every other suite keeps the leak check.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the sanitizer's name
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "detect_leaks=0";
}
