// Text marks start Qt's font handling, whose font configuration library keeps
// its caches until the process ends. The leak checker of sanitizer builds is
// told to leave those allocations alone; every other leak is still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
