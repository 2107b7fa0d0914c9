// Every window of the library in each of its states, filled with a real error's long content, rendered
// offscreen and checked as a user would look at it: no two visible controls overlap unless one is placed
// on the other, every control lies inside its window, every text fits its control (or ends in "..." with
// the whole text as tool tip), every picture place shows a picture, and the busy panel hides the rest.
// Each rendering is written as a PNG to the build's window-pictures folder.
#include "errorlib/Error.h"
#include "errorlib/Pictures.h"
#include "errorlib/TextFit.h"
#include "errorlib/frmCaptureDetails.h"
#include "errorlib/frmConnectError.h"
#include "errorlib/frmDiagnosis.h"
#include "errorlib/frmError.h"
#include "errorlib/frmProxy.h"
#include "errorlib/frmVariables.h"
#include "errorlib/modMain.h"
#include "errorlib/tests/Drive.h"
#include "errorlib/tests/Settings.h"
#include "forms/Internal.h"
#include "forms/MsgBoxTestHooks.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QtMath>

#include <gtest/gtest.h>

#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

const char* const kRootKey = "Software\\Kesmo Software\\Marlop\\ErrorHandling";

void SetMachineValue(const std::string& name, const std::string& value) {
    SetMachine(kRootKey, name, value);
}

// Thirty lines of variables as the error trap renders them.
std::string Context() {
    std::string text = "<Variables>\r\n<LocalVariables>\r\n";
    const char* const names[] = {"CustomerName", "AccountNumber", "InvoiceTotal", "LastSaved", "SaveFolder"};
    for (int i = 0; i < 24; ++i)
        text += std::string(names[i % 5]) + std::to_string(i / 5 + 1) + " (String) = \"Customer record " +
                std::to_string(1000 + i * 37) +
                " of the shared folder \\\\office-server\\accounts\\2026\"\r\n";
    text += "</LocalVariables>\r\n<Parameters>\r\nIndex (Integer) = 3\r\n</Parameters>\r\n</Variables>\r\n";
    return text;
}

rt::ObjPtr<Error> TheError() {
    auto e = rt::New<Error>();
    e->RootKey = kRootKey;
    e->ProjectName = "Marlop";
    e->Component = "Marlop 1.0.15 (Kesmo Software upgrade wizard, customer accounts edition)";
    e->Module = "frmMain";
    e->Routine = "cmdSave_Click";
    e->LineNumber = 1285;
    e->ErrorNumber = 91;
    e->Location = "Module 'frmMain', Routine 'cmdSave_Click', Line Number 1285";
    e->Description =
        "Object variable or With block variable not set while saving the customer record of account "
        "104-2273 to the shared folder \\\\office-server\\accounts\\2026 after the connection to the "
        "accounting database was closed by the server";
    e->Version = "1.0.15";
    e->Context = Context();
    e->ManufacturerName = "Kesmo Software";
    return e;
}

// A diagnosis answer with an article, a fix and the retry advice.
const char* const kAnswer =
    "<!--\r\nincidentid:48213\r\nrepeatincident:True\r\narticlefound:True\r\narticleid:Q1043\r\n"
    "isfixavailable:True\r\nfixurl:https://support.kesmo.example/fixes/marlop-1.0.16\r\n"
    "action:Retry\r\nend error response -->\r\n\r\n<p>The knowledge base article.</p>\r\n";

// The answer of a first report: nothing known yet, so the notification link.
const char* const kFirstAnswer = "<!--\r\nincidentid:48214\r\nend error response -->\r\n";

fs::path PicturesFolder() {
    fs::path dir = KESMO_WINDOW_PICTURES_DIR;
    fs::create_directories(dir);
    return dir;
}

bool IsPlacedOn(forms::Control* top, forms::Control* under) {
    // The busy panel is placed over the whole window when it is shown.
    return top->Name() == "picBusy" && under->Container() == nullptr;
}

// The saturated colours of the pictures' palette (a caption, a face or a bevel has none of them).
int PicturePixels(const QImage& image) {
    static const std::set<QRgb> colours = {0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 0xFFFFFF00,
                                           0xFF000080, 0xFF00FFFF, 0xFF800000, 0xFF008000};
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (colours.count(image.pixel(x, y) | 0xFF000000u)) ++count;
    return count;
}

class WindowsLook : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = drive::UseTestFolder("orbalt-look");
        forms::SetMessageBoxHook([](const forms::MessageBoxRequest&) { return forms::vbOK; });
        SetMachineValue("ShowVariableDumpButton", "True");
        SetMachineValue("DefaultSupportAddress", "support@kesmo.example");
        SetMachineValue("OfferRetry", "True");
        error = TheError();  // reads the user's saved details, none here
        modMain::gFullName = "Margaret Oyelaran-Whitfield";
        modMain::gEmailAddress = "margaret.oyelaran-whitfield@accounts.example.com";
    }
    void TearDown() override {
        forms::SetMessageBoxHook(nullptr);
        for (forms::Form* f : forms::LoadedForms()) f->Unload();
        forms::DoEvents();
        fs::remove_all(dir);
    }

    // Shows the window, writes its picture and checks what a user would see.
    void Look(forms::Form& form, const std::string& name) {
        SCOPED_TRACE(name);
        form.Show();
        forms::DoEvents();
        QWidget* window = form.Window();
        const QImage shot = window->grab().toImage();
        ASSERT_TRUE(shot.save(QString::fromStdString((PicturesFolder() / (name + ".png")).string())));
        std::vector<forms::Control*> shown;
        for (forms::Control* c : form.Controls())
            if (c->Widget() && c->Widget()->isVisible()) shown.push_back(c);
        for (forms::Control* c : shown) {
            const std::string what =
                c->Name() + (c->Index() >= 0 ? "(" + std::to_string(c->Index()) + ")" : "");
            SCOPED_TRACE(what);
            QWidget* w = c->Widget();
            // Inside its container (or the window); a label may lose the empty space above its capitals.
            const QFontMetrics m(w->font());
            const int lead = c->Kind() == forms::ControlKind::Label ? m.ascent() - qCeil(m.capHeight()) : 0;
            EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry().adjusted(0, lead, 0, 0)))
                << "at " << w->geometry().x() << "," << w->geometry().y() << " size " << w->width() << "x"
                << w->height();
            // No sibling in the same container covers it.
            for (forms::Control* other : shown) {
                if (other == c || other->Widget()->parentWidget() != w->parentWidget()) continue;
                if (IsPlacedOn(c, other) || IsPlacedOn(other, c)) continue;
                if (c->Kind() == forms::ControlKind::Line || other->Kind() == forms::ControlKind::Line)
                    continue;
                EXPECT_FALSE(w->geometry().intersects(other->Widget()->geometry()))
                    << "overlaps " << other->Name();
            }
            CheckText(*c);
            if (c->Kind() == forms::ControlKind::Image) {
                EXPECT_GE(PicturePixels(w->grab().toImage()), 20) << "an empty picture place";
            }
            if (auto* button = dynamic_cast<forms::ButtonWidget*>(w); button && button->height() > 30) {
                EXPECT_GE(PicturePixels(w->grab().toImage()), 4) << "a picture button without its picture";
            }
        }
        // Every window carries the library's icon.
        EXPECT_FALSE(window->windowIcon().isNull());
    }

    void CheckText(forms::Control& c) {
        QWidget* w = c.Widget();
        const QFontMetrics m(w->font());
        if (auto* label = dynamic_cast<forms::LabelWidget*>(w)) {
            if (label->text().isEmpty()) return;
            if (!label->wordWrap()) {
                for (const QString& line : label->text().split('\n'))
                    EXPECT_LE(m.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
                EXPECT_LE(m.height() * static_cast<int>(label->text().split('\n').size()), label->height());
            } else if (label->Elided()) {
                // Whole lines only, the last ending in "...", and the whole text as tool tip.
                const QStringList lines = label->ShownText().split('\n');
                EXPECT_TRUE(lines.last().endsWith("...")) << label->text().toStdString();
                EXPECT_LE(m.height() * static_cast<int>(lines.size()), label->height());
                // A text given in part (a huge description) reads on in the tool tip.
                const QString given = label->text().chopped(label->text().endsWith("...") ? 3 : 0);
                EXPECT_TRUE(label->toolTip() == label->text() || label->toolTip().startsWith(given))
                    << label->toolTip().left(80).toStdString();
            } else {
                EXPECT_LE(label->NeededHeight(), label->height()) << label->text().toStdString();
            }
            return;
        }
        if (auto* button = dynamic_cast<QPushButton*>(w)) {
            const QString text = button->text().remove('&');
            EXPECT_LE(m.horizontalAdvance(text) + 8, button->width()) << text.toStdString();
            const int picture = dynamic_cast<forms::ButtonWidget*>(w)->picture.height();
            EXPECT_LE(m.height() + picture + 4, button->height()) << text.toStdString();
        }
    }

    // The error dialog with the error's values, one panel shown (nullptr: none, for the busy state).
    frmError& ErrorDialog(forms::PictureBox frmError::*panel) {
        frmError& dialog = frmError::Instance();
        dialog.Unload();
        dialog.Attach(*error, error);
        dialog.cmdDiagnose.SetVisible(true);
        if (panel) (dialog.*panel).SetVisible(true);
        dialog.Initialise();
        return dialog;
    }

    frmDiagnosis& Diagnosis(const char* answer, int daysOld) {
        const std::string page = orbalt::SavedPagePath(error->ID());
        std::ofstream(page) << answer;
        const struct timeval when[2] = {{time(nullptr) - daysOld * 86400, 0},
                                        {time(nullptr) - daysOld * 86400, 0}};
        ::utimes(page.c_str(), when);
        error->Diagnosis = answer;
        frmDiagnosis& window = frmDiagnosis::Instance();
        window.Unload();
        EXPECT_TRUE(DiagnosisClient::Current().Diagnose(*error, page));
        window.ShowView(DiagnosisClient::Current().View);
        return window;
    }

    fs::path dir;
    rt::ObjPtr<Error> error;
};

TEST_F(WindowsLook, ErrorDialogInEachState) {
    Look(ErrorDialog(&frmError::picYesNoContainer), "error-dialog-diagnose-question");
    Look(ErrorDialog(&frmError::picSeenBeforeContainer), "error-dialog-seen-before");
    Look(ErrorDialog(&frmError::picDefaultContainer), "error-dialog-buttons");
    // A location of three lines, the line number last, beside the long description.
    error->Location =
        "Module 'frmCustomerAccountsMaintenance', Routine 'cmdSaveCustomerRecordToSharedFolder_Click', "
        "Line Number 1285";
    Look(ErrorDialog(&frmError::picDefaultContainer), "error-dialog-long-location");
    const QLabel* location = static_cast<QLabel*>(frmError::Instance().Location.Widget());
    EXPECT_GE(location->height(), 3 * QFontMetrics(location->font()).height());
    for (const char* description : {"Object variable or With block variable not set", ""}) {
        error->Description = description;
        Look(ErrorDialog(&frmError::picDefaultContainer),
             std::string("error-dialog-short-") + (*description ? "description" : "empty"));
    }
}

// A description of a megabyte shows its start ending in "..."; one holding markup shows its characters.
TEST_F(WindowsLook, HugeAndMarkupDescriptions) {
    std::string huge;
    while (huge.size() < (1u << 20))
        huge +=
            "The customer record could not be saved because the shared folder \\\\accounts\\data is full. ";
    error->Description = huge;
    Look(ErrorDialog(&frmError::picDefaultContainer), "error-dialog-huge-description");
    const QLabel* description = static_cast<QLabel*>(frmError::Instance().Description.Widget());
    EXPECT_LE(description->text().size(), 4100);
    EXPECT_TRUE(description->text().endsWith("..."));
    // Its tool tip reads on, up to 8 KiB.
    EXPECT_EQ(frmError::Instance().Description.ToolTipText(), orbalt::ShownPart(huge, 8192));
    // A description of 5,000 characters shows four lines in the dialog and whole as tool tip.
    std::string long5000;
    for (int i = 0; long5000.size() < 5000; ++i)
        long5000 += "Part " + std::to_string(i) + " of a long text. ";
    long5000.resize(5000);
    error->Description = long5000;
    Look(ErrorDialog(&frmError::picDefaultContainer), "error-dialog-5000-description");
    auto* shown = static_cast<forms::LabelWidget*>(frmError::Instance().Description.Widget());
    EXPECT_TRUE(shown->Elided());
    EXPECT_TRUE(shown->ShownText().endsWith("..."));
    EXPECT_EQ(shown->toolTip().toStdString(), long5000);
    error->Description = "Short";
    ErrorDialog(&frmError::picDefaultContainer);
    EXPECT_EQ(frmError::Instance().Description.Widget()->toolTip(), "");
    error->Description = "<b>Bold</b> &amp; <i>not italic</i><br>Cannot open <file.mdb>";
    Look(ErrorDialog(&frmError::picDefaultContainer), "error-dialog-markup-description");
    description = static_cast<QLabel*>(frmError::Instance().Description.Widget());
    EXPECT_EQ(description->textFormat(), Qt::PlainText);
    EXPECT_EQ(description->text().toStdString(), error->Description);
}

TEST_F(WindowsLook, BusyPanelCoversTheWholeDialogInFront) {
    frmError& dialog = ErrorDialog(&frmError::picDefaultContainer);
    dialog.lblBusy.SetCaption(modMain::LS(152));
    dialog.SetBusy(-1);
    Look(dialog, "error-dialog-busy");
    QWidget* panel = dialog.picBusy.Widget();
    QWidget* window = dialog.Window();
    EXPECT_EQ(panel->geometry(), window->rect());
    EXPECT_EQ(window->children().last(), panel);  // in front of every other control
    // Nothing of the details shows through: the panel is one colour apart from its message. The picture
    // holds more than one pixel a point at a scale factor above 1.
    const QImage shot = window->grab().toImage();
    const QRect message = dialog.lblBusy.Widget()->geometry();
    const QRectF messageInShot(QPointF(message.topLeft()) * shot.devicePixelRatio(),
                               QSizeF(message.size()) * shot.devicePixelRatio());
    const QRgb face = shot.pixel(2, 2);
    int foreign = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!messageInShot.contains(x + 0.5, y + 0.5) && shot.pixel(x, y) != face) ++foreign;
    EXPECT_EQ(foreign, 0);
    // The message stands in the middle, whole.
    EXPECT_NEAR(message.center().y(), window->height() / 2,
                QFontMetrics(dialog.lblBusy.Widget()->font()).height());
    dialog.SetBusy(0);
    EXPECT_TRUE(dialog.picDefaultContainer.Visible());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(WindowsLook, DiagnosisWindowWithLinksAndRetryAdvice) {
    Look(Diagnosis(kAnswer, 0), "diagnosis-links-and-retry");
    Look(Diagnosis(kAnswer, 3), "diagnosis-saved-page-old");
    SetMachineValue("OfferRetry", "");
    error->NotificationURL = "https://support.kesmo.example/notify";
    Look(Diagnosis(kFirstAnswer, 0), "diagnosis-notification");
    // The links take the width of their text on one line, one under the other.
    frmDiagnosis& window = Diagnosis(kAnswer, 0);
    for (int i = 0; i < 2; ++i) {
        QLabel* link = static_cast<QLabel*>(window.lblAction(i).Widget());
        EXPECT_FALSE(link->wordWrap());
        EXPECT_EQ(link->height(),
                  QFontMetrics(link->font()).height() + link->height() - link->contentsRect().height());
    }
}

TEST_F(WindowsLook, EveryPictureComesAtThreeSizes) {
    for (const char* name : {"error", "warning", "information", "question", "diagnose", "page", "variables",
                             "email", "close", "report"})
        for (int size : {16, 32, 48}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(size));
            HICON icon = orbalt::LoadResPicture(name, size);
            ICONINFO info{};
            ASSERT_TRUE(icon && GetIconInfo(icon, &info));
            BITMAP colour{};
            GetObjectA(info.hbmColor, sizeof colour, &colour);
            EXPECT_EQ(colour.bmWidth, size);
            EXPECT_EQ(colour.bmHeight, size);
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
    EXPECT_EQ(orbalt::LoadResPicture("no such picture", 32), nullptr);
}

TEST_F(WindowsLook, OtherWindows) {
    frmVariables& variables = frmVariables::Instance();
    variables.txtVariables.SetText(error->Context);
    Look(variables, "variable-dump");
    frmConnectError& connect = frmConnectError::Instance();
    connect.SetMessageText(modMain::LS(153));
    Look(connect, "connection-error");
    frmCaptureDetails& details = frmCaptureDetails::Instance();
    details.txtDescription.SetText("I pressed Save on the customer screen after the server had restarted.");
    Look(details, "user-details");
    frmProxy& proxy = frmProxy::Instance();
    proxy.optSettingsType(1).SetValue(-1);
    proxy.chkUseProxy.SetValue(forms::vbChecked);
    proxy.txtServer.SetText("proxy.accounts.office.example.com");
    proxy.txtPort.SetText("8080");
    Look(proxy, "proxy-settings");
}

}  // namespace
