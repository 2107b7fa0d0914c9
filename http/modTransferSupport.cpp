#include "http/modTransferSupport.h"

#include "errortrap/Trap.h"

#undef QLT_LINE_BASE
#define QLT_LINE_BASE HTTP_SUPPORT_LINE_BASE

#define HTTP_STRINGIFY_(x) #x
#define HTTP_STRINGIFY(x) HTTP_STRINGIFY_(x)

namespace HTTP_SUPPORT_MODULE {

namespace {
constexpr const char* kModule = HTTP_STRINGIFY(HTTP_SUPPORT_MODULE);
}

std::string TagClass(const std::string& strTag) {
    std::string Result;
    size_t At = 0;
    QLT_TRAP(QLT_L(1000), kModule, "TagClass", QLT_NONE, QLT_NONE, QLT_PARAMS(strTag));
    QLT(QLT_L(1005), At = strTag.find(':'));
    QLT(QLT_L(1010), Result = At == std::string::npos ? std::string("Unknown") : strTag.substr(0, At));
    return Result;
}

std::string TagField(const std::string& strTag) {
    std::string Result;
    size_t At = 0;
    QLT_TRAP(QLT_L(1025), kModule, "TagField", QLT_NONE, QLT_NONE, QLT_PARAMS(strTag));
    QLT(QLT_L(1030), At = strTag.find(':'));
    QLT(QLT_L(1035), Result = At == std::string::npos ? strTag : strTag.substr(At + 1));
    return Result;
}

}  // namespace HTTP_SUPPORT_MODULE
