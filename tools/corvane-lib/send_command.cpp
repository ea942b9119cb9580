#include "send_command.hpp"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

#include "commands.hpp"
#include "fetch.hpp"
#include "k1.hpp"
#include "library/library.hpp"
#include "library_file.hpp"
#include "midi/mpu.hpp"
#include "midi/port_failure.hpp"
#include "midi/ports.hpp"
#include "midi/send.hpp"
#include "output.hpp"
#include "platform/exits.hpp"
#include "text.hpp"

namespace corvlib {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int slot_count = 128;
constexpr int code_written = midi::k1::code_written;

// The four half-banks in slot order: slot s lies in banks[s / 32].
const Bank& bank_of(int slot) {
    static const Bank banks[] = {internal_banks[0], internal_banks[1], card_banks[0],
                                 card_banks[1]};
    return banks[slot / block_patches];
}

std::string bank_name(const Bank& b) {
    return right_trim(b.group);
}

// "IA1", "IA1-ID8"; "none" for no slot at all.
std::string slot_range(int first, int count) {
    if (count <= 0) return "none";
    if (count == 1) return library::slot_text(first);
    return library::slot_text(first) + "-" + library::slot_text(first + count - 1);
}

const char* connect_advice = "check that the K1's MIDI OUT is connected back to this port";

// What the K1's answer to a dump means for the user: its name and, for a refusal, what to do.
struct Answer {
    int code;
    const char* text;
    const char* advice;
};
constexpr Answer answers[] = {
    {code_written, "written", ""},
    {midi::k1::code_write_error, "write error", "the K1 could not store the patch"},
    {midi::k1::code_protected, "protect on", "turn the K1's memory protect off"},
    {midi::k1::code_no_card, "no card", "insert a memory card into the K1"},
    {midi::k1::code_no_response, "no response", ""}, // its advice names the channel
    {-1, "bad reply", "something other than the K1's answer came back"},
};

const Answer& answer_for(int code) {
    for (const Answer& a : answers)
        if (a.code == code) return a;
    return answers[std::size(answers) - 1];
}

bool digits(const std::string& v, std::size_t most) {
    return !v.empty() && v.size() <= most &&
           std::all_of(v.begin(), v.end(), [](char d) { return d >= '0' && d <= '9'; });
}

std::string backup_name_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    char buf[40] = "";
    if (::localtime_r(&t, &tm))
        std::strftime(buf, sizeof buf, "k1-backup-%Y-%m-%d-%H%M%S.syx", &tm);
    return buf;
}

// Why the port stopped the work, for a message that goes on with what was done.
std::string port_trouble(const std::string& reason) {
    return "the MIDI port does not work: " +
           (reason.empty() ? std::string("no reason given") : reason);
}
std::string port_trouble(const platform::ProgramExit& e) {
    if (e.kind == platform::ProgramExit::Kind::signal) return "interrupted";
    return port_trouble(e.detail);
}

// One patch of the group on its way to its slot.
struct Planned {
    int record;
    int slot;
    Single data;
    std::string name; // for messages, UTF-8
};

// The half-banks slots first .. first + count - 1 lie in, in slot order.
std::vector<Bank> touched_banks(int first, int count) {
    std::vector<Bank> banks;
    for (int s = first / block_patches * block_patches; s < first + count; s += block_patches)
        banks.push_back(bank_of(s));
    return banks;
}

// Reads the banks back and names every sent slot whose patch is not what was sent. Returns
// false when the K1 differs or a bank could not be read.
bool verify(midi::MpuPort& port, const std::vector<Planned>& sent, const Link& link,
            std::ostream& err, bool progress) {
    Reporter rep{err};
    std::vector<std::string> differ;
    for (const Bank& b : touched_banks(sent.front().slot, static_cast<int>(sent.size()))) {
        BankFetch f = fetch_bank_dump(port, b, link.channel, err, progress);
        if (!f.ok) {
            rep.error("verify: " + f.why);
            return false;
        }
        for (const Planned& p : sent) {
            if (p.slot < b.first_slot || p.slot >= b.first_slot + block_patches) continue;
            const std::uint8_t* held =
                f.dump.data() + midi::k1::header_size + (p.slot - b.first_slot) * (single_size + 1);
            if (!std::equal(p.data.begin(), p.data.end(), held))
                differ.push_back(library::slot_text(p.slot));
        }
    }
    if (differ.empty()) {
        err << "corvane-lib: verified: "
            << slot_range(sent.front().slot, static_cast<int>(sent.size()))
            << " hold what was sent\n";
        return true;
    }
    for (const std::string& s : differ)
        rep.error("verify: " + s + " does not hold what was sent to it");
    rep.error("verify: " + count_of(static_cast<long long>(differ.size()), "slot") + " of " +
              std::to_string(sent.size()) + " differ" + (differ.size() == 1 ? "s" : ""));
    return false;
}

} // namespace

bool read_link(const Parsed& p, Link& link, std::ostream& err) {
    if (auto c = p.values.find("--channel"); c != p.values.end()) {
        if (!digits(c->second, 2) || std::stoi(c->second) < 1 || std::stoi(c->second) > 16) {
            say(err, "--channel is a number from 1 to 16, not \"" + c->second + "\"");
            return false;
        }
        link.channel = std::stoi(c->second);
    }
    if (auto b = p.values.find("--baud"); b != p.values.end()) {
        // Speed 0 would tell a tty to hang up.
        if (!digits(b->second, 7) || std::stoi(b->second) < 1) {
            say(err, "--baud is a speed of at least 1, not \"" + b->second + "\"");
            return false;
        }
        link.baud = std::stoi(b->second);
    }
    if (auto q = p.values.find("--port"); q != p.values.end()) link.port = q->second;
    return true;
}

int slot_number(const std::string& text) {
    for (int s = 0; s < slot_count; ++s)
        if (library::slot_text(s) == text) return s;
    return -1;
}

int send_command(const Parsed& p, std::ostream& out, std::ostream& err) {
    Reporter rep{err};
    if (p.positional.size() != 1) {
        err << "corvane-lib: send needs one library\n" << usage_text();
        return status_usage;
    }
    const std::string& lib_path = p.positional[0];
    if (!p.values.count("--group")) {
        err << "corvane-lib: send needs --group NAME\n" << usage_text();
        return status_usage;
    }
    Link link;
    if (!read_link(p, link, err)) return status_usage;
    int first = 0;
    if (auto t = p.values.find("--to"); t != p.values.end()) {
        first = slot_number(t->second);
        if (first < 0) {
            say(err, "--to is a K1 slot from IA1 to eD8, not \"" + t->second + "\"");
            return status_usage;
        }
    }
    const bool no_backup = p.values.count("--no-backup") > 0;
    const bool dry_run = p.values.count("--dry-run") > 0;
    const bool check = p.values.count("--verify") > 0;
    if (no_backup && p.values.count("--backup")) {
        err << "corvane-lib: --backup and --no-backup exclude each other\n";
        return status_usage;
    }
    std::string backup_path;
    if (!no_backup) {
        backup_path = p.values.count("--backup") ? p.values.at("--backup") : backup_name_now();
        if (backup_path.empty()) return rep.error("--backup needs a file name"), status_usage;
        if (backup_path == "-")
            return rep.error("the backup goes to a file, not to standard output"), status_usage;
    }

    // The library and the group.
    auto lib = open_library(lib_path, rep);
    if (!lib) return status_failure;
    const std::string& wanted_text = p.values.at("--group");
    const std::optional<std::string> wanted = utf8_to_cp437(wanted_text);
    int group = 0;
    for (int g = 1; g <= lib->group_count && wanted; ++g)
        if (right_trim(lib->group_names[g]) == right_trim(*wanted)) {
            group = g;
            break;
        }
    if (!group) {
        rep.error(lib_path + ": no group named \"" + wanted_text + "\"");
        return status_failure;
    }
    const std::vector<int> records = group_records(*lib, group);
    const int count = static_cast<int>(records.size());
    if (count > slot_count - first) {
        rep.error("group \"" + cp437_to_utf8(right_trim(lib->group_names[group])) + "\" has " +
                  count_of(count, "patch") + ", but " + library::slot_text(first) +
                  " to eD8 are only " + count_of(slot_count - first, "slot") + "; nothing sent");
        return status_failure;
    }
    std::vector<Planned> plan;
    for (int i = 0; i < count; ++i) {
        const Entry& e = lib->records[records[i]];
        plan.push_back({records[i], first + i, e.data, cp437_to_utf8(right_trim(e.name))});
        // A byte of 0x80 or more would end the dump early and reach the K1 as a status byte.
        for (int b = 0; b < single_size; ++b)
            if (e.data[b] >= 0x80) {
                rep.error(lib_path + ": record " + std::to_string(records[i]) + " \"" +
                          plan.back().name + "\" has byte " + std::to_string(b) + " = " +
                          std::to_string(e.data[b]) + ", not a MIDI data byte; nothing sent");
                return status_failure;
            }
    }
    const std::vector<Bank> banks = touched_banks(first, count);
    std::string bank_list;
    for (std::size_t k = 0; k < banks.size(); ++k)
        bank_list += (k ? (k + 1 == banks.size() ? " and " : ", ") : "") + bank_name(banks[k]);

    if (dry_run) {
        for (const Planned& q : plan)
            out << library::slot_text(q.slot) << "  record " << q.record << "  " << q.name << "\n";
        out << count_of(count, "patch") << " for " << slot_range(first, count) << "; "
            << (no_backup ? std::string("no backup")
                          : "backup of " + bank_list + " to " + backup_path)
            << "; nothing sent (dry run)\n";
        return status_ok;
    }
    if (!backup_path.empty() && output_exists(backup_path))
        return rep.error(backup_path + " exists; a backup never replaces a file"), status_failure;

    const bool progress = &err == &std::cerr && ::isatty(STDERR_FILENO);
    std::shared_ptr<midi::MpuPort> port;
    int written = 0;
    bool sending = false; // past the backup: a failure now leaves some slots written
    std::string stop;     // why the send ended early
    std::string trouble;  // why the port stopped the work, once it has
    try {
        port = midi::make_port(link.port, link.baud);
        midi::mpu_enter_uart(*port);
        if (!backup_path.empty()) {
            Bytes backup;
            for (const Bank& b : banks) {
                BankFetch f = fetch_bank_dump(*port, b, link.channel, err, progress);
                if (!f.ok) {
                    rep.error("backup failed: " +
                              (f.no_card ? "the K1 has no memory card, so " + bank_name(b) +
                                               " cannot be read (insert the card)"
                                         : f.why));
                    err << "corvane-lib: nothing sent\n";
                    midi::mpu_reset(*port);
                    return status_failure;
                }
                backup.insert(backup.end(), f.dump.begin(), f.dump.end());
            }
            if (std::string w = write_output(backup_path, backup, false); !w.empty()) {
                rep.error("backup failed: " + w);
                err << "corvane-lib: nothing sent\n";
                midi::mpu_reset(*port);
                return status_failure;
            }
            say(err, bank_list + " kept in " + backup_path +
                         " (build a library of it and send its group --to " +
                         library::slot_text(banks.front().first_slot) + " to put them back)");
        }
        sending = true;
        for (const Planned& q : plan) {
            const Bytes dump = one_single_dump(q.data, q.slot, link.channel);
            midi::mpu_write(*port, dump);
            const int code = midi::reply_code(midi::mpu_read_reply(*port), link.channel);
            const Answer& a = answer_for(code);
            std::string n = std::to_string(written + 1);
            n.insert(0, std::to_string(count).size() - n.size(), ' ');
            out << "[" << n << "/" << count << "] " << library::slot_text(q.slot) << "  "
                << fit(q.name, name_width) << "  " << a.text << "\n"
                << std::flush;
            if (code != code_written) {
                stop = library::slot_text(q.slot) + " not written: the K1 answered " + a.text;
                if (code == midi::k1::code_no_response)
                    stop = library::slot_text(q.slot) + " not written: no response; " +
                           connect_advice + ", that the K1 is on MIDI channel " +
                           std::to_string(link.channel) + " and that its SysEx receive is on";
                else if (*a.advice)
                    stop += " (" + std::string(a.advice) + ")";
                break;
            }
            ++written;
        }
        if (stop.empty() && check && !verify(*port, plan, link, err, progress)) {
            midi::mpu_reset(*port);
            err << "corvane-lib: " << count_of(count, "patch") << " sent to "
                << slot_range(first, count) << ", but the K1 does not hold them all\n";
            return status_failure;
        }
        midi::mpu_reset(*port);
    } catch (const midi::PortFailure& e) {
        trouble = port_trouble(e.reason);
    } catch (const platform::ProgramExit& e) {
        trouble = port_trouble(e);
    }
    if (!trouble.empty()) {
        if (!sending) {
            rep.error(trouble);
            err << "corvane-lib: nothing sent\n";
            return status_failure;
        }
        if (written == count) {
            rep.error(count_of(count, "patch") + " written to " + slot_range(first, count) +
                      ", but the verify stopped: " + trouble);
            return status_failure;
        }
        stop = trouble;
    }
    if (!stop.empty()) {
        rep.error(stop);
        err << "corvane-lib: written: " << slot_range(first, written)
            << "; not written: " << slot_range(first + written, count - written) << "\n";
        if (check) err << "corvane-lib: not verified, as the send stopped\n";
        return status_failure;
    }
    err << "corvane-lib: " << count_of(count, "patch") << " written to " << slot_range(first, count)
        << "\n";
    return status_ok;
}

} // namespace corvlib
