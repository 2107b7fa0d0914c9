// Forms: an object whose fields live as long as it does, and a window that exists from Load to Unload.
#pragma once
#include <olectl.h>
#include <windef.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/Controls.h"
#include "rt/Object.h"

class QWidget;

namespace forms {

class FormWindow;

// Show styles, UnloadMode values, BorderStyle and StartUpPosition of forms.
constexpr int16_t vbModeless = 0;
constexpr int16_t vbModal = 1;
constexpr int16_t vbFormControlMenu = 0;  // the user closed the window (close box, Alt+F4)
constexpr int16_t vbFormCode = 1;         // the Unload statement
constexpr int16_t vbAppWindows = 2;
constexpr int16_t vbAppTaskManager = 3;
constexpr int16_t vbFormMDIForm = 4;
constexpr int32_t vbBSNone = 0;
constexpr int32_t vbFixedSingle = 1;
constexpr int32_t vbSizable = 2;
constexpr int32_t vbFixedDialog = 3;
constexpr int32_t vbFixedToolWindow = 4;
constexpr int32_t vbSizableToolWindow = 5;
constexpr int32_t vbStartUpManual = 0;
constexpr int32_t vbStartUpOwner = 1;
constexpr int32_t vbStartUpScreen = 2;
constexpr int32_t vbStartUpWindowsDefault = 3;

// A form class derives from Form, declares its controls as members (declaration order is creation and
// tab order), sets their design state in Design() and wires events in its constructor. Create it with
// rt::New<T>() or hold it in an rt::ObjPtr. See README.md.
class Form : public rt::Object {
  public:
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Makes the window with every control in its design state, then runs Form_Load; nothing if loaded.
    void Load();
    // QueryUnload(vbFormCode) and Form_Unload, either of which may cancel; then the window goes (deleted
    // once control is back in the event loop, so a handler may unload its own form) and any modal show of
    // it ends. Fields stay; the next use makes a fresh window.
    void Unload();
    // Loads and shows; vbModal runs a nested event loop until the form is hidden or unloaded. An owner
    // keeps the window above it. Error 400 for a modal show of a window already shown.
    void Show(int16_t Modal = vbModeless, Form* OwnerForm = nullptr);
    void Hide();
    bool IsLoaded() const;
    bool Visible();  // loads the window, as the original does

    void SetCaption(const std::string& value);
    std::string Tag();
    void SetTag(const std::string& value);
    void Move(int32_t left, int32_t top, int32_t width = -1, int32_t height = -1);
    int32_t ScaleWidth();  // client area in twips
    int32_t ScaleHeight();
    void SetClientSize(int32_t widthTwips, int32_t heightTwips);
    void SetBorderStyle(int32_t value);  // design time
    void SetControlBox(bool value);
    void SetMinButton(bool value);
    void SetMaxButton(bool value);
    void SetStartUpPosition(int32_t value);
    // The window's icon (caption and task bar); the handle stays the caller's and must live while shown.
    void SetIcon(HICON icon);
    // Icon = Nothing: the window shows no icon, not even the application's.
    void ClearIcon();
    forms::Font Font();
    void SetFont(const forms::Font& font);  // controls without a font of their own follow it
    OLE_COLOR BackColor();
    void SetBackColor(OLE_COLOR colour);
    void SetMousePointer(int32_t value);
    HWND hWnd();
    // The What's This button in the caption (Help.h): the user clicks it, then a control to see its help.
    void SetWhatsThisButton(bool value);  // design time
    // KeyPreview: Form_KeyPress sees each key before the control with the focus does (without it, only
    // keys that reach the window itself, when no control has the focus).
    void SetKeyPreview(bool value);
    // Every control, arrays included, in declaration order (the string table loader walks them).
    const std::vector<Control*>& Controls() const { return mControls; }
    // The live window; nullptr while unloaded (platform code and tests only).
    QWidget* Window() const;

    const rt::ClassInfo& GetClass() const override;

  protected:
    Form();
    ~Form() override;

    // The design state: runs at every Load after the controls are made, before Form_Load.
    virtual void Design() {}
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_Deactivate() {}
    virtual void Form_Resize() {}
    virtual void Form_QueryUnload(int16_t& /*Cancel*/, int16_t /*UnloadMode*/) {}
    virtual void Form_Unload(int16_t& /*Cancel*/) {}
    // KeyAscii 0 swallows the key.
    virtual void Form_KeyPress(int16_t& /*KeyAscii*/) {}

  private:
    friend class Control;
    friend class FormWindow;
    friend class FormEvents;
    struct State;
    void EnsureLoaded();
    bool AskUnload(int16_t mode);  // runs the two events; false when cancelled
    void TearDown();
    void ApplyFrame();
    void ApplyReadingOrder();
    void NameByLabels();  // text boxes and lists take their labels' words as accessible names
    void ResizeClient(int widthPixels, int heightPixels);

    std::vector<Control*> mControls;
    State* mState;
};

// Every loaded form, in load order (the original's Forms collection).
std::vector<Form*> LoadedForms();

// Processes the pending window events once; returns the number of loaded forms.
int32_t DoEvents();

// SendKeys: keystrokes to the window that has the focus, as the user would type them. Knows "{TAB}" and
// "+{TAB}" (Shift and Tab); other text raises 5. Without Wait the keys are queued and the call returns
// before they are processed.
void SendKeys(const std::string& Keys, bool Wait = false);

// A timer that is no form's control: a user control's own timer. Ticks arrive through the event loop
// while Enabled and Interval > 0, at the clock's tick as a form's timer's (TimerClock.h); a tick's failure
// is handled as any event's.
class OwnTimer {
  public:
    OwnTimer();
    ~OwnTimer();
    OwnTimer(const OwnTimer&) = delete;
    OwnTimer& operator=(const OwnTimer&) = delete;
    void SetEnabled(bool value);
    void SetInterval(int32_t milliseconds);  // 0 to 65535, 380 otherwise

    std::function<void()> Timer;

  private:
    friend bool TimerEnabled(const OwnTimer& timer);      // OwnTimerTestHooks.h
    friend int32_t TimerInterval(const OwnTimer& timer);  // OwnTimerTestHooks.h
    struct State;
    std::unique_ptr<State> mState;
};

// The screen: application-wide mouse pointer and twips per pixel.
class ScreenObject {
  public:
    void SetMousePointer(int32_t value);  // vbHourglass over every window until vbDefault
    int32_t TwipsPerPixelX() const { return TwipsPerPixel; }
    int32_t TwipsPerPixelY() const { return TwipsPerPixel; }
};
extern ScreenObject Screen;

// The clipboard's text.
constexpr int16_t vbCFText = 1;
class ClipboardObject {
  public:
    void Clear();
    void SetText(const std::string& text, int16_t format = vbCFText);
    std::string GetText(int16_t format = vbCFText) const;
};
extern ClipboardObject Clipboard;

}  // namespace forms
