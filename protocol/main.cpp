#include "protocol/CommandLoop.h"
#include "protocol/Output.h"
#include "protocol/Platform.h"
#include "protocol/Random.h"

int main() {
    preparePlatform();
    // The generator is seeded once for the whole process: the position keys
    // of a game depend on every number drawn since start-up.
    seedRandom(RandomSeed);
    sendLine("MESSAGE Quorvanta 4.1 is ready.\n");
    runCommandLoop();
    return 0;
}
