// Message boxes with the platform's constants, and the hook that answers them when no user is there.
#pragma once
#include <windef.h>

#include <cstdint>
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

// Shows a message box like MsgBox(Prompt, Buttons, Title) and returns vbOK...vbNo. An empty Title shows
// the program's name (callers pass App.Title where the original leaves the title out). Raises error 5 for
// a button set past vbRetryCancel.
int32_t MsgBox(const std::string& Prompt, int32_t Buttons = vbOKOnly, const std::string& Title = "");

// The ID* values of the buttons a type shows, left to right; empty for an invalid type.
std::vector<int32_t> MessageBoxButtons(uint32_t type);

// Text with CR, LF and CR LF each turned into one "\n".
std::string NormaliseLineBreaks(const std::string& text);

}  // namespace forms
