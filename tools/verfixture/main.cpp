// verfixture: writes a small PE or ELF file carrying a version block, or the C++ source that embeds the
// block in one of our binaries (used by cmake/VersionResource.cmake).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VerFixture.h"
#include "version/VersionBlock.h"

namespace {

// Printed after every error message that Fail reports.
const char kUsage[] =
    "usage: verfixture --pe32|--pe64|--elf|--elf32|--cpp OUT --version M.m.b.r\n"
    "                  [--product-version M.m.b.r] [--type app|dll] [--flags N] [--os N]\n"
    "                  [--string Name=Value]... [--no-block]\n";

// Every argument or block-building error exits with 2, while a failed write exits with 1.
int Fail(const std::string& message) {
    std::fprintf(stderr, "verfixture: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Base 0 takes decimal, 0x hex and leading-zero octal, so "0x3F" gives 63. Empty text, trailing
// characters ("12abc") and values above 32 bits fail, and so does "-1", which strtoull wraps to
// its maximum value.
bool ParseNumber(const char* text, DWORD& out) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 0);
    if (!*text || *end || v > 0xFFFFFFFFull) return false;
    out = static_cast<DWORD>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using platform::version::ParseVersion;
    std::string mode, out;
    bool haveVersion = false, haveProduct = false, noBlock = false;
    platform::version::VersionInfo info;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Every option except --no-block consumes the next argument before it is checked, so an
        // unknown option given last reports a missing value.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--no-block") {
            noBlock = true;
            continue;
        }
        if (!value) return Fail("missing value after " + arg);
        ++i;
        // A later output option replaces an earlier one, and only the last one is used.
        if (arg == "--pe32" || arg == "--pe64" || arg == "--elf" || arg == "--elf32" || arg == "--cpp") {
            mode = arg;
            out = value;
        } else if (arg == "--version") {
            if (!ParseVersion(value, info.fileVersion)) return Fail("bad version: " + std::string(value));
            haveVersion = true;
        } else if (arg == "--product-version") {
            if (!ParseVersion(value, info.productVersion)) return Fail("bad version: " + std::string(value));
            haveProduct = true;
        } else if (arg == "--type") {
            if (std::strcmp(value, "app") == 0)
                info.fileType = VFT_APP;
            else if (std::strcmp(value, "dll") == 0)
                info.fileType = VFT_DLL;
            else
                return Fail("bad type: " + std::string(value));
        } else if (arg == "--flags") {
            if (!ParseNumber(value, info.fileFlags)) return Fail("bad flags: " + std::string(value));
        } else if (arg == "--os") {
            if (!ParseNumber(value, info.fileOS)) return Fail("bad os: " + std::string(value));
        } else if (arg == "--string") {
            const char* eq = std::strchr(value, '=');
            // Splits at the first '='. The name must not be empty, but the value may be; "A=b=c"
            // gives name "A" and value "b=c". Repeated names are kept in order.
            if (!eq || eq == value) return Fail("bad string, expected Name=Value: " + std::string(value));
            info.strings.emplace_back(std::string(value, eq), std::string(eq + 1));
        } else {
            return Fail("unknown option " + arg);
        }
    }
    if (mode.empty()) return Fail("no output given");
    // --version may be left out only together with --no-block.
    if (!haveVersion && !noBlock) return Fail("no --version given");
    // The product version defaults to the file version.
    if (!haveProduct) info.productVersion = info.fileVersion;

    std::vector<uint8_t> block;
    if (!noBlock) {
        try {
            block = platform::version::BuildBlock(info);
        } catch (const std::exception& e) {
            // Errors from building the block are reported like bad arguments, with exit code 2.
            return Fail(e.what());
        }
    }
    std::vector<uint8_t> bytes;
    if (mode == "--cpp") {
        std::string source = verfixture::MakeEmbeddingSource(block);
        bytes.assign(source.begin(), source.end());
    } else {
        // The mode can only be one of the listed options, so anything that is not --pe32, --pe64
        // or --elf here must be --elf32. Note that --elf means 64-bit.
        auto format = mode == "--pe32"   ? verfixture::Format::Pe32
                      : mode == "--pe64" ? verfixture::Format::Pe64
                      : mode == "--elf"  ? verfixture::Format::Elf64
                                         : verfixture::Format::Elf32;
        // Uses the default resource type 16.
        bytes = verfixture::MakeFile(format, block);
    }
    if (!verfixture::WriteFile(out, bytes)) {
        std::fprintf(stderr, "verfixture: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
