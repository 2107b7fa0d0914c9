// A libFuzzer flag that a target runs with unless its command line names the flag itself, added to the
// arguments in LLVMFuzzerInitialize (once per program). The replay program skips flags.
#pragma once
#include <string_view>
#include <vector>

inline void AddDefaultFlag(int* argc, char*** argv, char* flag) {
    static std::vector<char*> args;
    const std::string_view text(flag);
    const std::string_view name = text.substr(0, text.find('=') + 1);
    args.assign(*argv, *argv + *argc);
    bool given = false;
    for (const char* arg : args) given = given || std::string_view(arg).starts_with(name);
    if (!given) args.push_back(flag);
    *argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    *argv = args.data();
}
