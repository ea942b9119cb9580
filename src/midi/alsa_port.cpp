/*
 * Enumerates the rawmidi ports of the sound cards, settles which one a port text means, and moves
 * bytes through it on behalf of StreamPort. Opening comes first: device_open fills alsa_, device_,
 * in_ and out_, which the read, write and wait methods then work on. After a successful open out_
 * is set, while in_ may be null. Reads and writes give a byte count, 0 when nothing can move just
 * now, or -1 once fail() has been told why.
 */
#include "midi/alsa_port.hpp"

#include <poll.h>

#include <cerrno>
#include <memory>

#include "midi/alsa_library.hpp"

namespace midi {

namespace {

// Folds only A to Z, whatever the locale; other bytes, UTF-8 ones included, pass unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// One stream of one subdevice: its name, or nothing when the device has no such stream.
bool stream_info(const AlsaLibrary& a, snd_ctl_t* ctl, int device, int sub,
                 snd_rawmidi_stream_t stream, std::string& name, int& subdevices) {
    snd_rawmidi_info_t* raw = nullptr;
    if (a.rawmidi_info_malloc(&raw) < 0) return false;
    // Owns the info block from here on, so both returns below free it.
    const std::unique_ptr<snd_rawmidi_info_t, decltype(a.rawmidi_info_free)> info(
        raw, a.rawmidi_info_free);
    a.rawmidi_info_set_device(raw, static_cast<unsigned>(device));
    a.rawmidi_info_set_subdevice(raw, static_cast<unsigned>(sub));
    a.rawmidi_info_set_stream(raw, stream);
    if (a.ctl_rawmidi_info(ctl, raw) < 0) return false;
    subdevices = static_cast<int>(a.rawmidi_info_get_subdevices_count(raw));
    name = a.rawmidi_info_get_subdevice_name(raw);
    // A subdevice without a name of its own goes by its device's name.
    if (name.empty()) name = a.rawmidi_info_get_name(raw);
    return true;
}

} // namespace

std::vector<RawmidiPort> rawmidi_ports() {
    std::vector<RawmidiPort> ports;
    std::string why;
    const AlsaLibrary* a = alsa_library(why);
    if (!a) return ports;
    // -1 asks for the first card, and card_next puts -1 back after the last, which ends the loop.
    int card = -1;
    while (a->card_next(&card) >= 0 && card >= 0) {
        snd_ctl_t* ctl;
        const std::string card_name = "hw:" + std::to_string(card);
        if (a->ctl_open(&ctl, card_name.c_str(), 0) < 0) continue;
        int device = -1;
        while (a->ctl_rawmidi_next_device(ctl, &device) >= 0 && device >= 0) {
            // The count is known only once subdevice 0 has been asked, so subs starts at 1 and is
            // corrected in the first pass: 16 outputs and 1 input make it 16. If neither stream
            // exists it becomes 0 and the loop ends.
            for (int sub = 0, subs = 1; sub < subs; ++sub) {
                RawmidiPort p;
                std::string name;
                int n_out = 0, n_in = 0;
                p.output =
                    stream_info(*a, ctl, device, sub, SND_RAWMIDI_STREAM_OUTPUT, name, n_out);
                if (p.output) p.name = name;
                p.input = stream_info(*a, ctl, device, sub, SND_RAWMIDI_STREAM_INPUT, name, n_in);
                // The output's name wins; the input's serves only a port that has no output name.
                if (p.input && p.name.empty()) p.name = name;
                if (sub == 0) subs = std::max(n_out, n_in);
                if (!p.input && !p.output) continue;
                p.device = card_name + "," + std::to_string(device) + "," + std::to_string(sub);
                ports.push_back(std::move(p));
            }
        }
        a->ctl_close(ctl);
    }
    return ports;
}

RawmidiChoice choose_rawmidi_device(const std::string& port_name,
                                    const std::vector<RawmidiPort>& ports) {
    // Ports that can only be read are passed over. With no output at all the device stays empty,
    // which device_open reports as no port found.
    if (port_name.empty()) {
        for (const RawmidiPort& p : ports)
            if (p.output) return {p.device, true};
        return {};
    }
    // Each rule gets its own pass over the list, so a better match further down beats a weaker one
    // before it: with "K1 Left" and "K1" listed, "K1" picks the second.
    for (const RawmidiPort& p : ports)
        if (p.name == port_name) return {p.device, true};
    for (const RawmidiPort& p : ports)
        if (p.device == port_name) return {p.device, true};
    const std::string wanted = lower(port_name);
    for (const RawmidiPort& p : ports)
        if (lower(p.name).find(wanted) != std::string::npos) return {p.device, true};
    return {port_name, false};
}

AlsaPort::~AlsaPort() {
    // Closed here because the base destructor can no longer reach this class's override.
    device_close();
}

bool AlsaPort::device_open() {
    std::string why;
    alsa_ = alsa_library(why);
    if (!alsa_) {
        fail("ALSA cannot be used: " + why);
        return false;
    }
    const RawmidiChoice choice = choose_rawmidi_device(spec_, rawmidi_ports());
    device_ = choice.device;
    if (device_.empty()) {
        fail("no MIDI port found");
        return false;
    }
    // Without blocking, a read or write that would have to wait returns -EAGAIN, which device_read
    // and device_write turn into 0.
    int err = alsa_->rawmidi_open(&in_, &out_, device_.c_str(), SND_RAWMIDI_NONBLOCK);
    if (err < 0) {
        // A port without MIDI IN can still be written to; the K1's answers are then missed.
        in_ = nullptr;
        if (alsa_->rawmidi_open(nullptr, &out_, device_.c_str(), SND_RAWMIDI_NONBLOCK) < 0) {
            out_ = nullptr;
            // A text with no colon was meant as a port name rather than an ALSA device.
            if (!choice.found && device_.find(':') == std::string::npos)
                fail(device_ + ": no MIDI port of that name");
            else
                fail(device_ + ": " + alsa_->strerror(err));
            return false;
        }
    }
    // Input only starts flowing once it is read; start it now so that nothing the K1 sends
    // from here on is missed.
    if (in_) alsa_->rawmidi_read(in_, nullptr, 0);
    return true;
}

void AlsaPort::device_close() {
    // Handles are null before an open and after a close, so closing twice does nothing, and alsa_
    // is not touched on a port that never opened.
    if (in_) alsa_->rawmidi_close(in_);
    if (out_) alsa_->rawmidi_close(out_);
    in_ = out_ = nullptr;
}

long AlsaPort::device_read(std::uint8_t* buf, std::size_t n) {
    // An output-only port reads as one where nothing has arrived, not as a failure.
    if (!in_) return 0;
    ssize_t got = alsa_->rawmidi_read(in_, buf, n);
    if (got >= 0) return got;
    if (got == -EAGAIN || got == -EINTR) return 0;
    fail(device_ + ": " + alsa_->strerror(static_cast<int>(got)));
    return -1;
}

long AlsaPort::device_write(const std::uint8_t* buf, std::size_t n) {
    ssize_t put = alsa_->rawmidi_write(out_, buf, n);
    // May be less than n; the rest is still the caller's to send.
    if (put >= 0) return put;
    if (put == -EAGAIN || put == -EINTR) return 0;
    fail(device_ + ": " + alsa_->strerror(static_cast<int>(put)));
    return -1;
}

StreamPort::Ready AlsaPort::device_wait(bool for_output, Clock::time_point deadline) {
    snd_rawmidi_t* r = for_output ? out_ : in_;
    // Without a stream the set stays empty, leaving only the deadline to end the wait.
    const int count = r ? alsa_->rawmidi_poll_descriptors_count(r) : 0;
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0) alsa_->rawmidi_poll_descriptors(r, fds.data(), static_cast<unsigned>(count));
    for (;;) {
        const int got = poll_until(fds.data(), fds.size(), deadline);
        if (got < 0) {
            // poll reports through errno, while ALSA's strerror is given negative codes as its own
            // calls return them.
            fail(device_ + ": " + alsa_->strerror(-errno));
            return Ready::failed;
        }
        if (got == 0) return Ready::timed_out;
        unsigned short revents = 0;
        // ALSA translates what its descriptors reported into events for the stream; the raw
        // revents need not mean the same.
        alsa_->rawmidi_poll_descriptors_revents(r, fds.data(), static_cast<unsigned>(fds.size()),
                                                &revents);
        if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
            fail(device_ + ": the MIDI port has gone away");
            return Ready::failed;
        }
        // A wake-up with neither error nor the wanted event goes round again, against the same
        // deadline.
        if (revents & (for_output ? POLLOUT : POLLIN)) return Ready::yes;
    }
}

} // namespace midi
