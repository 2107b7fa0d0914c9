// User controls: a control written as a class of its own (derived from UserControl), with its own window
// whose drawing surface keeps a persistent image, stored settings read from and written to a property
// bag, the container's ambient properties, the Extender, and events raised to the container with
// by-reference arguments. A form places one with UserControlSite<T>. See README.md.
#pragma once
#include <olectl.h>
#include <windef.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/Control.h"
#include "forms/PropertyBag.h"
#include "gdi/StdFont.h"
#include "gdi/StdPicture.h"
#include "rt/Object.h"

class QImage;
class QSize;

namespace platform::gdi {
struct PixelView;
}

namespace forms {

class UserControlSiteBase;

// Mouse buttons and shift keys as events report them.
constexpr int16_t vbLeftButton = 1;
constexpr int16_t vbRightButton = 2;
constexpr int16_t vbMiddleButton = 4;
constexpr int16_t vbShiftMask = 1;
constexpr int16_t vbCtrlMask = 2;
constexpr int16_t vbAltMask = 4;

// OLE drag and drop: drop modes, effects, drag-over states, data formats.
constexpr int16_t vbOLEDropNone = 0;
constexpr int16_t vbOLEDropManual = 1;
constexpr int32_t vbDropEffectNone = 0;
constexpr int32_t vbDropEffectCopy = 1;
constexpr int32_t vbDropEffectMove = 2;
constexpr int32_t vbDropEffectScroll = static_cast<int32_t>(0x80000000u);
constexpr int16_t vbEnter = 0;
constexpr int16_t vbLeave = 1;
constexpr int16_t vbOver = 2;
constexpr int16_t vbCFFiles = 15;  // vbCFText is 1 (Form.h)

// Scale modes for ScaleX/ScaleY.
constexpr int16_t vbTwips = 1;
constexpr int16_t vbPixels = 3;
constexpr int16_t vbHimetric = 8;
constexpr int16_t vbContainerSize = 5;

// The data of an OLE drag: text and a list of files, each present, declared (to be supplied by the
// source's OLESetData when asked) or absent.
class DataObject : public rt::Object {
  public:
    // vbCFText gives the text, vbCFFiles the files joined by CR LF; 461 for a format not present.
    rt::Variant GetData(int16_t Format);
    // A value of Empty declares the format without data (asked for through OLESetData later).
    void SetData(const rt::Variant& Value = rt::Variant(), int16_t Format = 1);
    bool GetFormat(int16_t Format);
    bool Declared(int16_t Format) const;  // declared by SetData without data yet
    void Clear();
    std::vector<std::string>& Files() { return mFiles; }
    const rt::ClassInfo& GetClass() const override;

    // The source asked when a declared format is read (the drag source's OLESetData).
    std::function<void(DataObject& Data, int16_t& DataFormat)> OnSetData;

  private:
    std::string mText;
    bool mHasText = false, mTextDeclared = false, mFilesDeclared = false;
    std::vector<std::string> mFiles;
};

// The container's ambient properties.
struct AmbientProperties {
    rt::ObjPtr<platform::gdi::StdFont> Font;  // a copy of the container's font
    std::string DisplayName;                  // the name the container knows the control by
    bool UserMode = true;                     // False while the container is being designed
    OLE_COLOR BackColor = 0x8000000F;
    OLE_COLOR ForeColor = 0x80000012;
};

// One event of a user control as its type information describes it.
struct EventInfo {
    std::string Name;
    int32_t Id;
    std::vector<std::string> Params;
    std::string Help;
};

// What a screen reader is told a self-drawn user control is.
enum class AccessibleRole { Panel, Label, Link };

class UserControl : public rt::Object {
  public:
    // The control's events with their descriptions, in the order of its event interface.
    virtual const std::vector<EventInfo>& EventInfos() const {
        static const std::vector<EventInfo> none;
        return none;
    }

    UserControl(const UserControl&) = delete;
    UserControl& operator=(const UserControl&) = delete;

    // ---- the container ----
    // 398 until the control is sited on a form.
    AmbientProperties Ambient();
    Control& Extender();
    bool Sited() const { return mSite != nullptr; }
    // Tells the container that a setting changed (it keeps the design's settings up to date).
    void PropertyChanged(const std::string& PropertyName);

    // ---- the control's own window (pixels) ----
    HWND hWnd();
    // A memory DC holding the persistent image, with Font() selected and a transparent text background:
    // what is drawn on it shows at the next Refresh.
    HDC hDC();
    // The window and the surface as the 32-bit numbers a control's own interface gives out (handle numbers
    // fit in 31 bits). hDCNumber first runs a paint put off while the control was hidden: what the caller
    // draws goes over it.
    int32_t hWndNumber();
    int32_t hDCNumber();
    int32_t ScaleWidth();  // the inner size of the surface in pixels
    int32_t ScaleHeight();
    // Converts between vbHimetric, vbPixels and vbTwips.
    float ScaleX(float Width, int16_t FromScale = vbHimetric, int16_t ToScale = vbPixels);
    float ScaleY(float Height, int16_t FromScale = vbHimetric, int16_t ToScale = vbPixels);
    // Text extent in pixels with the surface's font: the widest line, the lines' heights together.
    int32_t TextWidth(const std::string& Text);
    int32_t TextHeight(const std::string& Text);
    // Shows the persistent image.
    void Refresh();

    void SetEnabled(bool value);  // a disabled surface reports no mouse events
    int16_t MousePointer();
    void SetMousePointer(int16_t value);        // vbCustom shows MouseIcon
    void SetMousePointerNumber(int32_t value);  // as a control's interface takes it: 6 beyond 16 bits
    rt::ObjPtr<platform::gdi::StdPicture> MouseIcon();
    void SetMouseIcon(const rt::ObjPtr<platform::gdi::StdPicture>& value);
    rt::ObjPtr<platform::gdi::StdFont> Font();
    void SetFont(const rt::ObjPtr<platform::gdi::StdFont>& value);  // the surface uses this object
    int16_t OLEDropMode();
    void SetOLEDropMode(int16_t value);        // vbOLEDropNone or vbOLEDropManual, 380 otherwise
    void SetOLEDropModeNumber(int32_t value);  // as a control's interface takes it: 6 beyond 16 bits
    // Starts an OLE drag with this control as its source: OLEStartDrag, OLESetData as the target asks,
    // OLEGiveFeedback, OLECompleteDrag.
    void OLEDrag();
    int16_t BorderStyle();
    void SetBorderStyle(int16_t value);  // 0 none, 1 fixed single (two sunken pixels, outside the inner size)
    // 1 opaque; 0 transparent: where the mask picture holds MaskColor the container shows through (without
    // a mask picture: where the image holds BackColor).
    void SetBackStyle(int16_t value);
    void SetMaskColor(OLE_COLOR value);
    void SetMaskPictureFromImage();  // the mask picture becomes a copy of the image as it is now
    OLE_COLOR BackColor();
    void SetBackColor(OLE_COLOR value);  // the colour a new or grown image starts with
    void SetForeColor(OLE_COLOR value);  // the colour text is drawn in on hDC(); 380 if it does not translate
    // Clears the whole image to BackColor.
    void Cls();
    // Whether the surface itself takes the focus (by Tab, a click or SetFocus); then UserControl_EnterFocus
    // runs each time it does. False until set.
    bool CanGetFocus();
    void SetCanGetFocus(bool value);
    // The letters and digits that are the control's access keys with Alt (any letter case). Pressed, the
    // key moves the focus to the next control in tab order when ForwardFocus is on (a label-like control),
    // else to the surface if it can take the focus, and raises UserControl_AccessKeyPress.
    std::string AccessKeys();
    void SetAccessKeys(const std::string& value);
    bool ForwardFocus();
    void SetForwardFocus(bool value);
    // What screen readers are told of the control: its role and the plain text it draws (without its
    // formatting or access-key marks). A control starts as a panel without text.
    void SetAccessible(AccessibleRole role, const std::string& text);

  protected:
    UserControl();
    ~UserControl() override;

    // Notifications, in the platform's order: Initialize (when the object is made), InitProperties (a
    // new control) or ReadProperties (stored settings), Resize, Show; WriteProperties when the container
    // saves; Terminate when the container's window goes.
    virtual void UserControl_Initialize() {}
    virtual void UserControl_InitProperties() {}
    virtual void UserControl_ReadProperties(PropertyBag& /*PropBag*/) {}
    virtual void UserControl_WriteProperties(PropertyBag& /*PropBag*/) {}
    virtual void UserControl_Resize() {}
    virtual void UserControl_Show() {}
    virtual void UserControl_Hide() {}
    virtual void UserControl_Terminate() {}
    virtual void UserControl_Click() {}
    virtual void UserControl_DblClick() {}
    virtual void UserControl_EnterFocus() {}
    // The focus left the surface (only a control that can get the focus has it).
    virtual void UserControl_ExitFocus() {}
    // A key pressed while the surface has the focus (held keys once), as a key code (letters as capitals,
    // named keys by their numbers: 13 Enter, 32 Space) before the form's own keys: KeyCode 0 takes the key,
    // so Enter that the control takes presses no Default button. Tab never comes here.
    virtual void UserControl_KeyDown(int16_t& /*KeyCode*/, int16_t& /*Shift*/) {}
    virtual void UserControl_AccessKeyPress(int16_t& /*KeyAscii*/) {}
    virtual void UserControl_MouseDown(int16_t& /*Button*/, int16_t& /*Shift*/, float& /*x*/, float& /*y*/) {}
    virtual void UserControl_MouseMove(int16_t& /*Button*/, int16_t& /*Shift*/, float& /*x*/, float& /*y*/) {}
    virtual void UserControl_MouseUp(int16_t& /*Button*/, int16_t& /*Shift*/, float& /*x*/, float& /*y*/) {}
    virtual void UserControl_OLECompleteDrag(int32_t& /*Effect*/) {}
    virtual void UserControl_OLEDragDrop(rt::ObjPtr<DataObject>& /*Data*/, int32_t& /*Effect*/,
                                         int16_t& /*Button*/, int16_t& /*Shift*/, float& /*x*/,
                                         float& /*y*/) {}
    virtual void UserControl_OLEDragOver(rt::ObjPtr<DataObject>& /*Data*/, int32_t& /*Effect*/,
                                         int16_t& /*Button*/, int16_t& /*Shift*/, float& /*x*/, float& /*y*/,
                                         int16_t& /*State*/) {}
    virtual void UserControl_OLEGiveFeedback(int32_t& /*Effect*/, bool& /*DefaultCursors*/) {}
    virtual void UserControl_OLESetData(rt::ObjPtr<DataObject>& /*Data*/, int16_t& /*DataFormat*/) {}
    virtual void UserControl_OLEStartDrag(rt::ObjPtr<DataObject>& /*Data*/, int32_t& /*AllowedEffects*/) {}

    // Raises one of the control's events (a member of its Events struct) to the container's handler,
    // passing the arguments as they are: a handler that assigns a by-reference argument changes the
    // caller's variable. Nothing happens when the control is not sited or the container set no handler.
    // Runs `paint`, a redraw of the persistent image that changes its look only (not the control's size),
    // now when the control is on screen; otherwise when it next shows, or before its image is read, whichever
    // comes first. Redraws asked for while hidden (a page of a wizard) run once.
    void PaintWhenShown(std::function<void()> paint);
    // The same for a control whose UserControl_Show redraws it whole, so that a redraw made while it was
    // hidden would be drawn over at once: false when the control should draw now (PaintsNow), and any redraw
    // put off before is dropped, as this one covers it; true when `paint` is put off instead (the last one
    // asked for runs). It runs before the image is read or drawn on, and when the control shows, after its
    // UserControl_Show, only if that asked for no redraw.
    bool PutOffPaint(std::function<void()> paint);
    // Whether a paint asked for now draws at once: the control is on screen or not sited, or a paint put off
    // while it was hidden is running (its image is about to be shown or read).
    bool PaintsNow() const;
    // Runs the paint put off while the control was hidden, if any: before the image is drawn on from outside.
    void RunPendingPaint() const;
    // Looks: a control whose redraw covers its whole image and depends only on what `key` names keeps the
    // image it drew under that key (KeepLook), and shows it again later (ShowLook, false when no image is
    // kept under the key or the image changed size since) instead of drawing it anew. A control that
    // switches between two looks (enabled and disabled) keeps both; a third key drops the older one. Only
    // an image exactly the surface's inner size, of at most 2^20 pixels, is kept.
    void KeepLook(const std::string& key);
    bool ShowLook(const std::string& key);
    // The size in twips that a newly placed control takes (call from UserControl_Initialize); a design that
    // places the control gives its own. Without it a control takes the toolkit's default size.
    void SetNewInstanceSize(int32_t Width, int32_t Height);

    template <class E, class F, class... A>
    void RaiseEvent(F E::*event, A&&... args) {
        auto* events = static_cast<E*>(mEvents);
        if (!events || !(events->*event)) return;
        auto handler = events->*event;  // a handler may replace itself
        handler(std::forward<A>(args)...);
    }

  private:
    friend class UserControlSiteBase;
    friend class UserControlSurface;
    friend class FormEvents;
    friend HBITMAP UserControlImage(QWidget* widget);
    friend QImage ImageOf(const UserControl& control);  // UserControlTestHooks.h
    friend QSize BitmapSizeOf(const UserControl& control);
    struct State;
    void Site(UserControlSiteBase* site, void* events, QWidget* parent);
    void Unsite();
    void ResizeImage();
    void FollowSurface();
    platform::gdi::PixelView Pixels();
    bool SolidImage(uint32_t& pixel);
    HDC FontDC();
    void MakeBitmap(int width, int height);
    void UseBitmap(HBITMAP fresh, int width, int height);
    void Repaint();  // shows the image again, as it is
    QImage ImagePixels() const;
    void SurfaceResized();
    std::unique_ptr<State> mState;
    UserControlSiteBase* mSite = nullptr;
    void* mEvents = nullptr;
};

// Places a user control on a form. The control object is made when the form's window loads
// (Initialize) and gets its settings once the form's Design() has run: ReadProperties with the bag
// given to SetProperties, or InitProperties when the design gives none (a newly placed control).
// Terminate runs when the window unloads.
class UserControlSiteBase : public Control {
  public:
    UserControlSiteBase(Form* form, std::string name, int16_t index);
    ~UserControlSiteBase() override;

    // The stored settings of the design (call from Design()); a missing setting takes its default.
    void SetProperties(std::initializer_list<std::pair<std::string, rt::Variant>> settings);
    void SetProperties(const rt::ObjPtr<PropertyBag>& settings);
    // The design's settings as they stand, updated by the control's PropertyChanged notices:
    // WriteProperties into a fresh bag.
    rt::ObjPtr<PropertyBag> SaveProperties();
    // Names told through PropertyChanged, each once, in the order of their first notice (the container's
    // "dirty" list).
    const std::vector<std::string>& ChangedProperties() const { return mChanged; }
    // A design view of the form: Ambient().UserMode answers False. Set before the window loads.
    void SetUserMode(bool value) { mUserMode = value; }
    bool UserMode() const { return mUserMode; }
    // Called with each property-changed notice.
    std::function<void(const std::string& PropertyName)> PropertyChangedNotice;

    // The live control object (loads the window).
    UserControl* Object();

  protected:
    virtual rt::ObjPtr<UserControl> MakeObject() = 0;
    virtual void* EventTable() = 0;

  private:
    friend class UserControl;
    friend class UserControlSurface;
    DesignDefaults Defaults() const override { return {.holdsControls = true}; }
    QWidget* CreateWidget(QWidget* parent) override;
    void DesignApplied() override;
    void GeometryApplied() override;
    void WidgetDestroyed() override;
    rt::ObjPtr<UserControl> mObject;
    rt::ObjPtr<PropertyBag> mSettings;
    std::vector<std::string> mChanged;
    bool mUserMode = true;
    bool mReady = false;  // settings read: resize notices go through
};

template <class T>
class UserControlSite : public UserControlSiteBase {
  public:
    UserControlSite(Form* form, std::string name, int16_t index = -1)
        : UserControlSiteBase(form, std::move(name), index) {}
    // The control's events; they belong to the site and last across loads.
    typename T::Events Events;
    T* operator->() { return static_cast<T*>(Object()); }
    T& operator*() { return *static_cast<T*>(Object()); }

  protected:
    rt::ObjPtr<UserControl> MakeObject() override { return rt::ObjPtr<UserControl>(rt::New<T>().Get()); }
    void* EventTable() override { return &Events; }
};

}  // namespace forms
