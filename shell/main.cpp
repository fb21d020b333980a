// Entry of the player. For now it starts, logs its build line and ends.
#include <cstdio>

#include "foundation/cp936.h"
#include "platform/debug_output.h"

int main() {
    char line[128];
    std::snprintf(line, sizeof line, "# Build   : %s %s (%s)\n", __DATE__, __TIME__, PLAYER_VERSION);
    DebugOutputWrite(line);
    return 0;
}
