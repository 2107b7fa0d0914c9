// The program's panel control: a container that paints a background (colour or tiled picture), a picture
// and a caption each at one of nine positions, and one of thirteen border styles into its persistent
// image; raises Resize with its inner area so that its container can lay out what it placed on it.
#pragma once
#include <forms/UserControl.h>
#include <gdi/StdFont.h>
#include <gdi/StdPicture.h>
#include <rt/ObjPtr.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/Handles.h"
#include "controls/pcmPainting.h"

// Every property below is a getter, and those that can change also have a Set method named Set
// plus the property, taking New_ plus its name. The read-only ones are hWnd, hDC and the four
// Client values. The toolkit reaches the panel through the protected UserControl_ overrides.
class pucPanel : public forms::UserControl {
  public:
    using OleColor = controls::OleColor;
    using FontRef = rt::ObjPtr<platform::gdi::StdFont>;
    using PictureRef = rt::ObjPtr<platform::gdi::StdPicture>;
    using Data = rt::ObjPtr<forms::DataObject>;

    // The panel's events, in the order of its event interface. All but Resize pass their arguments by
    // reference: what a handler assigns goes back to the toolkit.
    struct Events {
        std::function<void()> Click;
        std::function<void()> DblClick;
        // The three mouse events share one signature, the same as the UserControl_MouseDown,
        // UserControl_MouseMove and UserControl_MouseUp overrides.
        std::function<void(int16_t& Button, int16_t& Shift, float& x, float& y)> MouseDown;
        std::function<void(int16_t& Button, int16_t& Shift, float& x, float& y)> MouseMove;
        std::function<void(int16_t& Button, int16_t& Shift, float& x, float& y)> MouseUp;
        // The four values carry the names of the ClientLeft, ClientTop, ClientWidth and
        // ClientHeight getters. They are copies, so nothing a handler assigns to them reaches the
        // panel.
        std::function<void(int32_t ClientLeft, int32_t ClientTop, int32_t ClientWidth, int32_t ClientHeight)>
            Resize;
        std::function<void(int32_t& Effect)> OLECompleteDrag;
        // Data is an object reference passed by reference, so a handler may replace the data
        // object itself, not only change the one it was given.
        std::function<void(Data& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float& x, float& y)>
            OLEDragDrop;
        std::function<void(Data& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float& x, float& y,
                           int16_t& State)>
            OLEDragOver;
        std::function<void(int32_t& Effect, bool& DefaultCursors)> OLEGiveFeedback;
        // DataFormat is a 16-bit reference, so a handler's assignment to it goes back to the
        // toolkit together with any new Data.
        std::function<void(Data& Data, int16_t& DataFormat)> OLESetData;
        std::function<void(Data& Data, int32_t& AllowedEffects)> OLEStartDrag;
    };

    // Defaulted, so the fields keep their initialisers: the caption is empty, the font, picture,
    // tile picture and painter references are empty, and every number, flag and colour is zero or
    // false.
    pucPanel() = default;

    // The public interface, in its order.
    void ForceResize();
    bool UseMaskColor();
    void SetUseMaskColor(bool New_UseMaskColor);
    void OLEDrag();
    int32_t OLEDropMode();
    void SetOLEDropMode(int32_t New_OLEDropMode);
    std::string Version();
    void SetVersion(const std::string& New_Version);
    int16_t PictureOffsetX();
    void SetPictureOffsetX(int16_t New_PictureOffsetX);
    int16_t PictureOffsetY();
    void SetPictureOffsetY(int16_t New_PictureOffsetY);
    int16_t CaptionOffsetX();
    void SetCaptionOffsetX(int16_t New_CaptionOffsetX);
    int16_t CaptionOffsetY();
    void SetCaptionOffsetY(int16_t New_CaptionOffsetY);
    int16_t Margin();
    void SetMargin(int16_t New_Margin);
    void About();
    bool Enabled();
    void SetEnabled(bool New_Enabled);
    bool WordWrap();
    void SetWordWrap(bool New_WordWrap);
    int32_t Alignment();
    void SetAlignment(int32_t New_Alignment);
    OleColor MaskColor();
    void SetMaskColor(OleColor New_MaskColor);
    std::string Caption();
    void SetCaption(const std::string& New_Caption);
    int32_t hWnd();
    int32_t hDC();
    PictureRef Picture();
    void SetPicture(const PictureRef& New_Picture);
    PictureRef TilePicture();
    void SetTilePicture(const PictureRef& New_TilePicture);
    int32_t CaptionAlignment();
    void SetCaptionAlignment(int32_t New_CaptionAlignment);
    int32_t PictureAlignment();
    void SetPictureAlignment(int32_t New_PictureAlignment);
    int32_t ClientLeft();
    int32_t ClientTop();
    int32_t ClientWidth();
    int32_t ClientHeight();
    int32_t BorderStyle();
    void SetBorderStyle(int32_t New_BorderStyle);
    void Refresh();
    OleColor BorderColor();
    void SetBorderColor(OleColor New_BorderColor);
    int32_t MousePointer();
    void SetMousePointer(int32_t New_MousePointer);
    PictureRef MouseIcon();
    void SetMouseIcon(const PictureRef& New_MouseIcon);
    FontRef Font();
    void SetFont(const FontRef& New_Font);
    OleColor BackColor();
    void SetBackColor(OleColor New_BackColor);
    OleColor HighlightColor();
    void SetHighlightColor(OleColor New_HighlightColor);
    OleColor HighlightDkColor();
    void SetHighlightDkColor(OleColor New_HighlightDkColor);
    OleColor ShadowColor();
    void SetShadowColor(OleColor New_ShadowColor);
    OleColor ShadowDkColor();
    void SetShadowDkColor(OleColor New_ShadowDkColor);
    OleColor ForeColor();
    void SetForeColor(OleColor New_ForeColor);

    // What About opens: the program's About box, modally (the program sets it at start).
    static void SetAboutBox(std::function<void()> showModal);

    // Const, so producing the dump cannot change the panel's fields.
    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;
    // Returns a const reference, so callers can read the event list but not change it.
    const std::vector<forms::EventInfo>& EventInfos() const override;

  protected:
    // Protected, so code outside this class and its subclasses can neither delete a pucPanel
    // through this type nor keep one as a local object.
    ~pucPanel() override;
    // The reference parameters of these overrides match those of the Events member of the same
    // event, type for type and in the same order.
    void UserControl_OLECompleteDrag(int32_t& Effect) override;
    void UserControl_OLEDragDrop(Data& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float& x,
                                 float& y) override;
    void UserControl_OLEDragOver(Data& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float& x,
                                 float& y, int16_t& State) override;
    void UserControl_OLEGiveFeedback(int32_t& Effect, bool& DefaultCursors) override;
    void UserControl_OLESetData(Data& Data, int16_t& DataFormat) override;
    void UserControl_OLEStartDrag(Data& Data, int32_t& AllowedEffects) override;
    void UserControl_Click() override;
    void UserControl_DblClick() override;
    void UserControl_Initialize() override;
    void UserControl_InitProperties() override;
    void UserControl_MouseDown(int16_t& Button, int16_t& Shift, float& x, float& y) override;
    void UserControl_MouseMove(int16_t& Button, int16_t& Shift, float& x, float& y) override;
    void UserControl_MouseUp(int16_t& Button, int16_t& Shift, float& x, float& y) override;
    void UserControl_ReadProperties(forms::PropertyBag& PropBag) override;
    void UserControl_Resize() override;
    void UserControl_Show() override;
    void UserControl_Terminate() override;
    void UserControl_WriteProperties(forms::PropertyBag& PropBag) override;

  private:
    // Only X and Y are written. W and H come in as read-only references, and Alignment and the
    // three offsets come in as copies.
    void zGetAlignment(int32_t Alignment, int32_t& X, int32_t& Y, const int32_t& W, const int32_t& H,
                       int32_t OffsetX, int32_t OffsetY, int32_t OffsetXY);
    // Declared never to return, so no code after a call to it runs. Message is taken by value, and
    // Args defaults to an empty list.
    [[noreturn]] void zRaiseError(int32_t ErrNumber, std::string Message,
                                  const std::vector<rt::Variant>& Args = {});
    // Receives the name of the font property that changed.
    void pFont_FontChanged(const std::string& PropertyName);
    void AttachFont(const FontRef& font);
    bool Runs();

    FontRef pFont;
    std::string pCaption;
    PictureRef pPicture;
    PictureRef pTilePicture;
    // The margin and the four offsets are 16-bit, as their getters and setters are.
    int16_t pMargin = 0;
    int16_t pCaptionOffsetX = 0;
    int16_t pCaptionOffsetY = 0;
    int16_t pPictureOffsetX = 0;
    int16_t pPictureOffsetY = 0;
    // The three flags all start false, so a default-built panel counts as not enabled.
    bool pWordWrap = false;
    bool pEnabled = false;
    bool pUseMaskColor = false;
    // The style and alignment choices are plain 32-bit numbers, so the type does not keep them
    // within any set of valid values.
    int32_t pBorderStyle = 0;
    int32_t pCaptionAlignment = 0;
    int32_t pPictureAlignment = 0;
    int32_t pAlignment = 0;
    // All eight colours start at 0.
    OleColor pBackColor = 0;
    OleColor pForeColor = 0;
    OleColor pHighlightColor = 0;
    OleColor pHighlightDkColor = 0;
    OleColor pShadowColor = 0;
    OleColor pShadowDkColor = 0;
    OleColor pBorderColor = 0;
    OleColor pMaskColor = 0;
    // Painter object reference, empty until assigned.
    rt::ObjPtr<pcmPainting> ioPaint;
    int pFontListener = 0;  // the font's change notice to this panel
};
