// What the toolkit sets up once: units, fonts, colours, pointers, event dispatch, the screen, the
// clipboard, the platform's window calls and the providers it installs in the layers below.
#include <windows.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "forms/Internal.h"
#include "forms/MsgBox.h"
#include "forms/WindowTable.h"
#include "gdi/LineShape.h"
#include "gdi/gdi.h"
#include "gdi/qtapp.h"
#include "rt/Error.h"
#include "rt/Untrapped.h"

namespace forms {

ScreenObject Screen;
ClipboardObject Clipboard;

int ToPixels(int32_t twips) {
    return static_cast<int>(std::lround(twips / double(TwipsPerPixel)));
}

int32_t ToTwips(int pixels) {
    return pixels * TwipsPerPixel;
}

QFont MapFont(const forms::Font& font) {
    // The dialog fonts of the original desktop have no free twin; one installed family stands for all of
    // them, the same the GDI layer's fonts take, so that layouts come out the same on every machine.
    static const QString kDialogFamily = platform::gdi::DialogFamily();
    static const char* const kDialogFonts[] = {
        "", "Tahoma", "MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Segoe UI"};
    QString family = QString::fromStdString(font.Name);
    for (const char* name : kDialogFonts)
        if (family.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) family = kDialogFamily;
    QFont f(family);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(font.Size > 0 ? font.Size : 8.25);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    return f;
}

QColor ToQColor(OLE_COLOR colour) {
    COLORREF rgb = 0;
    if (OleTranslateColor(colour, nullptr, &rgb) != S_OK) rt::Raise(rt::errInvalidPropertyValue);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QImage IconImage(HICON icon) {
    QImage out;
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return out;
    const auto mask = platform::gdi::BitmapPixels(info.hbmMask);
    const auto colour = platform::gdi::BitmapPixels(info.hbmColor);
    if (colour.pixels && mask.pixels) {
        out = QImage(colour.width, colour.height, QImage::Format_ARGB32);
        for (int y = 0; y < colour.height; ++y)
            for (int x = 0; x < colour.width; ++x) {
                const uint32_t c = colour.pixels[y * colour.stride / 4 + x];
                const bool transparent =
                    y < mask.height && x < mask.width && (mask.pixels[y * mask.stride / 4 + x] & 0xFFFFFF);
                out.setPixel(x, y, transparent ? 0u : (c | 0xFF000000u));
            }
    }
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return out;
}

QImage BitmapImage(HBITMAP bitmap) {
    const auto view = platform::gdi::BitmapPixels(bitmap);
    if (!view.pixels) return {};
    return QImage(reinterpret_cast<const uchar*>(view.pixels), view.width, view.height, view.stride,
                  QImage::Format_RGB32)
        .copy();
}

Qt::CursorShape CursorOf(int32_t mousePointer) {
    switch (mousePointer) {
        case vbCrosshair:
            return Qt::CrossCursor;
        case vbIbeam:
            return Qt::IBeamCursor;
        case 5:
        case vbSizeAll:
            return Qt::SizeAllCursor;
        case 6:
            return Qt::SizeBDiagCursor;
        case 7:
            return Qt::SizeVerCursor;
        case 8:
            return Qt::SizeFDiagCursor;
        case 9:
            return Qt::SizeHorCursor;
        case 10:
            return Qt::UpArrowCursor;
        case vbHourglass:
            return Qt::WaitCursor;
        case vbNoDrop:
            return Qt::ForbiddenCursor;
        case vbArrowHourglass:
            return Qt::BusyCursor;
        case vbArrowQuestion:
            return Qt::WhatsThisCursor;
        case vbCustom:
            return Qt::PointingHandCursor;
        default:
            return Qt::ArrowCursor;
    }
}

namespace {
int gDispatchDepth = 0;
}

void TraceKeys(const std::string& line) {
    static const char* const path = std::getenv("KESMO_UI_TRACE");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool InEventHandler() {
    return gDispatchDepth > 0;
}

void Dispatch(const std::function<void()>& handler) {
    if (!handler) return;
    struct Depth {
        Depth() { ++gDispatchDepth; }
        ~Depth() { --gDispatchDepth; }
    } depth;
    try {
        handler();
    } catch (const rt::Error& error) {
        if (error.Number() != rt::errAlreadyReported) rt::ReportUntrapped(error);
    } catch (const std::bad_alloc&) {
        rt::ReportUntrapped(rt::Error(rt::errOutOfMemory, "Out of memory"));
    }
}

// ---- screen and clipboard ----

void ScreenObject::SetMousePointer(int32_t value) {
    if (!platform::EnsureQtApplication()) return;
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    if (value != vbDefault) QGuiApplication::setOverrideCursor(QCursor(CursorOf(value)));
}

void ClipboardObject::Clear() {
    if (platform::EnsureQtApplication()) QGuiApplication::clipboard()->clear();
}

void ClipboardObject::SetText(const std::string& text, int16_t format) {
    if (format != vbCFText) rt::Raise(rt::errInvalidProcedureCall);
    if (platform::EnsureQtApplication()) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string ClipboardObject::GetText(int16_t format) const {
    if (format != vbCFText) rt::Raise(rt::errInvalidProcedureCall);
    if (!platform::EnsureQtApplication()) return {};
    return QGuiApplication::clipboard()->text().toStdString();
}

// ---- what the toolkit installs ----

namespace {

void PresentUntrapped(const rt::Error& error) {
    const std::string text =
        "Run-time error '" + std::to_string(error.Number()) + "':\r\n\r\n" + error.Description();
    // MessageBoxA goes through the hook; without one and without a display the text is already on
    // standard error, so nothing more is written.
    MessageBoxA(nullptr, text.c_str(), program_invocation_short_name, MB_OK | MB_ICONHAND);
}

HBITMAP PictureOfWindow(HWND hwnd) {
    QWidget* w = detail::WidgetOf(hwnd);
    if (auto* image = dynamic_cast<ImageWidget*>(w)) return image->bitmap;
    return UserControlImage(w);
}

struct Installer {
    Installer() {
        rt::SetUntrappedErrorPresenter(PresentUntrapped);
        platform::gdi::SetWindowBitmapResolver(PictureOfWindow);
    }
};

}  // namespace

void StartToolkit() {
    static Installer installer;
}

// Installed when the library loads, so that a program's untrapped error is shown even before any form.
static const bool gInstalled = (StartToolkit(), true);

}  // namespace forms

// Keeps position, size, topmost band and show/hide flags; FALSE for an unknown window.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, INT X, INT Y, INT cx, INT cy, UINT uFlags) {
    QWidget* w = forms::detail::WidgetOf(hWnd);
    if (!w) return FALSE;
    if (!(uFlags & SWP_NOMOVE)) w->move(X, Y);
    if (!(uFlags & SWP_NOSIZE)) {
        const QSize frame = w->isWindow() ? w->frameGeometry().size() - w->size() : QSize();
        w->resize(std::max(0, cx - frame.width()), std::max(0, cy - frame.height()));
    }
    if (!(uFlags & SWP_NOZORDER) && w->isWindow()) {
        const bool visible = w->isVisible();
        if (hWndInsertAfter == HWND_TOPMOST || hWndInsertAfter == HWND_NOTOPMOST) {
            const bool top = hWndInsertAfter == HWND_TOPMOST;
            if (bool(w->windowFlags() & Qt::WindowStaysOnTopHint) != top) {
                const Qt::WindowFlags flags = w->windowFlags().setFlag(Qt::WindowStaysOnTopHint, top);
                // The widget's own flag change hides a shown window and shows it again, which loses the
                // activation the window manager gave it (no focus, no focus frame); the native window
                // takes the band in place.
                if (visible && w->windowHandle()) {
                    w->overrideWindowFlags(flags);
                    w->windowHandle()->setFlags(flags);
                } else {
                    w->setWindowFlags(flags);
                }
            }
        } else if (hWndInsertAfter == HWND_BOTTOM) {
            w->lower();
        } else if (hWndInsertAfter == HWND_TOP) {
            w->raise();
        }
        if (visible && !(uFlags & SWP_NOACTIVATE)) w->activateWindow();
    } else if (!(uFlags & SWP_NOZORDER)) {
        if (hWndInsertAfter == HWND_BOTTOM)
            w->lower();
        else
            w->raise();
    }
    if (uFlags & SWP_SHOWWINDOW) w->show();
    if (uFlags & SWP_HIDEWINDOW) w->hide();
    return TRUE;
}
