// Message boxes with the platform's constants, and the hook that answers them when no user is there.
#pragma once
#include <windef.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace forms {

// Buttons, icons and default button of MsgBox (the same bits as MB_*).
constexpr int32_t vbOKOnly = 0;
constexpr int32_t vbOKCancel = 1;
constexpr int32_t vbAbortRetryIgnore = 2;
constexpr int32_t vbYesNoCancel = 3;
constexpr int32_t vbYesNo = 4;
constexpr int32_t vbRetryCancel = 5;
constexpr int32_t vbCritical = 16;
constexpr int32_t vbQuestion = 32;
constexpr int32_t vbExclamation = 48;
constexpr int32_t vbInformation = 64;
constexpr int32_t vbDefaultButton1 = 0;
constexpr int32_t vbDefaultButton2 = 256;
constexpr int32_t vbDefaultButton3 = 512;
constexpr int32_t vbDefaultButton4 = 768;
constexpr int32_t vbApplicationModal = 0;
constexpr int32_t vbSystemModal = 4096;
constexpr int32_t vbMsgBoxSetForeground = 0x10000;

// Results (the same numbers as ID*).
constexpr int32_t vbOK = 1;
constexpr int32_t vbCancel = 2;
constexpr int32_t vbAbort = 3;
constexpr int32_t vbRetry = 4;
constexpr int32_t vbIgnore = 5;
constexpr int32_t vbYes = 6;
constexpr int32_t vbNo = 7;

// One message box as asked: Text exactly as the caller gave it (line breaks unchanged), Title as shown.
struct MessageBoxRequest {
    HWND Owner = nullptr;
    std::string Title;
    std::string Text;
    uint32_t Type = 0;          // the whole MB_* / vb* value
    int32_t Buttons = 0;        // Type & 0xF: vbOKOnly ... vbRetryCancel
    int32_t Icon = 0;           // Type & 0xF0: 0, vbCritical, vbQuestion, vbExclamation, vbInformation
    int32_t DefaultButton = 1;  // 1-based position of the default button
};

// Answers every message box in place of a user (returns vbOK, vbCancel, ...); an empty hook shows them
// again. Without a hook and without a display (offscreen) a box answers its default button and writes its
// text to standard error, so an unattended process never waits for a click.
using MessageBoxHook = std::function<int32_t(const MessageBoxRequest&)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Shows a message box like MsgBox(Prompt, Buttons, Title) and returns vbOK...vbNo. An empty Title shows
// the program's name (callers pass App.Title where the original leaves the title out). Raises error 5 for
// a button set past vbRetryCancel.
int32_t MsgBox(const std::string& Prompt, int32_t Buttons = vbOKOnly, const std::string& Title = "");

// The ID* values of the buttons a type shows, left to right; empty for an invalid type.
std::vector<int32_t> MessageBoxButtons(uint32_t type);

// Text with CR, LF and CR LF each turned into one "\n".
std::string NormaliseLineBreaks(const std::string& text);

}  // namespace forms
