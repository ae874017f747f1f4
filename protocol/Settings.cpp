#include "protocol/Settings.h"

EngineSettings Settings = {30000000, 30000000, 1, 0, 0};

void applyInfo(const char*, int32_t) {}
