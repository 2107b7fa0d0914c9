#include "xml/modXMLParser.h"

#include <rt/Text.h>

#include "errortrap/Trap.h"

namespace modXMLParser {

constinit thread_local bool OldFormat = false;
constinit thread_local int32_t Indent = 0;

namespace {

// The character of a numeric reference ("#65", "#x41"), or false when the name is no valid one.
bool DecodeNumeric(std::string_view name, std::string& out) {
    if (name.size() < 2 || name[0] != '#') return false;
    uint32_t code = 0;
    size_t i = 1;
    const bool hex = name[1] == 'x';
    if (hex) ++i;
    if (i >= name.size()) return false;
    for (; i < name.size(); ++i) {
        const char c = name[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
        code = code * (hex ? 16 : 10) + digit;
        if (code > 0x10FFFF) return false;
    }
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
}

void AppendEntity(std::string_view name, std::string& out) {
    std::string lower = rt::LCase(name);
    if (lower == "lt")
        out += '<';
    else if (lower == "gt")
        out += '>';
    else if (lower == "amp")
        out += '&';
    else if (lower == "quot")
        out += '"';
    else if (lower == "apos")
        out += '\'';
    else if (!DecodeNumeric(lower, out))
        out += lower;
}

}  // namespace

std::string RemoveEntities(std::string Source) {
    std::string Result;
    size_t Rest = 0;
    QLT_TRAP(3600, "modXMLParser", "RemoveEntities", QLT_LOCALS(Result), qltDumpMembers(),
             QLT_PARAMS(Source));
    QLT(3605, if (Source.find('&') == std::string::npos) return Source);
    QLT(3610, Result.reserve(Source.size()));
    for (;;) {
        size_t amp = std::string::npos, semi = std::string::npos;
        QLT(3615, amp = Source.find('&', Rest));
        if (amp == std::string::npos) break;
        QLT(3620, semi = Source.find(';', amp + 1));
        if (semi == std::string::npos) break;
        QLT(3625, Result.append(Source, Rest, amp - Rest));
        QLT(3630, AppendEntity(std::string_view(Source).substr(amp + 1, semi - amp - 1), Result));
        QLT(3635, Rest = semi + 1);
    }
    QLT(3640, Result.append(Source, Rest, std::string::npos));
    return Result;
}

std::string InsertEntities(std::string Source) {
    std::string Result;
    QLT_TRAP(3700, "modXMLParser", "InsertEntities", QLT_LOCALS(Result), qltDumpMembers(),
             QLT_PARAMS(Source));
    QLT(3705, if (Source.find_first_of("&\"'<>") == std::string::npos) return Source);
    QLT(3710, Result.reserve(Source.size() + 16));
    QLT(
        3715, for (char c
                   : Source) {
            switch (c) {
                case '&':
                    Result += "&amp;";
                    break;
                case '"':
                    Result += "&quot;";
                    break;
                case '\'':
                    Result += "&apos;";
                    break;
                case '>':
                    Result += "&gt;";
                    break;
                case '<':
                    Result += "&lt;";
                    break;
                default:
                    Result += c;
            }
        });
    return Result;
}

std::string qltDumpMembers() {
    QLT_NOTRAP(3800, "modXMLParser", "qltDumpMembers");
    return QLT_MEMBERS(OldFormat, Indent);
}

}  // namespace modXMLParser
