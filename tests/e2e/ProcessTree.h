// What /proc tells of an engine process and its descendants: under Wine the
// Windows engine may run in a child of the process that was started.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Returns the parent of the process, or -1.
inline pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks; the fields after it do not.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    char state = 0;
    int parent = -1;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) return -1;
    return parent;
}

// Returns the process and all its descendants.
inline std::vector<pid_t> processTree(pid_t root) {
    std::vector<pid_t> tree{root};
    bool grew = true;
    while (grew) {
        grew = false;
        DIR* proc = opendir("/proc");
        if (proc == nullptr) break;
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0 || std::find(tree.begin(), tree.end(), pid) != tree.end()) continue;
            if (std::find(tree.begin(), tree.end(), parentOf(pid)) != tree.end()) {
                tree.push_back(pid);
                grew = true;
            }
        }
        closedir(proc);
    }
    return tree;
}

// Returns the number in a line "Key: N" of /proc/PID/status (VmRSS in KiB,
// Threads), or -1.
inline long statusValue(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}
