#include "controls/pucFontLabel.h"

#include <forms/Form.h>
#include <forms/Label.h>
#include <rt/Convert.h>
#include <rt/Int.h>
#include <rt/Text.h>

#include <array>

#include "controls/ControlError.h"
#include "controls/FontLabelLayout.h"
#include "controls/modGDIDrawing.h"
#include "errortrap/Property.h"
#include "errortrap/Trap.h"

using controls::HandleValue;
using controls::SystemColor;

namespace {

#define UDT_PARAM "{Can't dump UDT parameters}"
#define EXTERNAL_UDT "{Cannot dump external UDTs}"

// The platform's 16-colour palette as OLE colours (&HBBGGRR).
constexpr std::array<int32_t, 16> kQBColors = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                               0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                               0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// A colour component of a "r,g,b" value; outside 0 to 255 the command leaves the colour as it was.
int32_t Component(const std::string& field) {
    const int16_t value = rt::ToInt16(rt::Val(field));
    if (value < 0 || value > 255) rt::Raise(rt::errInvalidPropertyValue);
    return value;
}

// The value of a "color" command as an OLE colour: "q" and a palette index, "r,g,b", or a number.
int32_t ColourOf(const std::string& Value, rt::Array& SubData) {
    if (!Value.empty() && (Value[0] == 'q' || Value[0] == 'Q')) {
        const int16_t index = rt::ToInt16(rt::Val(std::string_view(Value).substr(1)));
        if (index < 0 || index > 15) rt::Raise(rt::errSubscriptOutOfRange);
        return kQBColors[static_cast<size_t>(index)];
    }
    if (Value.find(',') != std::string::npos) {
        std::vector<rt::Variant> fields;
        size_t start = 0;
        for (size_t comma = Value.find(',');; comma = Value.find(',', start)) {
            fields.emplace_back(
                Value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        SubData = rt::Array::FromValues(rt::vbString, std::move(fields));
        if (SubData.Count() < 3) rt::Raise(rt::errSubscriptOutOfRange);
        return Component(SubData(0).AsString()) | Component(SubData(1).AsString()) << 8 |
               Component(SubData(2).AsString()) << 16;
    }
    return rt::ToInt32(rt::Val(Value));
}

}  // namespace

// ---- the public interface ----

bool pucFontLabel::Redraw() {
    QLT_TRAP(34000, "pucFontLabel", "Redraw", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34005, return pRedraw);
    return false;
}

void pucFontLabel::SetRedraw(bool Redraw) {
    QLT_TRAP(34010, "pucFontLabel", "Redraw", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Redraw));
    const qlt::Property p(*this, "Redraw", pRedraw, Redraw);
    qltTrap_.Run(QLT_STEPS(34015, 34020), p.Store(), [&] {
        if (pRedraw) Refresh();
    });
}

bool pucFontLabel::Enabled() {
    QLT_TRAP(34025, "pucFontLabel", "Enabled", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34030, return pEnabled);
    return false;
}

void pucFontLabel::SetEnabled(bool Enabled) {
    QLT_TRAP(34035, "pucFontLabel", "Enabled", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Enabled));
    const qlt::Property p(*this, "Enabled");
    // Only the colours change: a label on a hidden page is drawn again when it shows, as it would have been
    // drawn now, also when Redraw has been turned off in between.
    qltTrap_.Run(
        QLT_STEPS(34040, 34045, 34050, 34055),
        [&] {
            if (Enabled != pEnabled) KeepPaintedLook();
            pEnabled = Enabled;
        },
        p.Announce(),
        [&] {
            if (Ambient().UserMode) UserControl::SetEnabled(pEnabled);
        },
        [&] {
            PaintWhenShown([this, Redraw = pRedraw] {
                if (!Redraw) return;
                const bool Later = pRedraw;
                pRedraw = true;
                PaintLook();
                pRedraw = Later;
            });
        });
}

// Everything a paint of the caption depends on besides Enabled, and Enabled; "" where none is kept (no
// caption, not sited).
std::string pucFontLabel::LookKey() {
    std::string key = LayoutKey();
    if (!key.empty()) key += pEnabled ? '1' : '0';
    return key;
}

// Everything the layout of the caption depends on: all a paint depends on but Enabled, which changes only
// the colours the words are drawn in.
std::string pucFontLabel::LayoutKey() {
    if (pCaption.empty() || !pFont) return {};
    std::string key;
    try {
        // Compared only for equality, so each field goes in as its bytes: writing them out as text (the
        // font size as a decimal) cost more than the comparison it serves.
        const auto Add = [&](const auto&... fields) {
            (key.append(reinterpret_cast<const char*>(&fields), sizeof fields), ...);
        };
        Add(pFont->Size(), pFont->Weight(), pFont->Italic(), pFont->Underline(), pFont->Strikethrough(),
            pFont->Charset(), pForeColor, pBackColor, pAutoSize, pWordWrap, pBackStyle, pBorderStyle,
            ScaleWidth(), ScaleHeight(), Extender().Width(), Extender().Height(), pFont->Name().size(),
            pDelimiter.size());
    } catch (...) {
        return {};
    }
    key += pFont->Name();
    key += pDelimiter;
    key += pCaption;
    return key;
}

// Before Enabled changes: the image, if it still shows the label as it stands, is kept as that look. Kept
// only here, so a paint costs no copy of its image.
void pucFontLabel::KeepPaintedLook() {
    if (LookPainted() && !mLaidOut) KeepLook(mPaintedKey);
}

// Whether the image shows the label as it stands.
bool pucFontLabel::LookPainted() {
    return !mPaintedKey.empty() && LookKey() == mPaintedKey;
}

// A change of Enabled and back again (a check run disables the wizard's labels and enables them after)
// shows the look painted before instead of drawing every word again.
void pucFontLabel::PaintLook() {
    const std::string key = pRedraw ? LookKey() : std::string();
    if (key.empty() || !ShowLook(key)) return Refresh();
    mPaintedKey = key;
    // What the paint leaves behind besides the pixels.
    UserControl::SetBackColor(pBackColor);
    UserControl::SetFont(pFont);
    if (pBackStyle == 0) {
        SetMaskColor(pBackColor);
        SetMaskPictureFromImage();
    }
}

int32_t pucFontLabel::MousePointer() {
    QLT_TRAP(34060, "pucFontLabel", "MousePointer", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34065, return UserControl::MousePointer());
    return 0;
}

void pucFontLabel::SetMousePointer(int32_t MousePointer) {
    QLT_TRAP(34070, "pucFontLabel", "MousePointer", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((MousePointer, UDT_PARAM)));
    const qlt::Property p(*this, "MousePointer");
    qltTrap_.Run(
        QLT_STEPS(34075, 34080), [&] { SetMousePointerNumber(MousePointer); }, p.Announce());
}

pucFontLabel::PictureRef pucFontLabel::MouseIcon() {
    QLT_TRAP(34085, "pucFontLabel", "MouseIcon", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34090, return UserControl::MouseIcon());
    return {};
}

void pucFontLabel::SetMouseIcon(const PictureRef& MouseIcon) {
    QLT_TRAP(34095, "pucFontLabel", "MouseIcon", QLT_NONE, qltDumpMembers(), QLT_PARAMS(MouseIcon));
    const qlt::Property p(*this, "MouseIcon");
    qltTrap_.Run(
        QLT_STEPS(34100, 34105), [&] { UserControl::SetMouseIcon(MouseIcon); }, p.Announce());
}

int32_t pucFontLabel::hWnd() {
    QLT_TRAP(34110, "pucFontLabel", "hWnd", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34115, return hWndNumber());
    return 0;
}

int32_t pucFontLabel::hDC() {
    QLT_TRAP(34120, "pucFontLabel", "hDC", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34125, return hDCNumber());
    return 0;
}

pucFontLabel::OleColor pucFontLabel::BackColor() {
    QLT_TRAP(34130, "pucFontLabel", "BackColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34135, return pBackColor);
    return 0;
}

void pucFontLabel::SetBackColor(OleColor BackColor) {
    QLT_TRAP(34140, "pucFontLabel", "BackColor", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((BackColor, UDT_PARAM)));
    const qlt::Property p(*this, "BackColor", pBackColor, BackColor);
    qltTrap_.Run(QLT_STEPS(34145, 34150, 34155), p.Store(), p.Refresh(), p.Announce());
}

pucFontLabel::OleColor pucFontLabel::ForeColor() {
    QLT_TRAP(34160, "pucFontLabel", "ForeColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34165, return pForeColor);
    return 0;
}

void pucFontLabel::SetForeColor(OleColor ForeColor) {
    QLT_TRAP(34170, "pucFontLabel", "ForeColor", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((ForeColor, UDT_PARAM)));
    const qlt::Property p(*this, "ForeColor", pForeColor, ForeColor);
    qltTrap_.Run(QLT_STEPS(34175, 34180, 34185), p.Store(), p.Refresh(), p.Announce());
}

std::string pucFontLabel::Caption() {
    QLT_TRAP(34190, "pucFontLabel", "Caption", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34195, return pCaption);
    return {};
}

// The caption's "&" marks its access key, drawn underlined ("&&" is an ampersand); like a label, the key
// passes the focus on to the next control.
void pucFontLabel::StoreCaption(const std::string& Caption) {
    pCaption = Caption;
    std::string Key;
    for (size_t At = 0; At + 1 < Caption.size() && Key.empty(); ++At) {
        if (Caption[At] != '&') continue;
        if (Caption[At + 1] != '&') Key = Caption.substr(At + 1, 1);
        ++At;
    }
    SetAccessKeys(Key);
}

void pucFontLabel::SetCaption(const std::string& Caption) {
    QLT_TRAP(34200, "pucFontLabel", "Caption", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Caption));
    const qlt::Property p(*this, "Caption");
    qltTrap_.Run(
        QLT_STEPS(34205, 34210, 34215, 34220), [&] { StoreCaption(Caption); }, p.Refresh(), p.Announce(),
        [&] { RaiseEvent(&Events::Changed); });
}

// The words of a layout made while the label was hidden, with the fonts they are drawn in, for the paint
// when it shows; `Key` is the look the layout was made for.
struct pucFontLabel::LaidOut {
    std::string Key;
    std::vector<controls::FontLabelWord> Placed;
    std::vector<FontRef> Faces;
    bool Trapped = false;
    bool AsLaidOut = false;  // painted whatever changed since
};

// When the label shows, its words are painted as they were laid out while it was hidden: as they would have
// been at the layout, also when Redraw has been turned off or the caption changed without a paint since.
void pucFontLabel::PaintLaidOut() {
    if (!mLaidOut) return;
    mLaidOut->AsLaidOut = true;
    const bool Later = pRedraw;
    pRedraw = true;
    Refresh();
    pRedraw = Later;
}

// Read by the same reader as the paint: the words it places, a blank between two on a line, a line end at
// each line command, and a word's "&" marks as its drawing takes them ("&&" an ampersand).
std::string pucFontLabel::PlainText() const {
    controls::FontLabelRun Run;
    Run.Data = controls::FontLabelText(pCaption);
    std::string Text;
    bool LineStart = true;
    const auto EndWord = [&] {
        std::string Word = forms::WithoutAccessMarks(Run.Word);
        std::erase(Word, '\r');
        Run.Word.clear();
        if (Word.empty()) return;
        if (!LineStart) Text += ' ';
        Text += Word;
        LineStart = false;
    };
    controls::ReadMarkup(Run, pDelimiter, EndWord, [&] {
        if (Run.Command.find('=') != std::string::npos) return;  // a font, colour or position
        EndWord();
        const std::string Name = rt::LCase(Run.Command);
        if (Name == "cr" || Name == "br") {
            Text += '\n';
            LineStart = true;
        } else {
            Run.Word = pDelimiter;
        }
    });
    EndWord();
    return Text;
}

// Lays the caption out word by word, then paints the words at the size the layout settled on, so an
// auto-sized label draws its words once. A label that is not on screen (a wizard page not shown yet) is
// painted when it shows, from the layout made now; its size follows the layout at once. Its own handler: 398
// (not sited) ends the paint, any other failure skips the step that failed; once an auto-sized label has read
// its container's scale mode, failures go to the error tail. However the paint ends, Redraw is on again
// afterwards.
void pucFontLabel::Refresh() {
    SetAccessible(forms::AccessibleRole::Label, PlainText());
    controls::FontLabelRun Run;
    // The paint's variables by the names its error reports give them.
    int32_t &SpaceWidth = Run.SpaceWidth, &Height = Run.Height, &CharacterIndex = Run.CharacterIndex,
            &Left = Run.Left, &Top = Run.Top, &NumValue = Run.NumValue;
    bool& InCommand = Run.InCommand;
    int16_t& ValueStart = Run.ValueStart;
    std::string &Command = Run.Command, &Word = Run.Word, &Data = Run.Data, &Character = Run.Character,
                &Value = Run.Value;
    rt::Array& SubData = Run.SubData;
    QLT_TRAP(34225, "pucFontLabel", "Refresh",
             QLT_LOCALS(SpaceWidth, Height, CharacterIndex, Left, Top, NumValue, InCommand, ValueStart,
                        Command, Word, Data, Character, Value, SubData, (ScaleMode, EXTERNAL_UDT)),
             qltDumpMembers(), QLT_NONE);
    if (!pRedraw) return;
    std::shared_ptr<LaidOut> Pending = std::move(mLaidOut);
    if (Pending && !Pending->AsLaidOut && Pending->Key != LookKey()) Pending = nullptr;
    // The layout of the last paint, when nothing it depends on has changed since (a change of Enabled).
    std::shared_ptr<LaidOut> Again = std::move(mLastLayout);
    if (Pending || (Again && Again->Key != LayoutKey())) Again = nullptr;
    mPaintedKey.clear();
    pRedraw = false;
    struct RedrawOn {
        bool& flag;
        ~RedrawOn() { flag = true; }
    } restore{pRedraw};

    if (pCaption.empty()) {
        FillBack(Run, qltTrap_);
        if (!Run.Stopped) UserControl::Refresh();
        return;
    }
    if (Pending) {
        Run.Placed = std::move(Pending->Placed);
        Run.Faces = std::move(Pending->Faces);
        Run.Trapped = Pending->Trapped;
    } else if (Again) {
        Run.Placed = std::move(Again->Placed);
        Run.Faces = std::move(Again->Faces);
        Run.Trapped = Again->Trapped;
    } else {
        StartLayout(Run, qltTrap_);
        LayOut(Run, qltTrap_);
    }
    FinishPaint(Run, qltTrap_, Pending);
}

// The steps of Refresh, each reporting through its trap: measures the pending word and moves it on to the
// next line where it does not fit (or grows the label).
void pucFontLabel::PlaceWord(controls::FontLabelRun& Run, qlt::Trap& qltTrap_) {
    const auto Measure = [this](const std::string& Text) { return TextWidth(Text); };
    const auto MeasureHeight = [this](const std::string& Text) { return TextHeight(Text); };
    QLT(34230, Run.Step([&] { Run.WordWidth = Run.WidthOf(Run.Word, Measure); }));
    QLT(34235, Run.Step([&] { Run.WordHeight = Run.HeightOf(Run.Word, MeasureHeight); }));
    QLT(34240, Run.Step([&] {
        if (rt::Add32(Run.Left, Run.WordWidth) >= ScaleWidth()) {
            if (!pAutoSize || pWordWrap) {
                Run.Left = 1;
                Run.Top = rt::Add32(Run.Top, Run.Height);
            } else {
                Extender().SetWidth(
                    rt::Add32(Extender().Width(),
                              rt::ToInt32(ScaleX(static_cast<float>(rt::Add32(Run.WordWidth, Run.SpaceWidth)),
                                                 forms::vbPixels, forms::vbTwips))));
            }
        }
    }));
}

// Draws a placed word into the surface's DC, its font already chosen.
void pucFontLabel::PaintWord(controls::FontLabelRun& Run, qlt::Trap& qltTrap_,
                             const controls::FontLabelWord& Placing) {
    Run.Trapped = Placing.Trapped;
    QLT(34245, Run.Step([&] {
        modGDIDrawing::PaintText(Run.Dc, Run.Word, Run.Left, Run.Top, Placing.Width, Placing.Height, 0,
                                 Placing.Color, pEnabled, SystemColor(0x14), SystemColor(0x10),
                                 modGDIDrawing::gdi3D);
    }));
}

// Moves on past the word; an auto-sized label follows the text's height.
void pucFontLabel::AdvanceWord(controls::FontLabelRun& Run, qlt::Trap& qltTrap_) {
    QLT(34250, Run.Step([&] { Run.Left = rt::Add32(rt::Add32(Run.Left, Run.WordWidth), Run.SpaceWidth); }));
    if (!pAutoSize) return;
    if (!Run.Trapped) {
        // A container without a scale mode of its own (a panel) is measured in twips.
        QLT_SKIP(34255, if (Extender().Container() && Extender().Container()->Kind() ==
                                                          forms::ControlKind::UserControl) rt::Raise(438));
        Run.Trapped = true;
    }
    QLT(34260, Run.Step([&] {
        const int32_t Pixels = rt::Add32(rt::Add32(Run.Top, Run.WordHeight), zBorderOffset());
        Extender().SetHeight(rt::ToInt32(ScaleY(static_cast<float>(Pixels), forms::vbPixels, Run.ScaleMode)));
    }));
}

// A word ends: placed, kept for the paint in the font it stands in, and passed.
void pucFontLabel::EndWord(controls::FontLabelRun& Run, qlt::Trap& qltTrap_) {
    if (Run.Word.empty()) return;
    PlaceWord(Run, qltTrap_);
    if (!Run.Stopped) Run.Keep([this] { return UserControl::Font(); });
    AdvanceWord(Run, qltTrap_);
    Run.Word.clear();
}

// The back colour over the whole surface; keeps the surface's DC for the words.
void pucFontLabel::FillBack(controls::FontLabelRun& Run, qlt::Trap& qltTrap_) {
    QLT(34265, Run.Step([&] {
        Run.Dc = HandleValue(UserControl::hDC());
        modGDIDrawing::DrawSolidBox(Run.Dc, -1, -1, rt::Add32(ScaleWidth(), 2), rt::Add32(ScaleHeight(), 2),
                                    pBackColor, modGDIDrawing::gdiFillSolid);
    }));
}

// The back colour and the placed words, at the size the layout left; failures as they would have been where
// each step ran. Quietly: after a failure that ends the paint, nothing more is reported.
void pucFontLabel::PaintPlaced(controls::FontLabelRun& Run, qlt::Trap& qltTrap_, bool Quietly) {
    const bool LaidOutTrapped = Run.Trapped, LaidOutStopped = Run.Stopped;
    Run.Stopped = false;
    Run.Trapped = false;
    FillBack(Run, qltTrap_);
    controls::PaintWords(
        Run, Quietly,
        [&](const FontRef& Face) { SelectObject(controls::ToHandle<HDC>(Run.Dc), Face->hFont()); },
        [&](const controls::FontLabelWord& Placing) { PaintWord(Run, qltTrap_, Placing); },
        [&] { SelectObject(controls::ToHandle<HDC>(Run.Dc), UserControl::Font()->hFont()); });
    Run.Trapped = LaidOutTrapped;
    Run.Stopped = LaidOutStopped;
}

// Before the words: the surface in the label's font and colours, the measures of a blank and a line, and the
// caption as the layout reads it.
void pucFontLabel::StartLayout(controls::FontLabelRun& Run, qlt::Trap& qltTrap_) {
    if (pAutoSize && !pWordWrap) {
        QLT(34270, Run.Step([&] {
            Extender().SetWidth(rt::ToInt32(
                ScaleX(static_cast<float>(rt::Add32(zBorderOffset(), 1)), forms::vbPixels, forms::vbTwips)));
        }));
    }
    QLT(34275, Run.Step([&] {
        UserControl::SetFont(modGDIDrawing::CloneFont(pFont));
        UserControl::SetBackColor(pBackColor);  // what a grown surface starts with
    }));
    QLT(34280, Run.Step([&] { Run.TextColor = pForeColor; }));
    QLT(34285, Run.Step([&] { Run.SpaceWidth = TextWidth(" "); }));
    QLT(34290, Run.Step([&] { Run.Height = TextHeight("Left"); }));
    Run.Top = 0;
    Run.Left = 1;
    QLT(34295, Run.Step([&] { Run.Data = controls::FontLabelText(pCaption); }));
}

// A command read from the mark-up (Run.Command): "name=value" sets the font, the colour or the position for
// the words that end after it; a line break or an unknown name ends the word before it.
void pucFontLabel::RunCommand(controls::FontLabelRun& Run, qlt::Trap& qltTrap_) {
    Run.ValueStart = 0;
    QLT(34300, Run.Step([&] {
        const size_t Equals = Run.Command.find('=');
        Run.ValueStart = Equals == std::string::npos ? 0 : rt::ToInt16(static_cast<int64_t>(Equals) + 1);
    }));
    if (Run.ValueStart > 0) {
        std::string Name;
        QLT(34305, Run.Step([&] {
            Run.Value = rt::Replace(Run.Command.substr(static_cast<size_t>(Run.ValueStart)), "^_^", " ");
        }));
        QLT(34310, Run.Step([&] {
            Name = rt::LCase(Run.Command.substr(0, static_cast<size_t>(Run.ValueStart - 1)));
        }));
        // A number that does not fit skips the command; the previous command's number is not used.
        Run.NumberRead = false;
        QLT(34315, Run.Step([&] {
            Run.NumValue = rt::ToInt32(rt::Val(Run.Value));
            Run.NumberRead = true;
        }));
        if (controls::ChangesFont(Name, Run.NumberRead)) Run.FontChanging();
        const auto Font = [this] { return UserControl::Font(); };
        QLT(34320, Run.Step([&] {
            if (Name == "font") {
                Font()->SetName(Run.Value);
            } else if (Name == "color") {
                Run.TextColor = ColourOf(Run.Value, Run.SubData);
            } else if (!Run.NumberRead) {
            } else if (Name == "b") {
                Font()->SetBold(Run.NumValue != 0);
            } else if (Name == "i") {
                Font()->SetItalic(Run.NumValue != 0);
            } else if (Name == "u") {
                Font()->SetUnderline(Run.NumValue != 0);
            } else if (Name == "s") {
                Font()->SetStrikethrough(Run.NumValue != 0);
            } else if (Name == "size") {
                Font()->SetSize(Run.NumValue);
            } else if (Name == "sx") {
                Run.Left = rt::Add32(Run.Left, Run.NumValue);
            } else if (Name == "sy") {
                Run.Top = rt::Add32(Run.Top, Run.NumValue);
            } else if (Name == "x") {
                Run.Left = Run.NumValue;
            } else if (Name == "y") {
                Run.Top = Run.NumValue;
            }
        }));
    } else {
        EndWord(Run, qltTrap_);
        QLT(34325, Run.Step([&] {
            const std::string Name = rt::LCase(Run.Command);
            if (Name == "cr" || Name == "br") {
                Run.Left = 0;
                Run.Top = rt::Add32(Run.Top, Run.Height);
            } else {
                Run.Word = pDelimiter;
            }
        }));
    }
}

// Reads the caption's words and commands and places them.
void pucFontLabel::LayOut(controls::FontLabelRun& Run, qlt::Trap& qltTrap_) {
    try {
        controls::ReadMarkup(
            Run, pDelimiter, [&] { EndWord(Run, qltTrap_); }, [&] { RunCommand(Run, qltTrap_); });
    } catch (...) {
        // The failure ends the paint: the words laid out before it still show.
        PaintPlaced(Run, qltTrap_, true);
        throw;
    }
}

// Paints the placed words now, or keeps them for when the label shows; then the surface's own font, the mask
// of a transparent label and the image.
void pucFontLabel::FinishPaint(controls::FontLabelRun& Run, qlt::Trap& qltTrap_,
                               const std::shared_ptr<LaidOut>& Pending) {
    const bool PaintLater = !Pending && !Run.Stopped && !PaintsNow();
    if (!PaintLater) PaintPlaced(Run, qltTrap_, false);
    if (Run.Stopped) return;
    QLT(34330, Run.Step([&] { UserControl::SetFont(pFont); }));
    if (PaintLater) {
        mLaidOut = std::make_shared<LaidOut>(
            LaidOut{LookKey(), std::move(Run.Placed), std::move(Run.Faces), Run.Trapped});
        mPaintedKey = mLaidOut->Key;
        PaintWhenShown([this] { PaintLaidOut(); });
        return;
    }
    if (pBackStyle == 0) {
        QLT(34335, Run.Step([&] {
            SetMaskColor(pBackColor);
            SetMaskPictureFromImage();
        }));
    }
    QLT(34340, Run.Step([&] { UserControl::Refresh(); }));
    // The layout is the same whatever size the label starts from, so the image shows the label as it now
    // stands (or, painted as laid out, as it stood then).
    const std::string Now = LookKey();
    mPaintedKey = Pending && Pending->AsLaidOut ? Pending->Key : Now;
    // Kept, when the image shows the label as it stands, for a paint that only changes the colours: the words
    // stay where they are. The key without its last byte, Enabled, is the layout's.
    if (Run.Stopped || Now.empty() || mPaintedKey != Now) return;
    mLastLayout = std::make_shared<LaidOut>(
        LaidOut{Now.substr(0, Now.size() - 1), std::move(Run.Placed), std::move(Run.Faces), Run.Trapped});
}

pucFontLabel::FontRef pucFontLabel::Font() {
    QLT_TRAP(34345, "pucFontLabel", "Font", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34350, return pFont);
    return {};
}

void pucFontLabel::SetFont(const FontRef& Font) {
    QLT_TRAP(34355, "pucFontLabel", "Font", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Font));
    const qlt::Property p(*this, "Font");
    qltTrap_.Run(
        QLT_STEPS(34360, 34365, 34370, 34375),
        [&] {
            if (!Font) zRaiseError(380, "Invalid property value");
        },
        [&] { AttachFont(Font); }, p.Refresh(), p.Announce());
}

std::string pucFontLabel::Delimiter() {
    QLT_TRAP(34380, "pucFontLabel", "Delimiter", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34385, return pDelimiter);
    return {};
}

void pucFontLabel::SetDelimiter(const std::string& Delimiter) {
    QLT_TRAP(34390, "pucFontLabel", "Delimiter", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Delimiter));
    const qlt::Property p(*this, "Delimiter", pDelimiter, Delimiter);
    qltTrap_.Run(QLT_STEPS(34395, 34400, 34405), p.Store(), p.Refresh(), p.Announce());
}

bool pucFontLabel::AutoSize() {
    QLT_TRAP(34410, "pucFontLabel", "AutoSize", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34415, return pAutoSize);
    return false;
}

void pucFontLabel::SetAutoSize(bool AutoSize) {
    QLT_TRAP(34420, "pucFontLabel", "AutoSize", QLT_NONE, qltDumpMembers(), QLT_PARAMS(AutoSize));
    const qlt::Property p(*this, "AutoSize", pAutoSize, AutoSize);
    qltTrap_.Run(QLT_STEPS(34425, 34430, 34435), p.Store(), p.Announce(), p.Refresh());
}

bool pucFontLabel::WordWrap() {
    QLT_TRAP(34440, "pucFontLabel", "WordWrap", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34445, return pWordWrap);
    return false;
}

void pucFontLabel::SetWordWrap(bool WordWrap) {
    QLT_TRAP(34450, "pucFontLabel", "WordWrap", QLT_NONE, qltDumpMembers(), QLT_PARAMS(WordWrap));
    const qlt::Property p(*this, "WordWrap", pWordWrap, WordWrap);
    qltTrap_.Run(QLT_STEPS(34455, 34460, 34465), p.Store(), p.Announce(), p.Refresh());
}

int32_t pucFontLabel::BorderStyle() {
    QLT_TRAP(34470, "pucFontLabel", "BorderStyle", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34475, return pBorderStyle);
    return 0;
}

void pucFontLabel::SetBorderStyle(int32_t BorderStyle) {
    QLT_TRAP(34480, "pucFontLabel", "BorderStyle", QLT_NONE, qltDumpMembers(), QLT_PARAMS(BorderStyle));
    const qlt::Property p(*this, "BorderStyle", pBorderStyle, BorderStyle);
    qltTrap_.Run(
        QLT_STEPS(34485, 34490, 34495, 34500, 34505), p.Within(0, 1, &pucFontLabel::zRaiseError), p.Store(),
        [&] { UserControl::SetBorderStyle(static_cast<int16_t>(pBorderStyle)); }, p.Announce(), p.Refresh());
}

int32_t pucFontLabel::BackStyle() {
    QLT_TRAP(34510, "pucFontLabel", "BackStyle", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34515, return pBackStyle);
    return 0;
}

void pucFontLabel::SetBackStyle(int32_t BackStyle) {
    QLT_TRAP(34520, "pucFontLabel", "BackStyle", QLT_NONE, qltDumpMembers(), QLT_PARAMS(BackStyle));
    const qlt::Property p(*this, "BackStyle", pBackStyle, BackStyle);
    qltTrap_.Run(
        QLT_STEPS(34525, 34530, 34535, 34540, 34545), p.Within(0, 1, &pucFontLabel::zRaiseError), p.Store(),
        [&] { UserControl::SetBackStyle(static_cast<int16_t>(pBackStyle)); }, p.Announce(), p.Refresh());
}

// ---- private routines ----

void pucFontLabel::zRaiseError(int32_t ErrNumber, std::string Message, const std::vector<rt::Variant>& Args) {
    QLT_NOTRAP(34550, "pucFontLabel", "zRaiseError");
    controls::RaiseControlError("pucFontLabel", ErrNumber, std::move(Message), Args);
}

void pucFontLabel::pFont_FontChanged(const std::string& PropertyName) {
    QLT_TRAP(34555, "pucFontLabel", "pFont_FontChanged", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(PropertyName));
    QLT(34560, PropertyChanged("Font"));
    QLT(34565, Refresh());
}

void pucFontLabel::UserControl_Click() {
    QLT_TRAP(34570, "pucFontLabel", "UserControl_Click", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34575, RaiseEvent(&Events::Click));
}

void pucFontLabel::UserControl_DblClick() {
    QLT_TRAP(34580, "pucFontLabel", "UserControl_DblClick", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34585, RaiseEvent(&Events::DblClick));
}

void pucFontLabel::UserControl_Initialize() {
    QLT_TRAP(34590, "pucFontLabel", "Usercontrol_Initialize", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // The surface always keeps its image.
    QLT(34595, pRedraw = true);
}

void pucFontLabel::UserControl_InitProperties() {
    QLT_TRAP(34600, "pucFontLabel", "UserControl_InitProperties", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34605, AttachFont(Ambient().Font));
    QLT(34610, pEnabled = true);
    QLT(34615, pBackColor = SystemColor(0x0F));
    QLT(34620, pForeColor = SystemColor(0x08));
    QLT(34625, StoreCaption(Ambient().DisplayName));
    QLT(34630, pDelimiter.assign(1, '|'));
    QLT(34635, pBackStyle = 1);
    QLT(34640, Refresh());
}

void pucFontLabel::UserControl_MouseDown(int16_t& Button, int16_t& Shift, float& X, float& Y) {
    QLT_TRAP(34645, "pucFontLabel", "UserControl_MouseDown", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Button, Shift, X, Y));
    QLT(34650, RaiseEvent(&Events::MouseDown, Button, Shift, X, Y));
}

void pucFontLabel::UserControl_MouseMove(int16_t& Button, int16_t& Shift, float& X, float& Y) {
    QLT_TRAP(34655, "pucFontLabel", "UserControl_MouseMove", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Button, Shift, X, Y));
    QLT(34660, RaiseEvent(&Events::MouseMove, Button, Shift, X, Y));
}

void pucFontLabel::UserControl_MouseUp(int16_t& Button, int16_t& Shift, float& X, float& Y) {
    QLT_TRAP(34665, "pucFontLabel", "UserControl_MouseUp", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Button, Shift, X, Y));
    QLT(34670, RaiseEvent(&Events::MouseUp, Button, Shift, X, Y));
}

void pucFontLabel::UserControl_ReadProperties(forms::PropertyBag& PropBag) {
    QLT_TRAP(34675, "pucFontLabel", "UserControl_ReadProperties", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((PropBag, UDT_PARAM)));
    QLT(34680, pRedraw = false);
    QLT(34685, pBackColor = PropBag.ReadProperty("BackColor", SystemColor(0x0F)).AsLong());
    QLT(34690, pForeColor = PropBag.ReadProperty("ForeColor", SystemColor(0x08)).AsLong());
    QLT(34695, StoreCaption(PropBag.ReadProperty("Caption", Ambient().DisplayName).AsString()));
    QLT(34700, AttachFont(FontRef::From(PropBag.ReadProperty("Font", Ambient().Font.ToVariant()))));
    QLT(34705, pDelimiter = PropBag.ReadProperty("Delimiter", "|").AsString());
    QLT(34710, pAutoSize = PropBag.ReadProperty("AutoSize", false).AsBoolean());
    QLT(34715, pWordWrap = PropBag.ReadProperty("WordWrap", false).AsBoolean());
    QLT(34720, UserControl::SetMousePointer(PropBag.ReadProperty("MousePointer", 0).AsInteger()));
    QLT(34725, UserControl::SetMouseIcon(PictureRef::From(PropBag.ReadProperty("MouseIcon", nullptr))));
    QLT(34730, pBorderStyle = PropBag.ReadProperty("BorderStyle", 0).AsLong());
    QLT(34735, pBackStyle = PropBag.ReadProperty("BackStyle", 1).AsLong());
    QLT(34740, pEnabled = PropBag.ReadProperty("Enabled", true).AsBoolean());
    QLT(34745, pRedraw = true);
    QLT(34750, UserControl::SetBorderStyle(rt::ToInt16(static_cast<int64_t>(pBorderStyle))));
    QLT(34755, UserControl::SetBackStyle(rt::ToInt16(static_cast<int64_t>(pBackStyle))));
    QLT(34760, if (Ambient().UserMode) UserControl::SetEnabled(pEnabled));
    QLT(34765, UserControl_Resize());
}

void pucFontLabel::UserControl_Resize() {
    QLT_TRAP(34770, "pucFontLabel", "UserControl_Resize", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // A size the label is already painted at, with nothing else changed, keeps its image.
    QLT(34775, if (pRedraw && !LookPainted()) Refresh());
    // The first paint may have changed the height that a wrapping label lays out against.
    QLT(34780, if (pRedraw && pAutoSize && pWordWrap && !LookPainted()) Refresh());
}

void pucFontLabel::UserControl_Show() {
    QLT_TRAP(34785, "pucFontLabel", "UserControl_Show", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34790, if ((pAutoSize || pWordWrap) && !LookPainted()) Refresh());
}

void pucFontLabel::UserControl_WriteProperties(forms::PropertyBag& PropBag) {
    QLT_TRAP(34795, "pucFontLabel", "UserControl_WriteProperties", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((PropBag, UDT_PARAM)));
    QLT(34800, PropBag.WriteProperty("BackColor", pBackColor, SystemColor(0x0F)));
    QLT(34805, PropBag.WriteProperty("ForeColor", pForeColor, SystemColor(0x08)));
    QLT(34810, PropBag.WriteProperty("Caption", pCaption, Ambient().DisplayName));
    QLT(34815, PropBag.WriteProperty("Font", pFont.ToVariant(), Ambient().Font.ToVariant()));
    QLT(34820, PropBag.WriteProperty("Delimiter", pDelimiter, "|"));
    QLT(34825, PropBag.WriteProperty("AutoSize", pAutoSize, false));
    QLT(34830, PropBag.WriteProperty("WordWrap", pWordWrap, false));
    QLT(34835, PropBag.WriteProperty("MousePointer", MousePointer(), 0));
    QLT(34840, PropBag.WriteProperty("MouseIcon", MouseIcon().ToVariant(), nullptr));
    QLT(34845, PropBag.WriteProperty("BorderStyle", pBorderStyle, 0));
    QLT(34850, PropBag.WriteProperty("BackStyle", pBackStyle, 1));
    QLT(34855, PropBag.WriteProperty("Enabled", pEnabled, true));
}

// The pixels the border takes from the surface.
int32_t pucFontLabel::zBorderOffset() {
    QLT_TRAP(34860, "pucFontLabel", "zBorderOffset", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(34865, if (BorderStyle() == 1) return 4);
    return 0;
}

std::string pucFontLabel::qltDumpMembers() const {
    QLT_NOTRAP(34870, "pucFontLabel", "qltDumpMembers");
    return QLT_MEMBERS(pFont, (pBackColor, EXTERNAL_UDT), (pForeColor, EXTERNAL_UDT), pCaption, pDelimiter,
                       pAutoSize, pWordWrap, pEnabled, pRedraw, pBackStyle, pBorderStyle);
}

void pucFontLabel::AttachFont(const FontRef& font) {
    if (pFont && pFontListener) pFont->RemoveChangeListener(pFontListener);
    pFontListener = 0;
    pFont = font;
    if (pFont)
        pFontListener =
            pFont->AddChangeListener([this](const std::string& name) { pFont_FontChanged(name); });
}

pucFontLabel::~pucFontLabel() {
    AttachFont(nullptr);
}

// ---- type information ----

const rt::ClassInfo& pucFontLabel::GetClass() const {
    using L = pucFontLabel;
    static const std::string redraw =
        "Returns or sets if calls to any form of Refresh method, either internally by the parent object, or "
        "by the "
        "developer are processed.";
    static const std::string pointer =
        "Returns/sets the mouse pointer to be display when the mouse is over the contol";
    static const std::string icon =
        "Returns/sets a custom pointer to be displayed when the MousePointer property is set to 99 (Custom).";
    static const std::string back = "Returns/sets the background color of the label.";
    static const std::string fore = "Returns/sets the initial text color of the control.";
    static const std::string caption =
        "Returns/sets the caption text and formatting codes used to draw the label.";
    static const std::string font = "Returns/sets the initial font used to display caption text.";
    static const std::string delimiter =
        "Specifies the delimter used to seperate formatting commands from caption text.";
    static const std::string autoSize =
        "Returns/sets if the control automatically sizes itself the size of the caption text.";
    static const std::string wordWrap =
        "Returns/sets if the control keeps the same width when the AutoSize property is set.";
    static const rt::ClassInfo info(
        "pucFontLabel",
        {
            rt::described(rt::propget("Redraw", 0x68030000, &L::Redraw), redraw),
            rt::described(rt::propput("Redraw", 0x68030000, &L::SetRedraw, {"Redraw"}), redraw),
            rt::propget("Enabled", 0x68030001, &L::Enabled),
            rt::propput("Enabled", 0x68030001, &L::SetEnabled, {"Enabled"}),
            rt::described(rt::propget("MousePointer", 0x68030002, &L::MousePointer), pointer),
            rt::described(rt::propput("MousePointer", 0x68030002, &L::SetMousePointer, {"MousePointer"}),
                          pointer),
            rt::described(rt::propget("MouseIcon", 0x68030003, &L::MouseIcon), icon),
            rt::described(rt::propputref("MouseIcon", 0x68030003, &L::SetMouseIcon, {"MouseIcon"}), icon),
            rt::described(rt::propget("hWnd", 0x68030004, &L::hWnd),
                          "Returns a Window handle for the control."),
            rt::described(rt::propget("hDC", 0x68030005, &L::hDC),
                          "Returns a Device Context handle for the control."),
            rt::described(rt::propget("BackColor", 0x68030006, &L::BackColor), back),
            rt::described(rt::propput("BackColor", 0x68030006, &L::SetBackColor, {"BackColor"}), back),
            rt::described(rt::propget("ForeColor", 0x68030007, &L::ForeColor), fore),
            rt::described(rt::propput("ForeColor", 0x68030007, &L::SetForeColor, {"ForeColor"}), fore),
            rt::described(rt::propget("Caption", 0x68030008, &L::Caption), caption),
            rt::described(rt::propput("Caption", 0x68030008, &L::SetCaption, {"Caption"}), caption),
            rt::described(rt::method("Refresh", 0x60030009, &L::Refresh),
                          "Forces a complete repaint of the control."),
            rt::described(rt::propget("Font", 0x6803000A, &L::Font), font),
            rt::described(rt::propputref("Font", 0x6803000A, &L::SetFont, {"Font"}), font),
            rt::described(rt::propget("Delimiter", 0x6803000B, &L::Delimiter), delimiter),
            rt::described(rt::propput("Delimiter", 0x6803000B, &L::SetDelimiter, {"Delimiter"}), delimiter),
            rt::described(rt::propget("AutoSize", 0x6803000C, &L::AutoSize), autoSize),
            rt::described(rt::propput("AutoSize", 0x6803000C, &L::SetAutoSize, {"AutoSize"}), autoSize),
            rt::described(rt::propget("WordWrap", 0x6803000D, &L::WordWrap), wordWrap),
            rt::described(rt::propput("WordWrap", 0x6803000D, &L::SetWordWrap, {"WordWrap"}), wordWrap),
            rt::propget("BorderStyle", 0x6803000E, &L::BorderStyle),
            rt::propput("BorderStyle", 0x6803000E, &L::SetBorderStyle, {"BorderStyle"}),
            rt::propget("BackStyle", 0x6803000F, &L::BackStyle),
            rt::propput("BackStyle", 0x6803000F, &L::SetBackStyle, {"BackStyle"}),
        });
    return info;
}

const std::vector<forms::EventInfo>& pucFontLabel::EventInfos() const {
    static const std::vector<forms::EventInfo> events = {
        {"Changed", 1, {}, ""},
        {"Click", 2, {}, ""},
        {"DblClick", 3, {}, ""},
        {"MouseDown", 4, {"Button", "Shift", "X", "Y"}, ""},
        {"MouseMove", 5, {"Button", "Shift", "X", "Y"}, ""},
        {"MouseUp", 6, {"Button", "Shift", "X", "Y"}, ""},
    };
    return events;
}
