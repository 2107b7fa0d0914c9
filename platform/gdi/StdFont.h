// The platform's standard font object (type name "StdFont"): name, size in points, bold, italic,
// underline, strike-through, weight and character set, read and written by name through IDispatch or
// directly; Clone makes an independent copy; listeners hear of every property write (the original's
// FontChanged notice); hFont gives a GDI font made by CreateFontIndirectA for selecting into a DC.
#pragma once
#include <ocidl.h>
#include <rt/Object.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::gdi {

class StdFont : public rt::Object {
  public:
    // "MS Sans Serif", 8.25 points, weight 400, character set 0.
    StdFont();

    std::string Name() const { return mName; }
    void SetName(std::string value);
    // Points, kept to four decimals as the original's currency-typed size.
    double Size() const { return mSize; }
    void SetSize(double value);
    // Bold reads true from weight 600 up; writing it sets the weight to 700 or 400.
    bool Bold() const { return mWeight >= FW_SEMIBOLD; }
    void SetBold(bool value);
    bool Italic() const { return mItalic; }
    void SetItalic(bool value);
    bool Underline() const { return mUnderline; }
    void SetUnderline(bool value);
    bool Strikethrough() const { return mStrikethrough; }
    void SetStrikethrough(bool value);
    int16_t Weight() const { return mWeight; }
    void SetWeight(int16_t value);
    int16_t Charset() const { return mCharset; }
    void SetCharset(int16_t value);

    // A new font with every attribute of this one and no listeners.
    rt::ObjPtr<StdFont> Clone() const;

    // The change notice: `listener` is called with the property's name after each write. Returns an id
    // for RemoveChangeListener.
    using ChangeListener = std::function<void(const std::string& propertyName)>;
    int AddChangeListener(ChangeListener listener);
    void RemoveChangeListener(int id);

    // A GDI font of these attributes (height = -points at 96 pixels per inch), owned by this object and
    // valid until the next property write or the object's end.
    HFONT hFont();
    LOGFONTA LogFont() const;

    const rt::ClassInfo& GetClass() const override;

  protected:
    ~StdFont() override;
    void* FindInterface(REFIID riid) override;

  private:
    void Changed(const char* propertyName);

    std::string mName = "MS Sans Serif";
    double mSize = 8.25;
    int16_t mWeight = FW_NORMAL;
    int16_t mCharset = ANSI_CHARSET;
    bool mItalic = false;
    bool mUnderline = false;
    bool mStrikethrough = false;
    HFONT mFont = nullptr;
    int mNextListener = 1;
    std::vector<std::pair<int, ChangeListener>> mListeners;
};

}  // namespace platform::gdi
