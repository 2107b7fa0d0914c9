/*
 * Each property write checks its range, stores the value and ends in Changed, which drops the
 * cached GDI font and then tells every listener registered at that moment the property's name.
 * hFont builds the GDI font from LogFont only when none is cached, so it always matches the latest
 * writes. Clone copies the attributes but not the cached font or the listeners. GetClass ties each
 * property name and dispatch id to its getter and setter, which is how IDispatch callers reach the
 * same members as direct callers.
 */
#include "gdi/StdFont.h"

#include <rt/Error.h>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
// {BEF6E003-A874-101A-8BBA-00AA00300CAB}
const IID IID_IFontDisp = {0xBEF6E003, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
}

namespace platform::gdi {

StdFont::StdFont() = default;

StdFont::~StdFont() {
    if (mFont) DeleteObject(mFont);
}

void StdFont::SetName(std::string value) {
    mName = std::move(value);
    Changed("Name");
}

void StdFont::SetSize(double value) {
    // The negated test also refuses NaN, so the accepted range is greater than 0 up to 2160
    // points.
    if (!(value > 0) || value > 2160) rt::Raise(rt::errInvalidPropertyValue);
    // Rounded to four decimals, e.g. 8.25004 is kept as 8.25.
    mSize = std::nearbyint(value * 10000.0) / 10000.0;
    Changed("Size");
}

void StdFont::SetBold(bool value) {
    // Only the weight is stored, so Bold reads back through the weight test, and a later SetWeight
    // can change it.
    mWeight = value ? FW_BOLD : FW_NORMAL;
    Changed("Bold");
}

void StdFont::SetItalic(bool value) {
    mItalic = value;
    Changed("Italic");
}

void StdFont::SetUnderline(bool value) {
    mUnderline = value;
    Changed("Underline");
}

void StdFont::SetStrikethrough(bool value) {
    mStrikethrough = value;
    Changed("Strikethrough");
}

void StdFont::SetWeight(int16_t value) {
    if (value < 0 || value > 1000) rt::Raise(rt::errInvalidPropertyValue);
    mWeight = value;
    Changed("Weight");
}

void StdFont::SetCharset(int16_t value) {
    // Held to 0 through 255, so the BYTE cast in LogFont loses nothing.
    if (value < 0 || value > 255) rt::Raise(rt::errInvalidPropertyValue);
    mCharset = value;
    Changed("Charset");
}

rt::ObjPtr<StdFont> StdFont::Clone() const {
    // The copy gets a fresh listener counter and no GDI font; it makes its own on its first hFont
    // call.
    auto copy = rt::New<StdFont>();
    copy->mName = mName;
    copy->mSize = mSize;
    copy->mWeight = mWeight;
    copy->mCharset = mCharset;
    copy->mItalic = mItalic;
    copy->mUnderline = mUnderline;
    copy->mStrikethrough = mStrikethrough;
    return copy;
}

int StdFont::AddChangeListener(ChangeListener listener) {
    // Ids start at 1 and only grow, so a removed id is never handed out again and removing it
    // twice does nothing.
    mListeners.emplace_back(mNextListener, std::move(listener));
    return mNextListener++;
}

void StdFont::RemoveChangeListener(int id) {
    std::erase_if(mListeners, [id](const auto& entry) { return entry.first == id; });
}

void StdFont::Changed(const char* propertyName) {
    // Freed before the listeners run, so a listener that asks for hFont gets a font of the new
    // attributes.
    if (mFont) {
        DeleteObject(mFont);
        mFont = nullptr;
    }
    // A copy, so a listener may remove itself or add another while being told.
    auto listeners = mListeners;
    for (const auto& entry : listeners) entry.second(propertyName);
}

LOGFONTA StdFont::LogFont() const {
    LOGFONTA lf{};
    // Negative height asks for the character height: the default 8.25 points is 8.25 * 96 / 72 =
    // 11, so lfHeight is -11.
    lf.lfHeight = -static_cast<LONG>(std::lround(mSize * 96.0 / 72.0));
    lf.lfWeight = mWeight;
    lf.lfItalic = mItalic;
    lf.lfUnderline = mUnderline;
    lf.lfStrikeOut = mStrikethrough;
    lf.lfCharSet = static_cast<BYTE>(mCharset);
    lf.lfQuality = DEFAULT_QUALITY;
    // lf is zero-filled and at most LF_FACESIZE - 1 bytes are copied, so the face name stays
    // terminated; longer names are cut.
    std::strncpy(lf.lfFaceName, mName.c_str(), LF_FACESIZE - 1);
    return lf;
}

HFONT StdFont::hFont() {
    // If CreateFontIndirectA fails, null is returned and the next call tries again.
    if (!mFont) {
        LOGFONTA lf = LogFont();
        mFont = CreateFontIndirectA(&lf);
    }
    return mFont;
}

void* StdFont::FindInterface(REFIID riid) {
    if (riid == IID_IFontDisp) return static_cast<IDispatch*>(this);
    return nullptr;
}

const rt::ClassInfo& StdFont::GetClass() const {
    // Built once on the first call and shared by every instance.
    static const rt::ClassInfo info(
        "StdFont", {
                       rt::propget("Name", DISPID_FONT_NAME, &StdFont::Name),
                       rt::propput("Name", DISPID_FONT_NAME, &StdFont::SetName),
                       rt::propget("Size", DISPID_FONT_SIZE, &StdFont::Size),
                       rt::propput("Size", DISPID_FONT_SIZE, &StdFont::SetSize),
                       rt::propget("Bold", DISPID_FONT_BOLD, &StdFont::Bold),
                       rt::propput("Bold", DISPID_FONT_BOLD, &StdFont::SetBold),
                       rt::propget("Italic", DISPID_FONT_ITALIC, &StdFont::Italic),
                       rt::propput("Italic", DISPID_FONT_ITALIC, &StdFont::SetItalic),
                       rt::propget("Underline", DISPID_FONT_UNDER, &StdFont::Underline),
                       rt::propput("Underline", DISPID_FONT_UNDER, &StdFont::SetUnderline),
                       rt::propget("Strikethrough", DISPID_FONT_STRIKE, &StdFont::Strikethrough),
                       rt::propput("Strikethrough", DISPID_FONT_STRIKE, &StdFont::SetStrikethrough),
                       rt::propget("Weight", DISPID_FONT_WEIGHT, &StdFont::Weight),
                       rt::propput("Weight", DISPID_FONT_WEIGHT, &StdFont::SetWeight),
                       rt::propget("Charset", DISPID_FONT_CHARSET, &StdFont::Charset),
                       rt::propput("Charset", DISPID_FONT_CHARSET, &StdFont::SetCharset),
                   });
    return info;
}

}  // namespace platform::gdi
