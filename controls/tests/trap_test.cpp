// The error tail of the drawing helpers and the painter: what reaches the error reporting library.
#include <gdi/StdPicture.h>
#include <gtest/gtest.h>

#include <objbase.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Recorder.h"
#include "TestSupport.h"
#include "controls/modGDIDrawing.h"
#include "controls/pcmPainting.h"

namespace {

// Registers the recording stand-in for orbalt.Error into a registry folder of this test's own, and reads
// back the ErrorHandler calls it saw (eight length-prefixed fields each).
class TrapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_THROW(dir = qlttest::UseRecorder("controls-trap"));
        record = (dir / "record").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::vector<std::vector<std::string>> Calls() const { return qlttest::ReadRecord(record); }

    static int32_t ErrorOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const rt::Error& e) {
            return e.Number();
        }
        return 0;
    }

    std::filesystem::path dir;
    std::string record;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// Left is INT_MAX, so adding the width of 5 to it goes past the int range. The recorded call
// carries the module and routine names in fields 2 and 3 and the dumped context in field 6.
TEST_F(TrapTest, FrameOverflowIsReportedWithTheRoutinesContext) {
    controlstest::Canvas c(4, 4);
    EXPECT_EQ(ErrorOf([&] {
                  modGDIDrawing::DrawFrameEx(c.dc(), INT_MAX, 0, 5, 5, modGDIDrawing::gdiTopLines, -1, 1, 2,
                                             3, 4, 5, true);
              }),
              65535);
    // Exactly one call is recorded: the error is reported once on its way to the test as an
    // rt::Error.
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& call = calls[0];
    EXPECT_EQ(call[0], "6");
    EXPECT_EQ(call[1], "Marlop");
    EXPECT_EQ(call[2], "modGDIDrawing");
    EXPECT_EQ(call[3], "DrawFrameEx");
    EXPECT_EQ(call[5], "31030");
    EXPECT_EQ(call[7], "1.0.15");
    // The context holds local, module and parameter sections. Each opens with its tag and CR LF.
    // UDT values are replaced by placeholder text, while plain values are indented four spaces and
    // end in CR LF.
    const std::string& context = call[6];
    EXPECT_TRUE(Has(context,
                    "<LocalVariables>\r\n<NewStyle>{Cannot dump external UDTs}</NewStyle>"
                    "    <Inset>False</Inset>\r\n</LocalVariables>"))
        << context;
    EXPECT_TRUE(Has(context, "<ModuleVariables>\r\n{None}</ModuleVariables>"));
    // The hDC is written as the decimal of c.dc(), so the expected text follows whatever handle
    // the canvas got.
    EXPECT_TRUE(Has(context, "<Parameters>\r\n    <hDC>" + std::to_string(c.dc()) +
                                 "</hDC>\r\n    <Left>2147483647</Left>\r\n    <Top>0</Top>\r\n"
                                 "    <Width>5</Width>\r\n    <Height>5</Height>\r\n"
                                 "<Style>{Can't dump UDT parameters}</Style>"
                                 "<BackColor>{Can't dump UDT parameters}</BackColor>"))
        << context;
    // ends_with pins Parameters as the last section and LightHeavy as its last entry.
    EXPECT_TRUE(
        context.ends_with("<BorderColor>{Can't dump UDT parameters}</BorderColor>"
                          "    <LightHeavy>True</LightHeavy>\r\n</Parameters>"));
}

// A string is passed where a DC is expected. Only the code, module, routine, the field 5 value and
// parts of the context are checked here.
TEST_F(TrapTest, PainterReportsWithItsMemberDumpAndFixedEntries) {
    auto painter = rt::New<pcmPainting>();
    controlstest::Canvas c(4, 4);
    EXPECT_EQ(ErrorOf([&] { painter->PaintPicture(c.dc(), rt::Variant("not a DC"), 1, 2); }), 65535);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& call = calls[0];
    EXPECT_EQ(call[0], "13");
    EXPECT_EQ(call[2], "pcmPainting");
    EXPECT_EQ(call[3], "PaintPicture");
    EXPECT_EQ(call[5], "30005");
    const std::string& context = call[6];
    EXPECT_TRUE(Has(context,
                    "<LocalVariables>\r\n<BitmapInfo>{Cannot dump external UDTs}</BitmapInfo>"
                    "</LocalVariables>"));
    // Module arrays are dumped element by element with an Index attribute, nested inside the
    // array's own tag. Only the first variable's opening and the last iPattern element are pinned.
    EXPECT_TRUE(Has(context, "<ModuleVariables>\r\n    <iHalftonePalette>"));
    EXPECT_TRUE(Has(context,
                    "      <iPattern Index=\"3\">-1431677611</iPattern>\r\n    </iPattern>\r\n"
                    "</ModuleVariables>"));
    // A Variant parameter is dumped as its string value.
    EXPECT_TRUE(Has(context, "    <Picture>not a DC</Picture>\r\n"));
    EXPECT_TRUE(Has(context,
                    "    <Height>-1</Height>\r\n<MaskColor>{Can't dump UDT parameters}</MaskColor>"
                    "    <Enabled>True</Enabled>\r\n    <Ghosted>False</Ghosted>\r\n"
                    "<DitherColor>{Can't dump UDT parameters}</DitherColor>    <Mono>False</Mono>\r\n"
                    "<MonoColor>{Can't dump UDT parameters}</MonoColor></Parameters>"))
        << context;
}

// Tiles start at INT_MAX - 5 and are 10 wide, so the second tile's left edge would be INT_MAX - 5
// + 10, which is past INT_MAX.
TEST_F(TrapTest, TilingPastTheLastCoordinateOverflows) {
    auto painter = rt::New<pcmPainting>();
    // The 10 by 10 bitmap gives the ImageWidth and ImageHeight of 10 checked in the context below.
    auto picture = platform::gdi::StdPicture::FromBitmap(CreateBitmap(10, 10, 1, 32, nullptr));
    controlstest::Canvas c(4, 4);
    EXPECT_EQ(ErrorOf([&] { painter->TileImage(c.dc(), picture.Get(), INT_MAX - 5, 0, 10, 10); }), 65535);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "6");
    EXPECT_EQ(calls[0][3], "TileImage");
    EXPECT_EQ(calls[0][5], "30130");
    EXPECT_TRUE(Has(calls[0][6], "    <ImageWidth>10</ImageWidth>\r\n    <ImageHeight>10</ImageHeight>\r\n"));
}

// With the answer set to RetryNext, CloneFont returns instead of throwing, so its false result is
// checked directly. The overwrite flag 1 replaces any earlier value of the variable.
TEST_F(TrapTest, RetryNextGoesOnAndCloneFontNeedsAFont) {
    setenv("KESMO_ERROR_ANSWERS", "RetryNext", 1);
    EXPECT_FALSE(modGDIDrawing::CloneFont(nullptr));
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "91");
    EXPECT_EQ(calls[0][3], "CloneFont");
    EXPECT_TRUE(calls[0][6].ends_with(
        "<Parameters>\r\n<SourceFont>{Can't dump UDT parameters}</SourceFont></Parameters>"));
    EXPECT_TRUE(Has(calls[0][6], "<LocalVariables>\r\n{None}</LocalVariables>"));
}

namespace {

// A bitmap picture whose Handle cannot be read by name: the transparent painter's read of it fails each
// time, while the state painters, which only read Type, get as far as their temporary image.
class PictureWithoutHandle : public platform::gdi::StdPicture {
  public:
    // The picture is a bitmap-typed StdPicture over a fresh 4 by 4, 32-bit bitmap.
    PictureWithoutHandle() : StdPicture(PICTYPE_BITMAP, CreateBitmap(4, 4, 1, 32, nullptr), 4, 4, true) {}
    // Only Type is listed under DISPID_PICT_TYPE, so looking up any other property by name, Handle
    // included, finds nothing.
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info("StdPicture",
                                        {rt::propget("Type", DISPID_PICT_TYPE, &PictureWithoutHandle::Type)});
        return info;
    }
};

// Returns the text between the first opening tag and the next closing tag, or "" when the opening
// tag is absent. For example, "<a>0</a>" with name "a" gives "0".
std::string LocalOf(const std::string& context, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const size_t from = context.find(open);
    if (from == std::string::npos) return "";
    const size_t to = context.find(close, from);
    return context.substr(from + open.size(), to - from - open.size());
}

}  // namespace

// Each flag combination sends PaintPicture into a different state painter, named by procedure.
TEST_F(TrapTest, AStateBitmapFailureNamesItsStepWithTheObjectsMadeBeforeIt) {
    struct Case {
        const char* procedure;
        bool enabled, ghosted, mono;
    };
    for (const Case& k :
         {Case{"zPaintMonoPicture", true, false, true}, Case{"zPaintDitheredPicture", true, true, false},
          Case{"zPaintDisabledPicture", false, false, false}}) {
        SCOPED_TRACE(k.procedure);
        // The record is removed so that each iteration counts only its own calls.
        std::filesystem::remove(record);
        auto painter = rt::New<pcmPainting>();
        auto picture = rt::New<PictureWithoutHandle>();
        controlstest::Canvas c(8, 8);
        EXPECT_EQ(ErrorOf([&] {
                      painter->PaintPicture(c.dc(), rt::Variant(picture.Get()), 0, 0, 4, 4, 0xFF00FF,
                                            k.enabled, k.ghosted, 0x8000000F, k.mono, 0x80000010);
                  }),
                  65535);
        auto calls = Calls();
        // The three calls come in order: the transparent painter's failure, the state painter's
        // own report, then PaintPicture's, as the error is reported at each level it passes
        // through.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0][3], "zPaintTransparentPicture");
        EXPECT_EQ(calls[0][0], "438");
        // The painter's own report names the step that failed (painting the picture onto the temporary
        // image), with the memory DC, image and white brush of the steps before it.
        EXPECT_EQ(calls[1][3], k.procedure);
        EXPECT_EQ(calls[1][5], "30895");
        // A nonzero dump shows the handle was made before the failing step.
        for (const char* name : {"hDCScreen", "lHDCTemp", "lbmTemp", "lhbrWhite"})
            EXPECT_NE(LocalOf(calls[1][6], name), "0") << name;
        EXPECT_EQ(calls[2][3], "PaintPicture");
    }
}
