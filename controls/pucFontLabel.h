// The program's formatted label: a user control whose caption carries formatting commands between
// delimiter characters ("|B=1|Next |B=0|button", "|BR|", "|color=q12|", "|size=12|", ...), painted word
// by word into its persistent image; wraps at its width or grows to fit (AutoSize, WordWrap).
#pragma once
#include <forms/UserControl.h>
#include <gdi/StdFont.h>
#include <gdi/StdPicture.h>
#include <rt/ObjPtr.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/Handles.h"

namespace qlt {
class Trap;
}
namespace controls {
struct FontLabelRun;
struct FontLabelWord;
}  // namespace controls

class pucFontLabel : public forms::UserControl {
  public:
    using OleColor = controls::OleColor;
    using FontRef = rt::ObjPtr<platform::gdi::StdFont>;
    using PictureRef = rt::ObjPtr<platform::gdi::StdPicture>;

    // The label's events, in the order of its event list; mouse arguments by reference.
    struct Events {
        std::function<void()> Changed;
        std::function<void()> Click;
        std::function<void()> DblClick;
        std::function<void(int16_t& Button, int16_t& Shift, float& X, float& Y)> MouseDown;
        std::function<void(int16_t& Button, int16_t& Shift, float& X, float& Y)> MouseMove;
        std::function<void(int16_t& Button, int16_t& Shift, float& X, float& Y)> MouseUp;
    };

    pucFontLabel() { SetForwardFocus(true); }

    // The public interface, in its order.
    bool Redraw();
    void SetRedraw(bool Redraw);
    bool Enabled();
    void SetEnabled(bool Enabled);
    int32_t MousePointer();
    void SetMousePointer(int32_t MousePointer);
    PictureRef MouseIcon();
    void SetMouseIcon(const PictureRef& MouseIcon);
    int32_t hWnd();
    int32_t hDC();
    OleColor BackColor();
    void SetBackColor(OleColor BackColor);
    OleColor ForeColor();
    void SetForeColor(OleColor ForeColor);
    std::string Caption();
    void SetCaption(const std::string& Caption);
    // Paints the caption (nothing while Redraw is False).
    void Refresh();
    FontRef Font();
    void SetFont(const FontRef& Font);
    std::string Delimiter();
    void SetDelimiter(const std::string& Delimiter);
    bool AutoSize();
    void SetAutoSize(bool AutoSize);
    bool WordWrap();
    void SetWordWrap(bool WordWrap);
    int32_t BorderStyle();
    void SetBorderStyle(int32_t BorderStyle);
    int32_t BackStyle();
    void SetBackStyle(int32_t BackStyle);

    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;
    const std::vector<forms::EventInfo>& EventInfos() const override;

  protected:
    ~pucFontLabel() override;
    void UserControl_Click() override;
    void UserControl_DblClick() override;
    void UserControl_Initialize() override;
    void UserControl_InitProperties() override;
    void UserControl_MouseDown(int16_t& Button, int16_t& Shift, float& X, float& Y) override;
    void UserControl_MouseMove(int16_t& Button, int16_t& Shift, float& X, float& Y) override;
    void UserControl_MouseUp(int16_t& Button, int16_t& Shift, float& X, float& Y) override;
    void UserControl_ReadProperties(forms::PropertyBag& PropBag) override;
    void UserControl_Resize() override;
    void UserControl_Show() override;
    void UserControl_WriteProperties(forms::PropertyBag& PropBag) override;

  private:
    [[noreturn]] void zRaiseError(int32_t ErrNumber, std::string Message,
                                  const std::vector<rt::Variant>& Args = {});
    void pFont_FontChanged(const std::string& PropertyName);
    int32_t zBorderOffset();
    void AttachFont(const FontRef& font);
    void StoreCaption(const std::string& Caption);
    // The caption as screen readers read it: its words and line breaks, without commands or access-key marks.
    std::string PlainText() const;
    void PaintLook();
    std::string LookKey();
    std::string LayoutKey();
    void KeepPaintedLook();
    bool LookPainted();
    void PaintLaidOut();

    struct LaidOut;
    // The steps of Refresh, in the order of their statements; each reports through Refresh's trap.
    void PlaceWord(controls::FontLabelRun& Run, qlt::Trap& qltTrap_);
    void PaintWord(controls::FontLabelRun& Run, qlt::Trap& qltTrap_, const controls::FontLabelWord& Placing);
    void AdvanceWord(controls::FontLabelRun& Run, qlt::Trap& qltTrap_);
    void EndWord(controls::FontLabelRun& Run, qlt::Trap& qltTrap_);
    void FillBack(controls::FontLabelRun& Run, qlt::Trap& qltTrap_);
    void PaintPlaced(controls::FontLabelRun& Run, qlt::Trap& qltTrap_, bool Quietly);
    void StartLayout(controls::FontLabelRun& Run, qlt::Trap& qltTrap_);
    void RunCommand(controls::FontLabelRun& Run, qlt::Trap& qltTrap_);
    void LayOut(controls::FontLabelRun& Run, qlt::Trap& qltTrap_);
    void FinishPaint(controls::FontLabelRun& Run, qlt::Trap& qltTrap_,
                     const std::shared_ptr<LaidOut>& Pending);

    FontRef pFont;
    OleColor pBackColor = 0;
    OleColor pForeColor = 0;
    std::string pCaption;
    std::string pDelimiter;
    bool pAutoSize = false;
    bool pWordWrap = false;
    bool pEnabled = false;
    bool pRedraw = false;
    int32_t pBackStyle = 0;
    int32_t pBorderStyle = 0;
    int pFontListener = 0;    // the font's change notice to this label
    std::string mPaintedKey;  // the look the image shows (or will once shown), "" when not known
    // A layout made while the label was hidden, its words to be painted when it shows.
    std::shared_ptr<LaidOut> mLaidOut;
    // The layout of the last paint made at once, for a paint that changes only Enabled.
    std::shared_ptr<LaidOut> mLastLayout;
};
