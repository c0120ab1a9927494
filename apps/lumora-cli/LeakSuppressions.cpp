#ifdef LUMORA_CLI_DRAWING
// The font library's caches are left alone by the leak checker of sanitizer
// builds (see ShowCommands.cpp); it says nothing about the suppression either,
// so a run that draws text prints what a run without text prints.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif
