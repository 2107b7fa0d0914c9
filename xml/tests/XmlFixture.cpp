#include "XmlFixture.h"

#include "Recorder.h"

#include <rt/App.h>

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
    dir = qlttest::UseRecorder("xml");
    record = (dir / "record").string();
}

void TrapFixture::TearDown() {
    std::filesystem::remove_all(dir);
}

void TrapFixture::Answers(const char* script) {
    setenv("KESMO_ERROR_ANSWERS", script, 1);
}

std::vector<std::vector<std::string>> TrapFixture::Calls() const {
    return qlttest::ReadRecord(record);
}

rt::ObjPtr<XMLDocument> Loaded(const std::string& text) {
    auto doc = rt::New<XMLDocument>();
    doc->Load(text);
    return doc;
}

}  // namespace xmltest
