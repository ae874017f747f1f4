#include "AI/TransTable.h"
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
    // Only the WebAssembly engine's table can shrink (where the browser
    // refuses it 256 MiB); the manager or the page shows why it searches less deep.
    if (tableBytes() < TableSize * sizeof(TTSlot))
        sendLine("MESSAGE Hash table: %d MiB, not 256 MiB, as no more memory was given.\n",
                 static_cast<int>(tableBytes() >> 20));
    runCommandLoop();
    return 0;
}
