#include "controls/FontLabelLayout.h"

#include <core/Encoding.h>
#include <rt/Text.h>

namespace controls {

namespace {

// A text of one byte, or of one character written in several bytes of UTF-8.
bool OneCharacter(const std::string& text) {
    if (text.size() <= 1) return text.size() == 1;
    const platform::Utf8Char first = platform::DecodeUtf8(text, 0);
    return first.valid && first.length == text.size();
}

}  // namespace

std::string FontLabelText(const std::string& Caption) {
    std::string Trimmed = rt::Trim(Caption);
    Trimmed.push_back(' ');
    // A caption without line ends, the common case, is taken as it is.
    if (Trimmed.find('\n') == std::string::npos) return Trimmed;
    std::string Data;
    for (size_t At = 0; At < Trimmed.size(); ++At) {
        if (Trimmed[At] == '\n' ||
            (Trimmed[At] == '\r' && At + 1 < Trimmed.size() && Trimmed[At + 1] == '\n')) {
            if (Trimmed[At] == '\r') ++At;
            Data += "|CR|";
        } else {
            Data += Trimmed[At];
        }
    }
    return Data;
}

bool ChangesFont(const std::string& Name, bool NumberRead) {
    return Name == "font" ||
           (NumberRead && (Name == "b" || Name == "i" || Name == "u" || Name == "s" || Name == "size"));
}

int32_t FontLabelRun::WidthOf(const std::string& Text,
                              const std::function<int32_t(const std::string&)>& Measure) {
    if (const auto Known = Widths.find(Text); Known != Widths.end()) return Known->second;
    const int32_t Measured = Measure(Text);
    Widths.emplace(Text, Measured);
    return Measured;
}

int32_t FontLabelRun::HeightOf(const std::string& Text,
                               const std::function<int32_t(const std::string&)>& Measure) {
    if (Text.find_first_of("\r\n") != std::string::npos) return Measure(Text);
    if (LineHeight < 0) LineHeight = Measure(Text);
    return LineHeight;
}

void FontLabelRun::FontChanging() {
    if (FaceShared) Faces.back() = Faces.back()->Clone();
    FaceShared = false;
    Widths.clear();
    LineHeight = -1;
}

void FontLabelRun::Keep(const std::function<FontRef()>& Current) {
    if (!FaceShared) Faces.push_back(Current());
    FaceShared = true;
    Placed.push_back({Word, Left, Top, WordWidth, WordHeight, TextColor, Faces.size() - 1, Trapped});
}

void ReadMarkup(FontLabelRun& Run, const std::string& Delimiter, const std::function<void()>& WordEnds,
                const std::function<void()>& CommandEnds) {
    // One character, also one written in several bytes ("§").
    const bool Delimited = OneCharacter(Delimiter);
    const std::string& Data = Run.Data;
    for (Run.CharacterIndex = 1; !Run.Stopped && Run.CharacterIndex <= static_cast<int32_t>(Data.size());
         ++Run.CharacterIndex) {
        const size_t At = static_cast<size_t>(Run.CharacterIndex - 1);
        const char C = Data[At];
        const bool IsDelimiter = Delimited && Data.compare(At, Delimiter.size(), Delimiter) == 0;
        if (IsDelimiter) {
            Run.Character = Delimiter;
            Run.CharacterIndex += static_cast<int32_t>(Delimiter.size()) - 1;
        } else {
            Run.Character.assign(1, C);
        }
        if (C == ' ') {
            WordEnds();
        } else if (IsDelimiter && !Run.InCommand) {
            Run.InCommand = true;
            Run.Command.clear();
        } else if (IsDelimiter) {
            Run.InCommand = false;
            CommandEnds();
        } else if (Run.InCommand) {
            Run.Command += C;
        } else {
            Run.Word += C;
        }
    }
}

void PaintWords(FontLabelRun& Run, bool Quietly,
                const std::function<void(const FontLabelRun::FontRef&)>& Select,
                const std::function<void(const FontLabelWord&)>& PaintWord,
                const std::function<void()>& Restore) {
    size_t Chosen = Run.Faces.size();
    for (FontLabelWord& Placing : Run.Placed) {
        if (Placing.Face != Chosen) {
            Chosen = Placing.Face;
            Select(Run.Faces[Chosen]);
        }
        Run.Word = Placing.Text;
        Run.Left = Placing.Left;
        Run.Top = Placing.Top;
        Run.WordWidth = Placing.Width;
        Run.WordHeight = Placing.Height;
        Placing.Trapped = Placing.Trapped && !Quietly;
        PaintWord(Placing);
    }
    // The surface's own font again: a copy kept for the paint goes with it.
    if (Chosen != Run.Faces.size()) Restore();
}

}  // namespace controls
