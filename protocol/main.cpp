#include "protocol/CommandLoop.h"
#include "protocol/Output.h"
#include "protocol/Platform.h"
#include "protocol/Random.h"
#include "protocol/Version.h"

int main() {
    preparePlatform();
    // The generator is seeded once for the whole process: the position keys
    // of a game depend on every number drawn since start-up.
    seedRandom(RandomSeed);
    sendLine("MESSAGE Quorvanta " QUORVANTA_VERSION " is ready.\n");
    runCommandLoop();
    return 0;
}
