// User controls in real (offscreen) windows: notification order, stored settings, ambient properties,
// the Extender, events with by-reference arguments, the persistent image, mouse, children placed in
// twips, drawing put off while hidden, OLE drops, member descriptions and the numbers a control passes
// through.
#include <windows.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include <string>
#include <vector>

#include "core/Bstr.h"
#include "forms/Form.h"
#include "forms/PictureBox.h"
#include "forms/UserControl.h"
#include "forms/UserControlTestHooks.h"
#include "rt/ObjPtr.h"

namespace {

std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// A small user control: a caption and a number kept in its settings, a Changing event whose Cancel
// argument the container may set, and a log of its notifications.
class ucSample : public forms::UserControl {
  public:
    struct Events {
        std::function<void(int16_t& Cancel, std::string& NewCaption)> Changing;
        std::function<void(int16_t& Button, int16_t& Shift, float& x, float& y)> MouseDown;
        std::function<void()> Click;
    };

    std::string Caption() const { return mCaption; }
    void SetCaption(const std::string& value) {
        int16_t cancel = 0;
        std::string text = value;
        RaiseEvent(&Events::Changing, cancel, text);
        if (cancel) return;
        mCaption = text;
        PropertyChanged("Caption");
    }
    int32_t Level() const { return mLevel; }
    void SetLevel(int32_t value) {
        mLevel = value;
        PropertyChanged("Level");
    }
    using UserControl::KeepLook;
    using UserControl::ShowLook;
    std::vector<forms::AmbientProperties> Seen;
    std::vector<std::string> Dropped;
    std::vector<int16_t> DragStates;
    int32_t DropEffectAnswer = forms::vbDropEffectCopy;

    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info(
            "ucSample",
            {rt::described(rt::propget("Caption", 0, &ucSample::Caption), "The text shown."),
             rt::described(rt::propput("Caption", 0, &ucSample::SetCaption, {"value"}), "The text shown."),
             rt::propget("Level", 1, &ucSample::Level)});
        return info;
    }

  protected:
    void UserControl_Initialize() override { Log().push_back("Initialize"); }
    void UserControl_InitProperties() override {
        Log().push_back("InitProperties");
        mCaption = Ambient().DisplayName;
    }
    void UserControl_ReadProperties(forms::PropertyBag& PropBag) override {
        Log().push_back("ReadProperties");
        mCaption = PropBag.ReadProperty("Caption", "").AsString();
        mLevel = PropBag.ReadProperty("Level", 7).AsLong();
        Seen.push_back(Ambient());
    }
    void UserControl_WriteProperties(forms::PropertyBag& PropBag) override {
        PropBag.WriteProperty("Caption", mCaption, "");
        PropBag.WriteProperty("Level", mLevel, 7);
    }
    void UserControl_Resize() override {
        Log().push_back("Resize " + std::to_string(ScaleWidth()) + "x" + std::to_string(ScaleHeight()));
    }
    void UserControl_Show() override { Log().push_back("Show"); }
    void UserControl_Terminate() override { Log().push_back("Terminate"); }
    void UserControl_Click() override {
        Log().push_back("Click");
        RaiseEvent(&Events::Click);
    }
    void UserControl_MouseDown(int16_t& Button, int16_t& Shift, float& x, float& y) override {
        Log().push_back("MouseDown");
        RaiseEvent(&Events::MouseDown, Button, Shift, x, y);
    }
    void UserControl_MouseUp(int16_t&, int16_t&, float&, float&) override { Log().push_back("MouseUp"); }
    void UserControl_DblClick() override { Log().push_back("DblClick"); }
    void UserControl_OLEDragOver(rt::ObjPtr<forms::DataObject>&, int32_t& Effect, int16_t&, int16_t&, float&,
                                 float&, int16_t& State) override {
        DragStates.push_back(State);
        Effect = DropEffectAnswer;
    }
    void UserControl_OLEDragDrop(rt::ObjPtr<forms::DataObject>& Data, int32_t& Effect, int16_t&, int16_t&,
                                 float&, float&) override {
        if (Data->GetFormat(forms::vbCFText))
            Dropped.push_back("text:" + Data->GetData(forms::vbCFText).AsString());
        for (const auto& f : Data->Files()) Dropped.push_back("file:" + f);
        Effect = DropEffectAnswer;
    }

  private:
    std::string mCaption;
    int32_t mLevel = 0;
};

class frmHost : public forms::Form {
  public:
    forms::UserControlSite<ucSample> ucOne{this, "ucOne"};
    forms::UserControlSite<ucSample> ucNew{this, "ucNew"};
    forms::Label lblInside{this, "lblInside"};
    bool DesignMode = false;

  protected:
    void Design() override {
        SetClientSize(6000, 3000);
        SetFont({"Tahoma", 9.75f, true});
        ucOne.Move(150, 300, 3000, 1500);
        ucOne.SetTag("first");
        ucOne.SetProperties({{"caption", "Stored caption"}, {"LEVEL", 3}});
        ucNew.Move(3300, 300, 1500, 600);
        lblInside.SetContainer(&ucOne);
        lblInside.Move(150, 75, 1200, 300);
        lblInside.SetCaption("Inside");
    }
};

TEST(PropertyBag, NamesIgnoreCaseAndDefaultsAreNotStored) {
    auto bag = rt::New<forms::PropertyBag>();
    bag->WriteProperty("Margin", int16_t(3), int32_t(3));  // equal to its default: not stored
    bag->WriteProperty("Caption", "Header", "");
    bag->WriteProperty("BackColor", int32_t(0x8000000F), int32_t(0x8000000F));
    bag->WriteProperty("Enabled", false, true);
    bag->WriteProperty("Picture", rt::Variant(nullptr), rt::Variant(nullptr));
    ASSERT_EQ(bag->Settings().size(), 2u);
    EXPECT_EQ(bag->ReadProperty("CAPTION", "").AsString(), "Header");
    EXPECT_FALSE(bag->ReadProperty("enabled", true).AsBoolean());
    EXPECT_EQ(bag->ReadProperty("Margin", int16_t(3)).AsLong(), 3);
    EXPECT_TRUE(bag->ReadProperty("Missing").IsEmpty());
    // Writing the default again removes a stored value.
    bag->WriteProperty("caption", "", "");
    EXPECT_EQ(bag->ReadProperty("Caption", "not stored").AsString(), "not stored");
    // Values that cannot be compared with their default are stored.
    bag->WriteProperty("Mixed", "3", rt::Variant(nullptr));
    EXPECT_EQ(bag->ReadProperty("mixed", "not stored").AsString(), "3");
}

// Names beyond ASCII match as LCase lowers them: letters with accents, and the dotted capital I as "i".
TEST(PropertyBag, NamesBeyondAsciiMatchAsLCaseLowersThem) {
    auto bag = rt::New<forms::PropertyBag>();
    bag->WriteProperty("Größe", int32_t(7), int32_t(0));
    bag->WriteProperty("Title\xC4", "t", "");  // an invalid byte: compared as it is
    bag->WriteProperty(
        "\xC4\xB0"
        "d",
        "dotted", "");
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"GRÖßE", "7"},
                 {"größe", "7"},
                 {"GROSSE", "none"},
                 {"title\xC4", "t"},
                 {"TITLE\xC3", "none"},
                 {"id", "dotted"},
                 {"ID", "dotted"},
                 {"\xC4\xB1"
                  "d",
                  "none"}};
    for (const auto& c : cases) EXPECT_EQ(bag->ReadProperty(c.name, "none").AsString(), c.value) << c.name;
}

TEST(UserControl, NotificationsRunInThePlatformsOrder) {
    Log().clear();
    {
        auto form = rt::New<frmHost>();
        form->Load();
        form->Show();
        QApplication::processEvents();
        form->Unload();
    }
    const std::vector<std::string> expected = {
        "Initialize",    "Initialize", "ReadProperties", "Resize 200x100", "InitProperties",
        "Resize 100x40", "Show",       "Show",           "Terminate",      "Terminate"};
    EXPECT_EQ(Log(), expected);
}

TEST(UserControl, StoredSettingsAmbientAndExtender) {
    auto form = rt::New<frmHost>();
    form->Load();
    ucSample& one = *form->ucOne;
    EXPECT_EQ(one.Caption(), "Stored caption");
    EXPECT_EQ(one.Level(), 3);
    EXPECT_EQ(form->ucNew->Caption(), "ucNew");  // a newly placed control: InitProperties
    EXPECT_EQ(form->ucNew->Level(), 0);
    ASSERT_EQ(one.Seen.size(), 1u);
    EXPECT_EQ(one.Seen[0].DisplayName, "ucOne");
    EXPECT_TRUE(one.Seen[0].UserMode);
    EXPECT_EQ(one.Seen[0].Font->Name(), "Tahoma");
    EXPECT_TRUE(one.Seen[0].Font->Bold());
    EXPECT_DOUBLE_EQ(one.Seen[0].Font->Size(), 9.75);

    forms::Control& ext = one.Extender();
    EXPECT_EQ(ext.Name(), "ucOne");
    EXPECT_EQ(ext.Left(), 150);
    EXPECT_EQ(ext.Top(), 300);
    EXPECT_EQ(ext.Width(), 3000);
    EXPECT_EQ(ext.Height(), 1500);
    EXPECT_EQ(ext.Tag(), "first");
    EXPECT_TRUE(ext.Visible());
    Log().clear();
    ext.SetHeight(900);  // through the Extender: one Resize at once, though the window is hidden
    EXPECT_EQ(Log(), std::vector<std::string>{"Resize 200x60"});
    EXPECT_EQ(one.ScaleHeight(), 60);

    // Settings written back: defaults left out, changes announced.
    one.SetLevel(7);
    one.SetCaption("Changed");
    one.SetLevel(7);  // named once in the dirty list
    auto saved = form->ucOne.SaveProperties();
    ASSERT_EQ(saved->Settings().size(), 1u);
    EXPECT_EQ(saved->ReadProperty("Caption").AsString(), "Changed");
    EXPECT_EQ(form->ucOne.ChangedProperties(), (std::vector<std::string>{"Level", "Caption"}));
    form->Unload();
}

// A place the surface already has in pixels tells the control nothing, yet the twips given read back;
// a change of size is one Resize, a change of place alone none.
TEST(UserControl, PlacesInTheSamePixelsRaiseNoResize) {
    auto form = rt::New<frmHost>();
    form->Load();
    forms::Control& ext = form->ucOne;  // the site: what the Extender reaches
    struct Step {
        const char* what;
        int32_t left, top, width, height;
        std::vector<std::string> log;
        QRect pixels;
    };
    const Step steps[] = {
        {"the same place", 150, 300, 3000, 1500, {}, {10, 20, 200, 100}},
        {"twips inside the same pixels", 155, 305, 3005, 1505, {}, {10, 20, 200, 100}},
        {"moved only", 300, 450, 3005, 1505, {}, {20, 30, 200, 100}},
        {"taller", 300, 450, 3005, 1530, {"Resize 200x102"}, {20, 30, 200, 102}},
        {"wider and moved", 15, 15, 3300, 1530, {"Resize 220x102"}, {1, 1, 220, 102}},
        {"back to the design", 150, 300, 3000, 1500, {"Resize 200x100"}, {10, 20, 200, 100}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Log().clear();
        ext.Move(step.left, step.top, step.width, step.height);
        EXPECT_EQ(Log(), step.log);
        EXPECT_EQ(ext.Left(), step.left);
        EXPECT_EQ(ext.Top(), step.top);
        EXPECT_EQ(ext.Width(), step.width);
        EXPECT_EQ(ext.Height(), step.height);
        EXPECT_EQ(ext.Widget()->geometry(), step.pixels);
    }
    // One property at a time: the same height twice, then a new one.
    Log().clear();
    ext.SetHeight(1500);
    ext.SetHeight(1500);
    ext.SetHeight(900);
    ext.SetHeight(900);
    EXPECT_EQ(Log(), std::vector<std::string>{"Resize 200x60"});
    form->Unload();
}

TEST(UserControl, DesignViewAnswersUserModeFalse) {
    auto form = rt::New<frmHost>();
    form->ucOne.SetUserMode(false);
    form->Load();
    EXPECT_FALSE(form->ucOne->Seen.at(0).UserMode);
    form->Unload();
}

TEST(UserControl, AmbientAndExtenderBeforeSitingRaise398) {
    auto lone = rt::New<ucSample>();
    for (auto call : {std::function<void()>([&] { lone->Ambient(); }),
                      std::function<void()>([&] { lone->Extender(); })}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const rt::Error& e) {
            EXPECT_EQ(e.Number(), 398);
        }
    }
    lone->PropertyChanged("Caption");  // nothing to tell: no error
}

TEST(UserControl, EventsPassArgumentsByReference) {
    auto form = rt::New<frmHost>();
    int16_t seenCancel = -1;
    form->ucOne.Events.Changing = [&](int16_t& Cancel, std::string& NewCaption) {
        seenCancel = Cancel;
        if (NewCaption == "refuse")
            Cancel = 1;
        else
            NewCaption += " (checked)";
    };
    form->ucOne->SetCaption("refuse");
    EXPECT_EQ(seenCancel, 0);
    EXPECT_EQ(form->ucOne->Caption(), "Stored caption");
    form->ucOne->SetCaption("Welcome");
    EXPECT_EQ(form->ucOne->Caption(), "Welcome (checked)");
    // The handlers belong to the site and outlast an unload.
    form->Unload();
    form->ucOne->SetCaption("again");
    EXPECT_EQ(form->ucOne->Caption(), "again (checked)");
    form->Unload();
}

QImage Grab(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(UserControl, PersistentImageIsWhatTheWindowShows) {
    auto form = rt::New<frmHost>();
    form->Show();
    ucSample& one = *form->ucOne;
    HDC dc = one.hDC();
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{10, 20, 30, 25};
    FillRect(dc, &r, red);
    // GetDC of the control's window draws into the same image.
    HDC windowDC = GetDC(one.hWnd());
    ASSERT_NE(windowDC, nullptr);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT b{0, 0, 5, 5};
    FillRect(windowDC, &b, blue);
    ReleaseDC(one.hWnd(), windowDC);
    DeleteObject(red);
    DeleteObject(blue);
    one.Refresh();
    const QImage shown = Grab(form->ucOne.Widget());
    EXPECT_EQ(shown.pixel(10, 20), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(29, 24), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(30, 24),
              qRgb(192, 192, 192));  // a new image starts in the back colour (button face)
    EXPECT_EQ(shown.pixel(4, 4), qRgb(0, 0, 255));
    // The form's label placed on the control in twips sits on its surface.
    QWidget* label = form->lblInside.Widget();
    EXPECT_EQ(label->parentWidget(), form->ucOne.Widget());
    EXPECT_EQ(label->geometry(), QRect(10, 5, 80, 20));
    // Growing keeps what was drawn.
    form->ucOne.SetWidth(4500);
    EXPECT_EQ(forms::ImageOf(one).pixel(10, 20), qRgb(255, 0, 0));
    EXPECT_EQ(forms::ImageOf(one).width(), 300);
    EXPECT_EQ(forms::ImageOf(one).pixel(299, 20),
              qRgb(192, 192, 192));  // the new part starts in the back colour
    const int high = forms::ImageOf(one).height();
    form->ucOne.SetHeight(form->ucOne.Height() + 300);
    ASSERT_EQ(forms::ImageOf(one).height(), high + 20);
    EXPECT_EQ(forms::ImageOf(one).pixel(10, 20), qRgb(255, 0, 0));
    EXPECT_EQ(forms::ImageOf(one).pixel(4, 4), qRgb(0, 0, 255));
    EXPECT_EQ(forms::ImageOf(one).pixel(10, high + 19), qRgb(192, 192, 192));
    EXPECT_EQ(forms::ImageOf(one).pixel(299, high), qRgb(192, 192, 192));
    // The image follows the surface; what was drawn beyond a smaller one shows again when it grows back.
    form->ucOne.SetWidth(1500);
    EXPECT_EQ(one.ScaleWidth(), 100);
    EXPECT_EQ(forms::ImageOf(one).width(), 100);
    EXPECT_EQ(forms::ImageOf(one).pixel(10, 20), qRgb(255, 0, 0));
    form->ucOne.SetWidth(4500);
    EXPECT_EQ(forms::ImageOf(one).width(), 300);
    EXPECT_EQ(forms::ImageOf(one).pixel(10, 20), qRgb(255, 0, 0));
    EXPECT_EQ(forms::ImageOf(one).pixel(200, 20), qRgb(192, 192, 192));
    form->Unload();
}

// The surface's fill style is transparent (a shape is an outline); its image shows inside its border, and
// a surface growing a row at a time keeps every row drawn while each new row starts in the back colour.
TEST(UserControl, OutlinesBorderAndGrowingImage) {
    auto form = rt::New<frmHost>();
    form->Show();
    ucSample& one = *form->ucOne;
    SetBkColor(one.hDC(), RGB(0, 0, 255));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT all{0, 0, one.ScaleWidth(), one.ScaleHeight()};
    FillRect(one.hDC(), &all, green);
    RoundRect(one.hDC(), 10, 10, 60, 40, 8, 8);
    RoundRect(one.hDC(), 70, 10, 90, 40, 0, 0);
    one.Refresh();
    QImage image = forms::ImageOf(one);
    EXPECT_EQ(image.pixel(30, 10), qRgb(0, 0, 0));  // the outline in the default pen
    EXPECT_EQ(image.pixel(30, 25), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(80, 25), qRgb(0, 255, 0));

    // Border style 1: the image fills the inside and no more, however large it was before.
    form->ucOne.Move(150, 300, 6000, 2000);
    FillRect(one.hDC(), &all, green);
    form->ucOne.Move(150, 300, 1500, 600);
    one.SetBorderStyle(1);
    RECT inner{0, 0, one.ScaleWidth(), one.ScaleHeight()};
    FillRect(one.hDC(), &inner, green);
    one.Refresh();
    const QImage shown = Grab(form->ucOne.Widget());
    ASSERT_EQ(shown.size(), QSize(100, 40));
    EXPECT_EQ(forms::ImageOf(one).size(), QSize(96, 36));
    for (int x = 0; x < shown.width(); ++x)
        for (int y : {0, 1, shown.height() - 2, shown.height() - 1})
            EXPECT_NE(shown.pixel(x, y), qRgb(0, 255, 0)) << x << "," << y;
    for (int y = 0; y < shown.height(); ++y)
        for (int x : {0, 1, shown.width() - 2, shown.width() - 1})
            EXPECT_NE(shown.pixel(x, y), qRgb(0, 255, 0)) << x << "," << y;
    EXPECT_EQ(shown.pixel(2, 2), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(97, 37), qRgb(0, 255, 0));
    one.SetBorderStyle(0);

    // What was drawn beyond the image shows when it grows over it, until Cls clears all.
    form->ucOne.Move(150, 300, 1500, 300);
    EXPECT_EQ(forms::ImageOf(one).pixel(50, 15), qRgb(0, 255, 0));
    one.Cls();
    // One row at a time, each drawn in its own shade as it comes.
    form->ucOne.Move(150, 300, 1500, 15);
    for (int row = 1; row < 300; ++row) {
        form->ucOne.SetHeight((row + 1) * 15);
        ASSERT_EQ(one.ScaleHeight(), row + 1);
        EXPECT_EQ(forms::ImageOf(one).pixel(50, row) & 0xFFFFFF, 0xC0C0C0u) << row;  // new: the back colour
        HBRUSH shade = CreateSolidBrush(RGB(row & 0xFF, 0, 0));
        RECT line{0, row, 100, row + 1};
        FillRect(one.hDC(), &line, shade);
        DeleteObject(shade);
    }
    image = forms::ImageOf(one);
    ASSERT_EQ(image.size(), QSize(100, 300));
    for (int row = 1; row < 300; ++row) EXPECT_EQ(image.pixel(99, row), qRgb(row & 0xFF, 0, 0)) << row;
    DeleteObject(green);
    form->Unload();
}

// A kept look comes back pixel for pixel while the image keeps the size it was kept at; two are kept.
TEST(UserControl, KeptLooksComeBackWhileTheSizeHolds) {
    auto form = rt::New<frmHost>();
    form->Show();
    forms::DoEvents();
    ucSample& one = *form->ucOne;
    const auto Fill = [&](COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT all{0, 0, one.ScaleWidth(), one.ScaleHeight()};
        FillRect(one.hDC(), &all, brush);
        DeleteObject(brush);
        one.Refresh();
    };
    Fill(RGB(255, 0, 0));
    one.KeepLook("red");
    const QImage red = forms::ImageOf(one);
    Fill(RGB(0, 0, 255));
    one.KeepLook("blue");
    Fill(RGB(0, 255, 0));
    EXPECT_FALSE(one.ShowLook("green"));
    EXPECT_EQ(forms::ImageOf(one).pixel(5, 5), qRgb(0, 255, 0));
    ASSERT_TRUE(one.ShowLook("red"));
    EXPECT_EQ(forms::ImageOf(one), red);
    forms::DoEvents();
    EXPECT_EQ(Grab(form->ucOne.Widget()).pixel(150, 60), qRgb(255, 0, 0));  // beside the label on it
    ASSERT_TRUE(one.ShowLook("blue"));
    EXPECT_EQ(forms::ImageOf(one).pixel(5, 5), qRgb(0, 0, 255));
    // A third key drops the older of the two.
    Fill(RGB(0, 255, 0));
    one.KeepLook("green");
    EXPECT_FALSE(one.ShowLook("red"));
    EXPECT_TRUE(one.ShowLook("blue"));
    // A grown image is not what was kept.
    form->ucOne.SetWidth(form->ucOne.Width() + 300);
    EXPECT_FALSE(one.ShowLook("blue"));
    // The image follows a smaller surface: its look is kept, and not shown once the size changed.
    form->ucOne.SetWidth(1500);
    one.KeepLook("small");
    EXPECT_TRUE(one.ShowLook("small"));
    form->ucOne.SetWidth(1530);
    EXPECT_FALSE(one.ShowLook("small"));
    form->Unload();
}

// A control whose drawing fills its whole image and whose Show draws it (unless told not to), putting its
// drawing off while it is hidden; it notes the size of every drawing and counts its Resize notifications.
class ucRedrawn : public forms::UserControl {
  public:
    struct Events {};
    std::vector<std::string> Drawn;
    int Resized = 0;
    bool ShowDraws = true;
    void Redraw() {
        if (PutOffPaint([this] { Redraw(); })) return;
        HBRUSH brush = CreateSolidBrush(RGB(0, 128, 0));
        RECT all{0, 0, ScaleWidth(), ScaleHeight()};
        FillRect(hDC(), &all, brush);
        DeleteObject(brush);
        Drawn.push_back(std::to_string(ScaleWidth()) + "x" + std::to_string(ScaleHeight()));
        Refresh();
    }
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info("ucRedrawn", {});
        return info;
    }

  protected:
    void UserControl_Resize() override {
        ++Resized;
        Redraw();
    }
    void UserControl_Show() override {
        if (ShowDraws) Redraw();
    }
};

class frmRedrawn : public forms::Form {
  public:
    forms::PictureBox picPage{this, "picPage"};
    forms::UserControlSite<ucRedrawn> ucDrawn{this, "ucDrawn"};
    forms::UserControlSite<ucRedrawn> ucOnPage{this, "ucOnPage"};

  protected:
    void Design() override {
        SetClientSize(6000, 3000);
        ucDrawn.Move(0, 0, 1500, 600);
        picPage.Move(0, 900, 6000, 2000);
        ucOnPage.SetContainer(&picPage);
        ucOnPage.Move(0, 0, 1500, 600);
    }
};

using Sizes = std::vector<std::string>;

// A drawing put off while hidden runs once: when the image is read or drawn on through its window, else when
// the control shows, where its Show draws it and the put-off drawing is dropped (it runs after a Show that
// draws nothing). Every size is still told.
TEST(UserControl, PutOffPaintDrawsOnceWhenShownOrRead) {
    auto form = rt::New<frmRedrawn>();
    form->Load();
    ucRedrawn& uc = *form->ucDrawn;
    const int told = uc.Resized;
    for (int width : {1800, 2100, 2400}) form->ucDrawn.SetWidth(width);
    EXPECT_EQ(uc.Resized, told + 3);
    EXPECT_EQ(uc.Drawn, Sizes{});
    EXPECT_EQ(forms::ImageOf(uc).pixel(0, 0), qRgb(0, 128, 0));  // read: drawn at the size it has
    EXPECT_EQ(uc.Drawn, Sizes{"160x40"});
    form->ucDrawn.SetWidth(3000);
    form->ucDrawn.SetHeight(900);
    form->Show(forms::vbModeless);
    forms::DoEvents();
    EXPECT_EQ(uc.Drawn, (Sizes{"160x40", "200x60"}));
    form->ucDrawn.SetWidth(3300);  // on screen: at once
    EXPECT_EQ(uc.Drawn, (Sizes{"160x40", "200x60", "220x60"}));

    // On a page hidden on the shown window.
    ucRedrawn& page = *form->ucOnPage;
    form->picPage.SetVisible(false);
    page.Drawn.clear();
    form->ucOnPage.SetWidth(1800);
    form->ucOnPage.SetWidth(2700);
    EXPECT_EQ(page.Drawn, Sizes{});
    HDC windowDC = GetDC(page.hWnd());  // drawn on through its window: drawn first
    ReleaseDC(page.hWnd(), windowDC);
    EXPECT_EQ(page.Drawn, Sizes{"180x40"});
    form->ucOnPage.SetWidth(3000);
    (void)Grab(form->ucOnPage.Widget());  // painted off screen: its image is read
    EXPECT_EQ(page.Drawn, (Sizes{"180x40", "200x40"}));
    form->ucOnPage.SetWidth(1500);
    page.ShowDraws = false;  // a Show that draws nothing leaves the put-off drawing to run
    form->picPage.SetVisible(true);
    EXPECT_EQ(page.Drawn, (Sizes{"180x40", "200x40", "100x40"}));
    form->picPage.SetVisible(false);
    form->ucOnPage.SetWidth(2100);
    page.ShowDraws = true;
    form->picPage.SetVisible(true);
    EXPECT_EQ(page.Drawn, (Sizes{"180x40", "200x40", "100x40", "140x40"}));
    form->Unload();
}

// A control off screen holds no bitmap until it is drawn on, its image is read or it shows; measuring text
// needs none. Drawn on while hidden, it shows that drawing; shown without it, the back colour.
TEST(UserControl, OffScreenControlHoldsNoBitmapUntilUsed) {
    auto form = rt::New<frmHost>();
    form->Load();
    ucSample& one = *form->ucOne;
    ucSample& fresh = *form->ucNew;
    EXPECT_EQ(forms::BitmapSizeOf(one), QSize());
    EXPECT_GT(one.TextWidth("Stored caption"), 0);
    EXPECT_GT(one.TextHeight("Stored caption"), 0);
    form->ucOne.SetWidth(4500);
    EXPECT_EQ(forms::BitmapSizeOf(one), QSize());
    EXPECT_EQ(forms::BitmapSizeOf(fresh), QSize());

    // Drawn on while hidden: a bitmap of the size it has then.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{10, 20, 30, 25};
    FillRect(one.hDC(), &r, red);
    DeleteObject(red);
    const QSize held = forms::BitmapSizeOf(one);
    EXPECT_GE(held.width(), one.ScaleWidth());
    EXPECT_GE(held.height(), one.ScaleHeight());
    EXPECT_EQ(forms::BitmapSizeOf(fresh), QSize());
    form->ucNew.SetWidth(2400);  // a resize while hidden still makes none
    EXPECT_EQ(forms::BitmapSizeOf(fresh), QSize());

    form->Show();
    forms::DoEvents();
    EXPECT_FALSE(forms::BitmapSizeOf(fresh).isEmpty());
    const QImage shownOne = Grab(form->ucOne.Widget());
    EXPECT_EQ(shownOne.pixel(10, 20), qRgb(255, 0, 0));
    EXPECT_EQ(shownOne.pixel(299, 50), qRgb(192, 192, 192));
    const QImage shownNew = Grab(form->ucNew.Widget());
    ASSERT_EQ(shownNew.size(), QSize(160, 40));
    EXPECT_EQ(shownNew.pixel(0, 0), qRgb(192, 192, 192));
    EXPECT_EQ(shownNew.pixel(159, 39), qRgb(192, 192, 192));
    EXPECT_EQ(forms::ImageOf(fresh).size(), QSize(160, 40));
    form->Unload();
}

TEST(UserControl, MouseEventsAndDisabledSurface) {
    auto form = rt::New<frmHost>();
    form->Show();
    QWidget* surface = form->ucOne.Widget();
    std::vector<std::string> seen;
    form->ucOne.Events.MouseDown = [&](int16_t& Button, int16_t& Shift, float& x, float& y) {
        seen.push_back(std::to_string(Button) + "/" + std::to_string(Shift) + " at " +
                       std::to_string(int(x)) + "," + std::to_string(int(y)));
    };
    form->ucOne.Events.Click = [&] { seen.push_back("Click"); };
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(type, QPointF(at), surface->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), mods);
        QApplication::sendEvent(surface, &e);
    };
    Log().clear();
    send(QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::ShiftModifier);
    send(QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, {3, 4}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {3, 4}, Qt::LeftButton);
    EXPECT_EQ(Log(), (std::vector<std::string>{"MouseDown", "MouseUp", "Click", "DblClick", "MouseUp"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"1/1 at 0,0", "Click"}));

    form->ucOne->SetEnabled(false);
    Log().clear();
    send(QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton);
    EXPECT_TRUE(Log().empty());
    form->Unload();
}

TEST(UserControl, OleDropsReachTheControlWithTheirData) {
    auto form = rt::New<frmHost>();
    form->Show();
    ucSample& one = *form->ucOne;
    QWidget* surface = form->ucOne.Widget();
    EXPECT_FALSE(surface->acceptDrops());
    one.SetOLEDropMode(forms::vbOLEDropManual);
    EXPECT_TRUE(surface->acceptDrops());
    try {
        one.SetOLEDropMode(2);
        ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 380);
    }
    QMimeData mime;
    mime.setText("Marlop release notes");
    mime.setUrls({QUrl::fromLocalFile("/tmp/notes one.txt")});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    one.DropEffectAnswer = forms::vbDropEffectNone;  // the container refuses: the answer goes back
    QDragMoveEvent move(QPoint(25, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &move);
    EXPECT_FALSE(move.isAccepted());
    one.DropEffectAnswer = forms::vbDropEffectMove;
    QDropEvent drop(QPointF(25, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
    EXPECT_EQ(one.DragStates, (std::vector<int16_t>{forms::vbEnter, forms::vbOver}));
    EXPECT_EQ(one.Dropped,
              (std::vector<std::string>{"text:Marlop release notes", "file:/tmp/notes one.txt"}));
    form->Unload();
}

TEST(UserControl, DataObjectFormats) {
    auto data = rt::New<forms::DataObject>();
    EXPECT_FALSE(data->GetFormat(forms::vbCFText));
    data->SetData(rt::Variant(), forms::vbCFText);  // declared, not yet supplied
    EXPECT_TRUE(data->Declared(forms::vbCFText));
    try {
        data->GetData(forms::vbCFText);
        ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 461);
    }
    data->SetData("hello", forms::vbCFText);
    data->SetData("/tmp/a.txt", forms::vbCFFiles);
    data->SetData("/tmp/b.txt", forms::vbCFFiles);
    EXPECT_EQ(data->GetData(forms::vbCFFiles).AsString(), "/tmp/a.txt\r\n/tmp/b.txt");
    data->Clear();
    EXPECT_FALSE(data->GetFormat(forms::vbCFFiles));
}

TEST(UserControl, MemberDescriptionsArePublished) {
    auto lone = rt::New<ucSample>();
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lone->GetTypeInfo(0, 0, &info), S_OK);
    BSTR name = nullptr, doc = nullptr;
    ASSERT_EQ(info->GetDocumentation(0, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(platform::BstrToUtf8(name), "Caption");
    EXPECT_EQ(platform::BstrToUtf8(doc), "The text shown.");
    SysFreeString(name);
    SysFreeString(doc);
    ASSERT_EQ(info->GetDocumentation(1, nullptr, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(doc, nullptr);
    info->Release();
}

}  // namespace

// What a control's own interface passes through to its surface: 32-bit numbers in and out, and an error
// 6 for a number beyond 16 bits rather than a wrapped value.
TEST(UserControl, NumbersAControlPassesThrough) {
    auto form = rt::New<frmHost>();
    form->Show();
    ucSample& one = *form->ucOne;
    EXPECT_EQ(one.hWndNumber(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(one.hWnd())));
    EXPECT_EQ(one.hDCNumber(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(one.hDC())));
    struct Case {
        void (forms::UserControl::*set)(int32_t);
        int32_t value;
        int32_t error;  // 0: taken
    };
    const Case cases[] = {
        {&forms::UserControl::SetMousePointerNumber, forms::vbCustom, 0},
        {&forms::UserControl::SetMousePointerNumber, 16, 380},
        {&forms::UserControl::SetMousePointerNumber, 65536 + 2, 6},
        {&forms::UserControl::SetOLEDropModeNumber, forms::vbOLEDropManual, 0},
        {&forms::UserControl::SetOLEDropModeNumber, 65536 + 1, 6},
    };
    for (const Case& c : cases) {
        int32_t error = 0;
        try {
            (one.*c.set)(c.value);
        } catch (const rt::Error& e) {
            error = e.Number();
        }
        EXPECT_EQ(error, c.error) << c.value;
    }
    EXPECT_EQ(one.MousePointer(), forms::vbCustom);
    EXPECT_EQ(one.OLEDropMode(), forms::vbOLEDropManual);
    form->Unload();

    // The DC's number runs a paint put off while the control was hidden: what is drawn next goes over it.
    auto redrawn = rt::New<frmRedrawn>();
    redrawn->Load();
    ucRedrawn& page = *redrawn->ucDrawn;
    redrawn->ucDrawn.SetWidth(1800);
    EXPECT_EQ(page.Drawn, Sizes{});
    (void)page.hDCNumber();
    EXPECT_EQ(page.Drawn.size(), 1u);
    redrawn->Unload();
}
