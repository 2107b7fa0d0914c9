// The hyperlink label: a caption that opens a web address, a mail link or a document when clicked, shows
// a pointing hand, and draws its caption underlined in its highlight colour while the mouse is over it.
// With its TabStop on, Tab reaches it: it keeps the focus, shows a dotted focus frame round its caption and
// opens on Enter or Space as on a click; with TabStop off it hands the focus on to the next control.
// Private to the library; the login dialog places three (TabStop off).
//
//   forms::UserControlSite<pucHyperlinkLabel> hypLink{this, "hypLink"};
//   hypLink.SetProperties({{"caption", "Contact us"}, {"command", "mailto:support@kesmo.example"}});
//   hypLink.Events.Error = [](int32_t& ErrNum, std::string& ErrMsg) { ... };  // a failed launch
#pragma once
#include "forms/Form.h"
#include "forms/UserControl.h"

#include <rt/Variant.h>

#include <cstdint>
#include <functional>
#include <string>

class pucHyperlinkLabel : public forms::UserControl {
  public:
    // Raised to the container; arguments by reference.
    struct Events {
        std::function<void()> Click;
        std::function<void()> DblClick;
        std::function<void(int32_t& ErrNum, std::string& ErrMsg)> Error;
        std::function<void(int16_t& Button, int16_t& Shift, float& x, float& y)> MouseDown;
        std::function<void(int16_t& Button, int16_t& Shift, float& x, float& y)> MouseMove;
        std::function<void(int16_t& Button, int16_t& Shift, float& x, float& y)> MouseUp;
    };

    pucHyperlinkLabel();
    ~pucHyperlinkLabel() override;

    rt::ObjPtr<platform::gdi::StdFont> Font();
    void SetFont(const rt::ObjPtr<platform::gdi::StdFont>& New_Font);
    int32_t hDC();
    int32_t hWnd();
    OLE_COLOR ForeColor();
    OLE_COLOR HighlightColor();
    void SetHighlightColor(OLE_COLOR New_ForeColor);
    void SetForeColor(OLE_COLOR New_ForeColor);
    std::string Caption();
    void SetCaption(const std::string& New_Caption);
    OLE_COLOR BackColor();
    void SetBackColor(OLE_COLOR New_BackColor);
    std::string Command();
    void SetCommand(const std::string& New_Command);
    int16_t BorderStyle();
    void SetBorderStyle(int16_t New_BorderStyle);
    bool AutoSize();
    void SetAutoSize(bool NewVal);
    bool WordWrap();
    void SetWordWrap(bool NewVal);
    int32_t Alignment();
    void SetAlignment(int32_t NewVal);
    bool Enabled();
    void SetEnabled(bool NewVal);

    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;

    // The text a failed shell open is reported with (also for tests).
    std::string StartDocError(int32_t R);
    // Splits TXT at each Delim into Arr(1 To n) and returns n; a private text splitter nothing calls.
    int32_t FastParse(std::string TXT, rt::Array& Arr, const std::string& Delim,
                      const rt::Variant& DoTrim = rt::Variant::Missing());

  protected:
    void UserControl_Initialize() override;
    void UserControl_Resize() override;
    void UserControl_InitProperties() override;
    void UserControl_ReadProperties(forms::PropertyBag& PropBag) override;
    void UserControl_WriteProperties(forms::PropertyBag& PropBag) override;
    void UserControl_Click() override;
    void UserControl_DblClick() override;
    void UserControl_EnterFocus() override;
    void UserControl_ExitFocus() override;
    void UserControl_KeyDown(int16_t& KeyCode, int16_t& Shift) override;
    void UserControl_MouseDown(int16_t& Button, int16_t& Shift, float& X, float& Y) override;
    void UserControl_MouseMove(int16_t& Button, int16_t& Shift, float& X, float& Y) override;
    void UserControl_MouseUp(int16_t& Button, int16_t& Shift, float& X, float& Y) override;

  private:
    friend struct HyperlinkLabelTestAccess;

    void tmrHighlight_Timer();
    void PassFocusOn();
    int32_t FrameRoom();
    void DrawFocusFrame(int32_t Flags);
    int32_t BorderPixels(bool across);
    void UserControl_Paint();
    // The paint as a step of a property's writer.
    auto Paint() {
        return [this] { UserControl_Paint(); };
    }

    std::string Cap;
    std::string Cmnd;
    OLE_COLOR HCol = 0;
    OLE_COLOR NCol = 0;
    bool UMP = false;
    bool ASize = false;
    bool WWrap = false;
    int16_t TxtAlign = 0;
    int16_t Active = 0;
    bool Focused = false;  // holds the focus (TabStop on); not among the dumped members of error reports

    forms::OwnTimer tmrHighlight;
};
