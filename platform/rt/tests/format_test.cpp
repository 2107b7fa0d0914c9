/*
 * Checks Format against numeric patterns, named formats and date patterns, each case comparing the
 * text produced for one value and pattern. Numbers round half away from zero, strings that read as
 * numbers are formatted as numbers, and a date Variant takes the date codes.
 */
#include "rt/Format.h"

#include <gtest/gtest.h>

#include "rt/DateTime.h"

namespace {

// Digits fill placeholders from the right, so 5551234 in "(###) ###-####" leaves the first group
// empty. A ';' separates the sections for positive, negative and zero values, and % multiplies by
// 100 first.
TEST(Format, NumericPatterns) {
    struct Case {
        rt::Variant value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {1, "#0", "1"},
        {0, "#00", "00"},
        {10, "0000", "0010"},
        {-5, "#00", "-05"},
        {12345, "#0", "12345"},
        {0, "#", ""},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {0.5, "#,##0.00", "0.50"},
        {2.5, "0", "3"},  // Format rounds half away from zero, unlike CInt
        {-2.5, "0", "-3"},
        {2.675, "0.00", "2.68"},
        {-0.001, "0.00", "0.00"},
        {0.5, "#.##", ".5"},
        {5, "#.##", "5."},
        {1.5, "0.0#", "1.5"},
        {1.555, "0.0#", "1.56"},
        {0.256, "0.0%", "25.6%"},
        {1234.5, "0.00E+00", "1.23E+03"},
        {0.000123, "0.00E-00", "1.23E-04"},
        {5551234, "(###) ###-####", "() 555-1234"},
        {-3, "0;(0)", "(3)"},
        {0, "0;(0);\"zero\"", "zero"},
        {42, "\"No. \"0", "No. 42"},
        {7, "\\#0", "#7"},
        {"12", "000", "012"},
        {"abc", "000", "abc"},
        {true, "0", "-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(rt::Format(c.value, c.pattern), c.text) << c.pattern;
}

// Named formats match without regard to case (yes/no), Currency shows negatives in parentheses,
// and Null or an empty Variant gives empty text whatever the pattern.
TEST(Format, NamedFormats) {
    struct Case {
        rt::Variant value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {1234.5, "General Number", "1234.5"},
        {1234.5, "Fixed", "1234.50"},
        {1234.5, "Standard", "1,234.50"},
        {0.125, "Percent", "12.50%"},
        {1234.5, "Currency", "$1,234.50"},
        {-2, "Currency", "($2.00)"},
        {12345.678, "Scientific", "1.23E+04"},
        {0, "Yes/No", "No"},
        {3, "yes/no", "Yes"},
        {-1, "True/False", "True"},
        {0, "On/Off", "Off"},
        {rt::Variant(), "", ""},
        {rt::Variant::Null(), "0", ""},
        {1.5, "", "1.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(rt::Format(c.value, c.pattern), c.text) << c.pattern;
}

// After h or hh, mm means minutes. The codes q, w and y give quarter 4, weekday 2 and day of year
// 348, which is 334 days through November plus 14. Hour 0 shows as 12 under AM/PM.
TEST(Format, DatePatterns) {
    rt::Variant when = rt::Variant::Date(rt::DateSerial(2026, 12, 14) + rt::TimeSerial(16, 5, 9));
    rt::Variant morning = rt::Variant::Date(rt::DateSerial(2026, 3, 1) + rt::TimeSerial(0, 7, 0));
    struct Case {
        // A reference is enough because when and morning outlive the cases array.
        const rt::Variant& value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {when, "Long Date", "Monday, December 14, 2026"},
        {when, "Short Date", "12/14/2026"},
        {when, "Medium Date", "14-Dec-26"},
        {when, "Long Time", "4:05:09 PM"},
        {when, "Medium Time", "04:05 PM"},
        {when, "Short Time", "16:05"},
        {when, "General Date", "12/14/2026 4:05:09 PM"},
        {when, "", "12/14/2026 4:05:09 PM"},
        {when, "yyyy-mm-dd hh:nn:ss", "2026-12-14 16:05:09"},
        {when, "dd/mm/yy", "14/12/26"},
        {when, "ddd d mmm yyyy", "Mon 14 Dec 2026"},
        {when, "hh:mm", "16:05"},
        {when, "mm:ss", "05:09"},
        {when, "h:mm am/pm", "4:05 pm"},
        {when, "h A/P", "4 P"},
        {when, "q w y", "4 2 348"},
        {when, "ddddd", "12/14/2026"},
        {when, "dddddd", "Monday, December 14, 2026"},
        {when, "\"at\" h\\h", "at 16h"},
        {morning, "h:nn AM/PM", "12:07 AM"},
        {morning, "mmmm", "March"},
    };
    for (const Case& c : cases) EXPECT_EQ(rt::Format(c.value, c.pattern), c.text) << c.pattern;
}

}  // namespace
