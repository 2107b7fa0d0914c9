// Private parts of the form toolkit shared by its sources: state, the window class, custom widgets.
#pragma once
#include <windows.h>

#include <QCursor>
#include <QEventLoop>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "forms/Form.h"

namespace forms {

// Pixels from twips, to the nearest pixel, and back.
int ToPixels(int32_t twips);
int32_t ToTwips(int pixels);
// The drawn font for a font spec (dialog font names become DejaVu Sans Condensed).
QFont MapFont(const forms::Font& font);
QColor ToQColor(OLE_COLOR colour);
Qt::CursorShape CursorOf(int32_t mousePointer);
// A GDI icon as an image with its mask as transparency, a GDI bitmap as an opaque image; null for
// anything else.
QImage IconImage(HICON icon);
QImage BitmapImage(HBITMAP bitmap);
// The persistent image of a user control's surface; 0 for other widgets.
HBITMAP UserControlImage(QWidget* widget);
// Runs one event handler: an untrapped run-time error gets the default treatment, except 65535, which
// its raiser has already reported and which has no caller to go to.
void Dispatch(const std::function<void()>& handler);
// True while an event handler of a form or control runs (on the call stack of Dispatch).
bool InEventHandler();
// Starts watching the events that move the pointer or what lies under it, before a window of ours exists.
void WatchPointer();
// Called when the last loaded form has unloaded: ends the program's message loop.
void LastFormUnloaded();
// Where a pop-up menu opened without a place of its own appears while a right click made by the
// keyboard (Shift+F10, the menu key) runs; nullopt: at the mouse pointer.
void SetKeyboardMenuPoint(std::optional<QPoint> global);
std::optional<QPoint> KeyboardMenuPoint();
bool KeyboardMenuShown();  // a pop-up opened since the point was set
// With KESMO_UI_TRACE naming a file, appends a line there: where the focus went, which pop-up or help
// text opened (end-to-end runs read it; nothing is written otherwise).
void TraceKeys(const std::string& line);
// The original's shift state (1 Shift, 2 Ctrl, 4 Alt) and key code of a key (0 for keys it has none for).
int16_t ShiftOf(Qt::KeyboardModifiers modifiers);
int16_t KeyCodeOf(const QKeyEvent* event);
// The control whose own widget `w` is, or nullptr.
Control* ControlOfWidget(const QWidget* w);
// Makes sure the toolkit's providers are installed and Qt runs.
void StartToolkit();
// Installs the accessible interfaces of windows and self-drawn controls (once Qt's application runs, so
// they take precedence over Qt's own).
void InstallAccessibility();
// The widget property holding the AccessibleRole of a self-drawn surface.
inline constexpr char kAccessibleRole[] = "kesmoAccessibleRole";
// The active form (the active window, else the last form activated) when it is shown and is not
// `besides`; nullptr otherwise. What a modal window or message box shown without an owner belongs to.
Form* ActiveForm(const Form* besides = nullptr);

class FormEvents;

// The top-level window of a form.
class FormWindow : public QWidget {
  public:
    explicit FormWindow(Form* form);
    ~FormWindow() override;
    Form* form;
    // Held here rather than looked up among the children: FormEvents has no meta-object of its own, so a
    // typed child search would match whichever child comes first (a lowered control, say).
    FormEvents* events = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
};

// Mouse, key, focus and resize events of a form's controls, and Enter/Escape for its buttons.
class FormEvents : public QObject {
  public:
    FormEvents(Form* form, QObject* parent) : QObject(parent), mForm(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A retired window outlives its form until Qt deletes it: its late events reach nobody.
    void Detach() { mForm = nullptr; }

  private:
    // Alt and a label's access key: the focus goes to the control after the label in tab order.
    bool FocusByAccessKey(int key);
    bool PreviewKey(QObject* watched, int16_t& keyAscii);
    static bool IsMenuKey(const QKeyEvent* key);
    static void RightClickByKeyboard(QWidget* widget);
    bool OfferToUserControl(Control* control, QObject* watched, const QKeyEvent* key);

    Form* mForm;
    bool mResending = false;
    int mTakenKey = 0;  // the key a user control took at its last press (its repeats go there too)
};

// Picture boxes and images: a GDI bitmap or icon image drawn at its size, or stretched.
class ImageWidget : public QFrame {
  public:
    explicit ImageWidget(QWidget* parent) : QFrame(parent) {}
    HBITMAP bitmap = nullptr;
    QImage icon;
    bool stretch = false;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The dotted frame a focused control shows, drawn on `on` just inside `place`, in `colour`.
void DrawFocusFrame(QWidget* on, const QRect& place, const QColor& colour);

// Command buttons: with a picture (the graphical style) the picture stands centred above the caption.
class ButtonWidget : public QPushButton {
  public:
    explicit ButtonWidget(QWidget* parent) : QPushButton(parent) {}
    QImage picture;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void PaintPicture();
    void PaintFocusFrame();
};

// Labels: wrapped text that is taller than the label shows the lines that fit whole, the last one ending
// in "...", and the whole text as tool tip (unless the label has a tool tip of its own); no line is ever
// cut through its letters.
struct LabelLine;

// The application's style: the platform's look of disabled text (TextStyle.cpp); installed with the
// application, once.
void InstallToolkitStyle();
// A palette's disabled text colours as the platform's.
void DisabledTextColours(QPalette& palette);

class LabelWidget;
// Makes Qt's accessibility see the label as a link (Label::SetLink).
void RegisterLinkAccessibility(LabelWidget* label);

class LabelWidget : public QLabel {
  public:
    explicit LabelWidget(QWidget* parent);
    ~LabelWidget() override;
    QString ownToolTip;
    bool link = false;  // focusable, with a focus frame (Label::SetLink)
    // A link's room on every side between its text and its focus frame, in pixels: the widget reaches
    // that far beyond the label's place, the text stays in it.
    static constexpr int kLinkRoom = 2;
    QMargins LinkMargins() const;
    int linesPlaced = 0;  // times a caption was laid out from its words
    // Times wrapped text was measured at the label's width, or its lines that fit were worked out.
    mutable int wrapsLaidOut = 0;
    // The text as drawn: the caption, or its lines that fit with "..." at the end.
    QString ShownText() const;
    bool Elided() const { return ShownText() != text(); }
    // Height in pixels the wrapped text needs at the label's width.
    int NeededHeight() const;
    // The size of the text on one line, as sizeHint() gives it; measured once where sizeHint() would lay
    // the text out three times (for its minimum size as well).
    QSize OneLineSize();
    void Refit();  // after a change of text, font or size: the tool tip follows the elision

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void PaintText(QPaintEvent* event);
    // Plain text on one line without word wrap, frame, margins, indent, access key or picture: what
    // sizeHint() measures as one line of text.
    bool OneLineText() const;
    // Such text that is also drawn and measured from words shaped once per font (see Toolkit.cpp); false
    // where QLabel itself must measure or draw it.
    bool PlainLine() const;
    bool PaintWords();
    // The caption laid out from its words, kept while its text and font stay the same, so measuring and
    // painting it again costs no layout; null where the words cannot lay it out.
    const LabelLine* Line();

    std::unique_ptr<LabelLine> mLine;
    QString mLineText;
    bool mLineKept = false;  // mLine answers for mLineText in the widget's font

    // The wrapped text's measure and lines as last laid out: a label is asked for them at each change of
    // anything (a tool tip, a paint) while its text, font and width mostly stay the same.
    struct Wrapped {
        QString text;
        QFont font;
        int flags = 0;
        int width = -1;     // -1: nothing kept
        int height = 0;     // the text's at that width
        int shownFor = -1;  // the contents' height `shown` answers for; -1: none
        QString shown;
    };
    // The text's lines that fit whole in `area`, the last ending in "..." where more text follows.
    QString ElidedLines(const QRect& area) const;
    // mWrapped for the label as it is now.
    Wrapped& WrappedNow() const;
    mutable Wrapped mWrapped;
};

// Shapes and lines.
class ShapeWidget : public QWidget {
  public:
    explicit ShapeWidget(QWidget* parent, bool line);
    bool line;
    int32_t shape = vbShapeRectangle;
    QColor border = Qt::black;
    QColor fill = Qt::black;
    bool filled = false;
    int borderWidth = 1;
    bool lineDown = true;  // a line from top left to bottom right, else bottom left to top right

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Progress bars: the range and value shown, as the classic blocks or smooth.
class ProgressWidget : public QWidget {
  public:
    explicit ProgressWidget(QWidget* parent);
    float min = 0, max = 100, value = 0;
    bool smooth = false;
    // What the bar shows at its size: the filled pixels when smooth, else the blocks started (a started
    // block is drawn whole). A change that leaves it the same needs no paint.
    int Shown() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int Filled(const QRect& inner) const;
};

struct Form::State {
    QPointer<FormWindow> window;
    bool loading = false;
    bool unloading = false;
    bool shownOnce = false;
    bool tabOrderSet = false;  // TabIndex set since Load: else the first Show orders by reading order
    uint32_t generation = 0;
    QEventLoop* modalLoop = nullptr;
    // Design state of the window, reset at each Load.
    std::string tag;
    forms::Font font;
    std::optional<OLE_COLOR> backColor;
    int32_t borderStyle = vbSizable;
    bool controlBox = true;
    bool minButton = true;
    bool maxButton = true;
    int32_t startUpPosition = vbStartUpWindowsDefault;
    int32_t mousePointer = vbDefault;
    bool whatsThisButton = false;
    bool keyPreview = false;
    // The control that had the focus when code disabled or hid it: enabling or showing it again gives the
    // focus back while it is still where that left it (focusInPlace).
    QPointer<QWidget> focusOfDisabled;
    QPointer<QWidget> focusInPlace;
    // The window this one was last shown over (nullptr: none): it makes this one a dialog.
    QPointer<FormWindow> owner;
};

struct Control::State {
    QPointer<QWidget> widget;
    uint32_t generation = 0;
    Control* container = nullptr;
    int32_t left = 0, top = 0, width = 1200, height = 375;
    std::string caption, tag;
    std::optional<forms::Font> font;
    std::optional<OLE_COLOR> foreColor, backColor;
    int16_t tabIndex = 0;
    int32_t mousePointer = vbDefault;
    int32_t backStyle = vbOpaque;
    int32_t borderStyle = 0;
    bool visible = true, enabled = true, tabStop = true;
    int32_t helpContextId = 0;
    std::optional<QCursor> mouseIcon;
};

// Label and text box alignment: vbLeftJustify, vbRightJustify, vbCenter (380 for others).
Qt::Alignment AlignmentOf(int32_t value);
void CheckAlignment(int32_t value);

}  // namespace forms
