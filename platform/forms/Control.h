// Controls of a form: the properties every kind shares, and control arrays. Each kind has a class of its
// own with what only it has (Label.h, TextBox.h, ...); forms/Controls.h includes them all. A control object
// lives as long as its form object; its widget exists while the form's window is loaded, and touching any
// property loads the window.
#pragma once
#include <olectl.h>
#include <windef.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QRect;
class QWidget;

namespace forms {

class Form;

constexpr int32_t TwipsPerPixel = 15;

// Font as controls keep it; sizes in points. Tahoma, "MS Sans Serif" and the other dialog font names are
// drawn with DejaVu Sans Condensed (see README.md); other names go to fontconfig as given.
struct Font {
    std::string Name = "MS Sans Serif";
    float Size = 8.25f;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

enum class ControlKind {
    Label,
    CommandButton,
    TextBox,
    CheckBox,
    OptionButton,
    PictureBox,
    Image,
    Shape,
    Line,
    Timer,
    ListBox,
    UserControl,  // a class of its own, placed through UserControlSite<T>
    // Kinds with a class of their own (ListView.h, ImageList.h, ProgressBar.h, Menu.h).
    ListView,
    ImageList,
    ProgressBar,
    Menu
};

// MousePointer values.
constexpr int32_t vbDefault = 0;
constexpr int32_t vbArrow = 1;
constexpr int32_t vbCrosshair = 2;
constexpr int32_t vbIbeam = 3;
constexpr int32_t vbSizeAll = 15;
constexpr int32_t vbHourglass = 11;
constexpr int32_t vbNoDrop = 12;
constexpr int32_t vbArrowHourglass = 13;
constexpr int32_t vbArrowQuestion = 14;
constexpr int32_t vbCustom = 99;  // a pointing hand here, the link labels' picture

// CheckBox values.
constexpr int32_t vbUnchecked = 0;
constexpr int32_t vbChecked = 1;
constexpr int32_t vbGrayed = 2;

// TextBox ScrollBars, Alignment, Shape kinds, BorderStyle of controls, BackStyle.
constexpr int32_t vbSBNone = 0;
constexpr int32_t vbHorizontal = 1;
constexpr int32_t vbVertical = 2;
constexpr int32_t vbBoth = 3;
constexpr int32_t vbLeftJustify = 0;
constexpr int32_t vbRightJustify = 1;
constexpr int32_t vbCenter = 2;
constexpr int32_t vbShapeRectangle = 0;
constexpr int32_t vbShapeSquare = 1;
constexpr int32_t vbShapeOval = 2;
constexpr int32_t vbShapeCircle = 3;
constexpr int32_t vbShapeRoundedRectangle = 4;
constexpr int32_t vbShapeRoundedSquare = 5;
constexpr int32_t vbTransparent = 0;
constexpr int32_t vbOpaque = 1;

class Control {
  public:
    Control(Form* form, ControlKind kind, std::string name, int16_t index = -1);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Identity (no load needed).
    const std::string& Name() const { return mName; }
    int16_t Index() const { return mIndex; }  // -1 when not in a control array
    ControlKind Kind() const { return mKind; }
    Form& Parent() const { return *mForm; }

    // Events, kept across loads; a handler's untrapped run-time error ends the program (65535 is dropped).
    std::function<void()> Click, DblClick, Change, GotFocus, LostFocus, Resize;
    std::function<void(int16_t& KeyAscii)> KeyPress;  // KeyAscii 0 swallows the key

    // Common properties.
    virtual std::string Caption();
    virtual void SetCaption(const std::string& value);
    virtual std::string Text();  // kinds without a text of their own answer their Caption
    virtual void SetText(const std::string& value);
    std::string Tag();
    void SetTag(const std::string& value);
    virtual std::string ToolTipText();
    virtual void SetToolTipText(const std::string& value);
    bool Enabled();
    virtual void SetEnabled(bool value);
    bool Visible();  // the control's own setting, as the original reports it inside a hidden container
    void SetVisible(bool value);
    int32_t Left();  // twips, relative to the container
    int32_t Top();
    int32_t Width();
    int32_t Height();
    void SetLeft(int32_t twips);
    void SetTop(int32_t twips);
    void SetWidth(int32_t twips);
    void SetHeight(int32_t twips);
    void Move(int32_t left, int32_t top, int32_t width = -1, int32_t height = -1);  // -1 keeps the size
    forms::Font Font();
    void SetFont(const forms::Font& font);
    void SetFontName(const std::string& name);
    void SetFontSize(float points);
    void SetFontBold(bool value);
    void SetFontItalic(bool value);
    void SetFontUnderline(bool value);
    void SetForeColor(OLE_COLOR colour);
    void SetBackColor(OLE_COLOR colour);
    // Opaque or transparent (labels and shapes let what lies under them show through).
    void SetBackStyle(int32_t value);
    void SetBorderStyle(int32_t value);
    void SetTabIndex(int16_t value);  // later controls move up, as in the original
    bool TabStop();
    void SetTabStop(bool value);
    void SetFocus();  // error 5 when the control is hidden or disabled
    void SetMousePointer(int32_t value);
    void ZOrder(int32_t position = 0);  // 0 brings to front, 1 sends to back
    void Refresh();
    HWND hWnd();
    // Context help (Help.h): the number of the control's text in the program's help table.
    int32_t HelpContextID();
    void SetHelpContextID(int32_t value);
    // The picture of the vbCustom pointer: a cursor keeps its hot spot, an icon points with its centre.
    void SetMouseIcon(HICON icon);
    // What screen readers call the control (a picture's words); empty: text boxes and lists take the text
    // of their label (the one before them in tab order), other kinds their own caption.
    void SetAccessibleName(const std::string& value);
    // The control this one sits in (a PictureBox or user control), or nullptr for the form itself.
    Control* Container();
    void SetContainer(Control* container);

    // The live widget; nullptr while the window is not loaded (platform code and tests only).
    QWidget* Widget() const;

  protected:
    // What a kind starts with at each Load.
    struct DesignDefaults {
        bool tabStop = true;
        int32_t borderStyle = 0;
        bool windowColours = false;  // ForeColor and BackColor of the window's text area, not the button face
        bool clickOnRelease = false;  // Click from the mouse button's release (kinds without a click signal)
        bool holdsControls = false;   // may be the Container of other controls
    };
    virtual DesignDefaults Defaults() const { return {}; }
    // The kind's widget (nullptr for one without a window), made at each Load after the design state is
    // reset; a kind resets its own design state here too.
    virtual QWidget* CreateWidget(QWidget* /*parent*/) { return nullptr; }
    // The widget's own signals to the control's events (through Fire).
    virtual void ConnectEvents(QWidget* /*widget*/) {}
    virtual void DesignApplied() {}    // after the form's Design(), before Form_Load
    virtual void GeometryApplied() {}  // the widget took a new place or size
    // Pixels the widget reaches beyond the control's place on every side, its contents staying in that
    // place (a link's room for its focus frame).
    virtual int Room() const { return 0; }
    virtual void WidgetDestroyed() {}  // at Unload, before the widget goes
    // A change of caption or font: kinds that size themselves to their text follow it.
    virtual void TextChanged() {}
    // The caption as the widget shows it.
    virtual void ShowCaption(const std::string& /*caption*/) {}
    // Something drawn by the kind itself changed (colours, back style, border).
    virtual void LookChanged() {}
    virtual void ApplyBorderStyle(QWidget* widget, int32_t value);
    // Loads the form; the live widget (nullptr for a kind without a window).
    QWidget* LiveWidget() { return Live(); }
    // A slot that runs the handler `event` holds then, unless the window has been loaded again since (a
    // late signal of a retired widget reaches nobody).
    std::function<void()> Fire(std::function<void()>& event);
    // Puts a fresh widget in place of the live one (a text box turning multi-line), then connects it.
    void ReplaceWidget(QWidget* widget);
    void ApplyGeometry();
    QRect TargetGeometry() const;  // the stored place in pixels, with the widget's room around it
    // The caption kept by the control (the design state of kinds that do not keep it in their widget).
    const std::string& StoredCaption() const;
    void SetStoredSize(int32_t width, int32_t height);  // twips, applied to the widget

  private:
    friend class Form;
    friend class FormEvents;
    struct State;
    void Create(QWidget* parent);  // at Load, in declaration order
    void Destroy();                // at Unload: the widgets go with the window
    QWidget* Live();               // loads the form; the widget
    void ApplyFont();
    void ApplyPointer();
    void Connect();
    // Numbers the controls' TabIndex in this order and chains their widgets' focus the same way.
    static void ChainTabOrder(const std::vector<Control*>& order);

    Form* mForm;
    ControlKind mKind;
    std::string mName;
    int16_t mIndex;
    std::unique_ptr<State> mState;
};

[[noreturn]] void RaiseNoSuchElement(int32_t index);

// Elements 0..count-1 of one kind sharing a name; one handler per event receives the element's index.
template <class T>
class ControlArray {
  public:
    // Further arguments go to each element's constructor after its index (a menu's parent menu).
    template <class... Args>
    ControlArray(Form* form, const std::string& name, int16_t count, Args... args) {
        for (int16_t i = 0; i < count; ++i) mItems.push_back(std::make_unique<T>(form, name, i, args...));
    }
    T& operator()(int32_t index) {
        if (index < 0 || index >= static_cast<int32_t>(mItems.size())) RaiseNoSuchElement(index);
        return *mItems[static_cast<size_t>(index)];
    }
    T& operator[](int32_t index) { return (*this)(index); }
    int32_t Count() const { return static_cast<int32_t>(mItems.size()); }
    int32_t LBound() const { return 0; }
    int32_t UBound() const { return Count() - 1; }

    void OnClick(const std::function<void(int16_t)>& handler) { Each(&Control::Click, handler); }
    void OnDblClick(const std::function<void(int16_t)>& handler) { Each(&Control::DblClick, handler); }
    void OnChange(const std::function<void(int16_t)>& handler) { Each(&Control::Change, handler); }
    void OnGotFocus(const std::function<void(int16_t)>& handler) { Each(&Control::GotFocus, handler); }
    void OnLostFocus(const std::function<void(int16_t)>& handler) { Each(&Control::LostFocus, handler); }

  private:
    void Each(std::function<void()> Control::*event, const std::function<void(int16_t)>& handler) {
        for (auto& item : mItems) {
            const int16_t index = item->Index();
            (*item).*event = [handler, index] { handler(index); };
        }
    }
    std::vector<std::unique_ptr<T>> mItems;
};

}  // namespace forms
