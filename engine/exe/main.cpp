#include <cstdio>

int main() {
    std::puts("Kolm engine: nothing to run yet.");
    return 0;
}
