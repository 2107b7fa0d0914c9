// Message boxes answered in place of a user, for tests and benchmarks that cannot click.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "forms/MsgBox.h"

namespace forms {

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

}  // namespace forms
