#include <cstdio>

int main() {
    std::puts("corvane: not built yet");
    return 0;
}
