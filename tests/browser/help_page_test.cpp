// The F1 page: it names the same keys as the README's keys table and the manual page, in the same
// order, and the options in force.
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <sstream>

#include "browser/audition.hpp"
#include "browser/help_page.hpp"
#include "browser_world.hpp"

namespace {

using namespace browser_test;

std::vector<std::string> file_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

// The first column of the README's table of the browser's keys, without its code marks.
std::vector<std::string> readme_keys() {
    const auto lines = file_lines(CORVANE_SOURCE_DIR "/README.md");
    std::vector<std::string> keys;
    bool in_browser = false;
    for (const std::string& line : lines) {
        if (line == "In the browser:") in_browser = true;
        if (!in_browser) continue;
        if (!keys.empty() && line.rfind('|', 0) != 0) break;
        if (line.rfind("| Key ", 0) == 0 || line.rfind("|---", 0) == 0 || line.rfind('|', 0) != 0)
            continue;
        std::string key = trimmed(line.substr(1, line.find('|', 1) - 1));
        std::erase(key, '`');
        keys.push_back(key);
    }
    return keys;
}

// The tags of the manual page's list of the browser's keys, as they render: .B and .BR join
// their quoted or blank-separated words, \- is a hyphen.
std::vector<std::string> man_page_keys() {
    const auto lines = file_lines(CORVANE_SOURCE_DIR "/man/corvane.1");
    std::vector<std::string> keys;
    bool in_keys = false, tag_next = false;
    for (const std::string& line : lines) {
        if (line == ".SH KEYS")
            in_keys = true;
        else if (in_keys && line.rfind(".SH", 0) == 0)
            break;
        if (!in_keys) continue;
        if (line.rfind(".TP", 0) == 0 || line == ".TQ") {
            tag_next = true;
            continue;
        }
        if (!tag_next) continue;
        tag_next = false;
        std::string text = line;
        if (line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0) {
            text.clear();
            std::istringstream in(line.substr(line.find(' ') + 1));
            for (std::string word; in >> std::quoted(word);) text += word;
        }
        for (std::size_t at; (at = text.find("\\-")) != std::string::npos;)
            text.replace(at, 2, "-");
        keys.push_back(text);
    }
    return keys;
}

TEST(HelpPage, NamesTheKeysOfTheReadmeAndTheManualPage) {
    std::vector<std::string> page;
    for (const browser::HelpLine& line : browser::help_lines()) page.push_back(line.keys);
    EXPECT_EQ(readme_keys(), page);
    EXPECT_EQ(man_page_keys(), page);
}

// Each text whole on one row: the page is cut to the screen, never wrapped.
TEST(HelpPage, ShowsTheKeysAndTheOptionsInForce) {
    struct Case {
        bool given;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {false,
         {"scratch slot iD8 (--scratch SLOT)", "keep off (--keep)",
          "test note 60 (--note N), on F6 only"}},
        {true,
         {"scratch slot IA1 (--scratch SLOT)", "keep on (--keep)",
          "test note 127 (--note N), on F6 and after every audition and send"}},
    };
    for (const Case& c : cases) {
        TestWorld t = make_world(piano_and_bass());
        shell::World& w = *t;
        if (c.given) {
            w.audition.scratch_slot = 0;
            w.audition.keep = true;
            w.audition.note.key = 127;
            w.audition.note.with_every_send = true;
        }
        browser::draw_help_page(cx(w), w.audition);
        std::string screen;
        for (int r = 1; r <= platform::screen_rows; ++r) screen += row_of(w.screen, r) + "\n";
        for (const browser::HelpLine& line : browser::help_lines()) {
            EXPECT_NE(screen.find(line.keys), std::string::npos) << line.keys;
            EXPECT_NE(screen.find(line.does), std::string::npos) << line.does << "\n" << screen;
        }
        for (const std::string& option : c.options)
            EXPECT_NE(screen.find(option), std::string::npos) << option << "\n" << screen;
        EXPECT_FALSE(w.screen.cursor_visible);
    }
}

} // namespace
