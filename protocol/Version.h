// The engine's version, written here and nowhere else: ABOUT and the ready line
// report it, and CMake reads it from this line to name the release archives.
#pragma once

#define QUORVANTA_VERSION "4.1"
