// The test component's identity, its globals for error reports, and a fixture with a private registry in
// which the recording orbalt.Error answers as each test scripts it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "xml/XMLDocument.h"

namespace xmltest {

class TrapFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void Answers(const char* script);
    // The ErrorHandler calls seen so far, eight fields each.
    std::vector<std::vector<std::string>> Calls() const;

    std::filesystem::path dir;
    std::string record;
};

// A document loaded from `text`.
rt::ObjPtr<XMLDocument> Loaded(const std::string& text);

}  // namespace xmltest
