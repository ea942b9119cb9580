// The yardstick of the start-up figure: the least a full-screen program does before its first
// key wait. It starts ncurses on its terminal, draws one 80x25 screen in two colours, says
// "W" on the sync descriptor the way corvane does, and ends at the first key.
//
// Usage: bare_screen --sync-fd N
#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int sync_fd = -1;
    if (argc == 3 && std::strcmp(argv[1], "--sync-fd") == 0) sync_fd = std::atoi(argv[2]);
    std::setlocale(LC_CTYPE, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLUE);
    init_pair(2, COLOR_YELLOW, COLOR_BLUE);
    for (int row = 0; row < 25; ++row) {
        attrset(COLOR_PAIR(row % 5 == 0 ? 2 : 1));
        move(row, 0);
        for (int col = 0; col < 80; ++col) addch(static_cast<chtype>('A' + (row + col) % 26));
    }
    refresh();
    if (sync_fd >= 0 && write(sync_fd, "W\n", 2) != 2) return 1;
    getch();
    endwin();
    return 0;
}
