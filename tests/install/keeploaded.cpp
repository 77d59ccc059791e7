// Preloaded by the install tests into the programs of a sanitizer build,
// after the sanitizer's runtime: a library once loaded stays loaded until
// the process ends. LeakSanitizer reports at the very end, and a frame in a
// library unloaded before then shows only as "<unknown module>", which no
// suppression can match; kept loaded, every frame of a report names its
// library, so that a leak is either ours and fixed, or a system library's
// and suppressed by that library's name (lsan.supp).
//
// The sanitizer's own dlclose, which comes first, hands the call on to this
// one. Nothing is unloaded, so reporting success is true to the caller in
// every way it can observe: a later dlopen of the same file finds it.
extern "C" int dlclose(void *)
{
    return 0;
}
