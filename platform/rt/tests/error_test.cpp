/*
 * Checks that standard error numbers map to their fixed English texts, with an empty text for an
 * unknown number, and that Raise fills in number, description and source. Raise uses the standard
 * text for a known number and keeps a description that is passed in. For a number with no text, it
 * falls back to a generic application-defined message.
 */
#include "rt/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(Error, StandardTextsAndRaise) {
    struct Case {
        int32_t number;
        const char* text;
    } cases[] = {{5, "Invalid procedure call or argument"},
                 {6, "Overflow"},
                 {9, "Subscript out of range"},
                 {11, "Division by zero"},
                 {13, "Type mismatch"},
                 {91, "Object variable or With block variable not set"},
                 {94, "Invalid use of Null"},
                 {380, "Invalid property value"},
                 {429, "ActiveX component can't create object"},
                 {438, "Object doesn't support this property or method"},
                 {450, "Wrong number of arguments or invalid property assignment"},
                 {457, "This key is already associated with an element of this collection"},
                 {12345, ""}};
    for (const Case& c : cases) EXPECT_EQ(rt::ErrorText(c.number), c.text) << c.number;
    try {
        rt::Raise(13, "Tessity");
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 13);
        EXPECT_EQ(e.Description(), "Type mismatch");
        EXPECT_EQ(e.Source(), "Tessity");
    }
    try {
        // The empty second argument leaves the source unset, while the third supplies the
        // description.
        rt::Raise(rt::vbObjectError + 1, {}, "Own text");
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Description(), "Own text");
    }
    try {
        rt::Raise(12345);
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Description(), "Application-defined or object-defined error");
    }
}

}  // namespace
