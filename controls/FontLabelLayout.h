// The formatted label's layout: what one paint of `pucFontLabel` works with (the caption read as text, the
// words placed, the fonts they are drawn in, the measures kept), and its steps that touch no control: the
// reading of the mark-up and the measure cache. The steps that call on the control run in its `Refresh`.
#pragma once
#include <forms/UserControl.h>
#include <gdi/StdFont.h>
#include <rt/Error.h>
#include <rt/ObjPtr.h>
#include <rt/Variant.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "controls/Handles.h"

namespace controls {

// A word where the layout put it, with what it is drawn in, and whether its paint reports failures.
struct FontLabelWord {
    std::string Text;
    int32_t Left, Top, Width, Height;
    OleColor Color;
    size_t Face;
    bool Trapped;
};

// The caption as the layout reads it: trimmed, one blank after its last word, every line end "|CR|". A line
// feed alone ends a line as CR LF does: captions written on Linux end their lines that way.
std::string FontLabelText(const std::string& Caption);

// Whether a command changes the surface's font (and so ends the measures and the shared face).
bool ChangesFont(const std::string& Name, bool NumberRead);

// One paint of the label: the variables its error reports show, and what the layout has placed.
struct FontLabelRun {
    using FontRef = rt::ObjPtr<platform::gdi::StdFont>;

    int32_t SpaceWidth = 0, Height = 0, CharacterIndex = 0, Left = 0, Top = 0, NumValue = 0;
    bool InCommand = false;
    int16_t ValueStart = 0;
    std::string Command, Word, Data, Character, Value;
    rt::Array SubData{rt::vbString};
    int16_t ScaleMode = forms::vbTwips;
    OleColor TextColor = 0;
    int32_t WordWidth = 0, WordHeight = 0;
    // Stopped: the paint has ended (398, not sited). Trapped: failures go to the error tail.
    bool Stopped = false, Trapped = false, NumberRead = false;
    int32_t Dc = 0;  // the surface's DC, as the fill found it

    std::vector<FontLabelWord> Placed;
    // The fonts the placed words are drawn in. The last one is the surface's own font while FaceShared: a
    // command that changes that font keeps a copy of it as it was for the words placed before.
    std::vector<FontRef> Faces;
    bool FaceShared = false;
    // Measures in the surface's font as it stands: a word met again, and the height of a line.
    std::unordered_map<std::string, int32_t> Widths;
    int32_t LineHeight = -1;

    // Runs one step of the paint: once trapped, as it is; before, 398 ends the paint and any other failure
    // skips the step.
    template <typename Body>
    void Step(Body&& body) {
        if (Stopped) return;
        if (Trapped) return body();
        try {
            body();
        } catch (const rt::Error& e) {
            if (e.Number() == rt::errObjectNotLoaded) Stopped = true;
        } catch (...) {
        }
    }

    // Measure: a word's width and a line's height in the surface's font, each measured once per font.
    int32_t WidthOf(const std::string& Text, const std::function<int32_t(const std::string&)>& Measure);
    int32_t HeightOf(const std::string& Text, const std::function<int32_t(const std::string&)>& Measure);
    // Before the surface's font changes: the words placed so far keep a copy of it, the measures go.
    void FontChanging();
    // Place: keeps the pending word where the layout put it, in the surface's font (Current).
    void Keep(const std::function<FontRef()>& Current);
};

// Reads the mark-up of Run.Data word by word: WordEnds at a blank, CommandEnds at a command's closing
// delimiter (Run.Command holds it); other characters go to the word or the command. Stops when the paint has.
void ReadMarkup(FontLabelRun& Run, const std::string& Delimiter, const std::function<void()>& WordEnds,
                const std::function<void()>& CommandEnds);

// Paint: the placed words in their fonts, through Select (a font into the surface) and PaintWord (Run.Word
// and the position set from the word); afterwards the surface's own font again (Restore) if it was changed.
// The words stay placed, so the same layout can be painted again.
void PaintWords(FontLabelRun& Run, bool Quietly,
                const std::function<void(const FontLabelRun::FontRef&)>& Select,
                const std::function<void(const FontLabelWord&)>& PaintWord,
                const std::function<void()>& Restore);

}  // namespace controls
