// libasound, loaded when an ALSA port is first used rather than when a program starts: most
// starts never touch a rawmidi port (the title screen, a serial port, a pseudo-terminal), and
// loading the library costs a start about as much as everything else the program does before
// its first screen. The functions the `alsa-raw` back end calls, found once, for the whole run.
#pragma once

#include <alsa/asoundlib.h>

#include <string>

namespace midi {

struct AlsaLibrary {
    decltype(&::snd_lib_error_set_handler) lib_error_set_handler;
    decltype(&::snd_strerror) strerror;
    decltype(&::snd_card_next) card_next;
    decltype(&::snd_ctl_open) ctl_open;
    decltype(&::snd_ctl_close) ctl_close;
    decltype(&::snd_ctl_rawmidi_next_device) ctl_rawmidi_next_device;
    decltype(&::snd_ctl_rawmidi_info) ctl_rawmidi_info;
    decltype(&::snd_rawmidi_info_malloc) rawmidi_info_malloc;
    decltype(&::snd_rawmidi_info_free) rawmidi_info_free;
    decltype(&::snd_rawmidi_info_set_device) rawmidi_info_set_device;
    decltype(&::snd_rawmidi_info_set_subdevice) rawmidi_info_set_subdevice;
    decltype(&::snd_rawmidi_info_set_stream) rawmidi_info_set_stream;
    decltype(&::snd_rawmidi_info_get_subdevices_count) rawmidi_info_get_subdevices_count;
    decltype(&::snd_rawmidi_info_get_subdevice_name) rawmidi_info_get_subdevice_name;
    decltype(&::snd_rawmidi_info_get_name) rawmidi_info_get_name;
    decltype(&::snd_rawmidi_open) rawmidi_open;
    decltype(&::snd_rawmidi_close) rawmidi_close;
    decltype(&::snd_rawmidi_read) rawmidi_read;
    decltype(&::snd_rawmidi_write) rawmidi_write;
    decltype(&::snd_rawmidi_poll_descriptors_count) rawmidi_poll_descriptors_count;
    decltype(&::snd_rawmidi_poll_descriptors) rawmidi_poll_descriptors;
    decltype(&::snd_rawmidi_poll_descriptors_revents) rawmidi_poll_descriptors_revents;
};

// The library, loaded and with alsa-lib's own error printing silenced (it would write over the
// screen) on the first call; nullptr when it cannot be loaded, `why` then saying what the
// loader said. Later calls give the same answer without trying again.
const AlsaLibrary* alsa_library(std::string& why);

} // namespace midi
