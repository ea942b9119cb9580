/*
 * Loads the ALSA library at run time and hands out a table of its functions, so a system without
 * it gets a reason in text instead of a program that cannot start. The first call does the work,
 * and its outcome, good or bad, is kept for later calls.
 */
#include "midi/alsa_library.hpp"

#include <dlfcn.h>

namespace midi {

namespace {

// The soname the headers were written for: its interface has been the same since 2003.
constexpr const char* soname = "libasound.so.2";

void silent_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// F is deduced from the field being filled, so the cast takes whatever type the field has; the
// compiler cannot notice a name paired with the wrong field.
template <typename F> bool find(void* handle, const char* name, F& into) {
    into = reinterpret_cast<F>(dlsym(handle, name));
    return into != nullptr;
}

struct Loaded {
    AlsaLibrary functions{};
    bool ok = false;
    std::string why;
};

Loaded load() {
    Loaded l;
    // Kept for the whole run: ports are opened and closed many times, and the library's own
    // state (its configuration tree) is meant to outlive them.
    void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // Read once into a variable, since dlerror clears its message when called. It may return
        // null, which a std::string must not be built from.
        const char* e = dlerror();
        l.why = e ? e : soname;
        return l;
    }
    AlsaLibrary& f = l.functions;
    // The chain stops at the first missing name, leaving the later fields unfilled.
    const bool all =
        find(h, "snd_lib_error_set_handler", f.lib_error_set_handler) &&
        find(h, "snd_strerror", f.strerror) && find(h, "snd_card_next", f.card_next) &&
        find(h, "snd_ctl_open", f.ctl_open) && find(h, "snd_ctl_close", f.ctl_close) &&
        find(h, "snd_ctl_rawmidi_next_device", f.ctl_rawmidi_next_device) &&
        find(h, "snd_ctl_rawmidi_info", f.ctl_rawmidi_info) &&
        find(h, "snd_rawmidi_info_malloc", f.rawmidi_info_malloc) &&
        find(h, "snd_rawmidi_info_free", f.rawmidi_info_free) &&
        find(h, "snd_rawmidi_info_set_device", f.rawmidi_info_set_device) &&
        find(h, "snd_rawmidi_info_set_subdevice", f.rawmidi_info_set_subdevice) &&
        find(h, "snd_rawmidi_info_set_stream", f.rawmidi_info_set_stream) &&
        find(h, "snd_rawmidi_info_get_subdevices_count", f.rawmidi_info_get_subdevices_count) &&
        find(h, "snd_rawmidi_info_get_subdevice_name", f.rawmidi_info_get_subdevice_name) &&
        find(h, "snd_rawmidi_info_get_name", f.rawmidi_info_get_name) &&
        find(h, "snd_rawmidi_open", f.rawmidi_open) &&
        find(h, "snd_rawmidi_close", f.rawmidi_close) &&
        find(h, "snd_rawmidi_read", f.rawmidi_read) &&
        find(h, "snd_rawmidi_write", f.rawmidi_write) &&
        find(h, "snd_rawmidi_poll_descriptors_count", f.rawmidi_poll_descriptors_count) &&
        find(h, "snd_rawmidi_poll_descriptors", f.rawmidi_poll_descriptors) &&
        find(h, "snd_rawmidi_poll_descriptors_revents", f.rawmidi_poll_descriptors_revents);
    if (!all) {
        l.why = std::string(soname) + " lacks a rawmidi function";
        // Pointers already found go stale here; ok stays false, so the table is not handed out.
        dlclose(h);
        return l;
    }
    // ALSA prints its errors to stderr unless given another handler.
    f.lib_error_set_handler(silent_alsa_error);
    l.ok = true;
    return l;
}

} // namespace

const AlsaLibrary* alsa_library(std::string& why) {
    // A failed load is not tried again until the program restarts.
    static const Loaded loaded = load();
    if (!loaded.ok) {
        why = loaded.why;
        return nullptr;
    }
    // Points into the static object, so callers must not free it.
    return &loaded.functions;
}

} // namespace midi
