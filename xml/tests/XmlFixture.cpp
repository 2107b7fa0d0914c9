#include "XmlFixture.h"

#include <rt/App.h>

#include <dlfcn.h>
#include <objbase.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "errortrap/Trap.h"
#include "xml/modXMLParser.h"

RT_DEFINE_APP(.Title = "Kesmo Tessity", .Major = 1, .Minor = 0, .Revision = 10)

std::string qltComponentGlobals() {
    using modXMLParser::Indent;
    using modXMLParser::OldFormat;
    return QLT_MEMBERS(OldFormat, Indent);
}

namespace xmltest {

void TrapFixture::SetUp() {
    dir = std::filesystem::temp_directory_path() /
          ("xml-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "registry");
    record = (dir / "record").string();
    setenv("KESMO_ERROR_RECORD", record.c_str(), 1);
    setenv("KESMO_ERROR_ANSWERS", "", 1);
    setenv("KESMO_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    const char* bin = std::getenv("KESMO_BIN_DIR");
    std::string path = std::string(bin ? bin : ".") + "/libqltrecorder.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << path;
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    ASSERT_TRUE(reg && SUCCEEDED(reg()));
}

void TrapFixture::TearDown() {
    std::filesystem::remove_all(dir);
}

void TrapFixture::Answers(const char* script) {
    setenv("KESMO_ERROR_ANSWERS", script, 1);
}

std::vector<std::vector<std::string>> TrapFixture::Calls() const {
    std::ifstream in(record, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> calls;
    size_t pos = 0;
    while (pos < data.size()) {
        std::vector<std::string> fields;
        for (int i = 0; i < 8; ++i) {
            size_t colon = data.find(':', pos);
            size_t length = std::stoul(data.substr(pos, colon - pos));
            fields.push_back(data.substr(colon + 1, length));
            pos = colon + 1 + length;
        }
        ++pos;
        calls.push_back(std::move(fields));
    }
    return calls;
}

rt::ObjPtr<XMLDocument> Loaded(const std::string& text) {
    auto doc = rt::New<XMLDocument>();
    doc->Load(text);
    return doc;
}

}  // namespace xmltest
