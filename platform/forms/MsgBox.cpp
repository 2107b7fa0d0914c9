// Message boxes over QMessageBox, answered by the hook when one is set.
#include "forms/MsgBox.h"
#include "forms/MsgBoxTestHooks.h"

#include <winuser.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "forms/Internal.h"
#include "forms/WindowTable.h"
#include "gdi/qtapp.h"
#include "rt/Error.h"

namespace forms {

namespace {

std::mutex gHookMutex;
MessageBoxHook gHook;

QMessageBox::StandardButton QtButton(int32_t id) {
    switch (id) {
        case IDOK:
            return QMessageBox::Ok;
        case IDCANCEL:
            return QMessageBox::Cancel;
        case IDABORT:
            return QMessageBox::Abort;
        case IDRETRY:
            return QMessageBox::Retry;
        case IDIGNORE:
            return QMessageBox::Ignore;
        case IDYES:
            return QMessageBox::Yes;
        default:
            return QMessageBox::No;
    }
}

QMessageBox::Icon QtIcon(int32_t icon) {
    switch (icon) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// No display to show on, or not the thread that owns the windows.
bool NobodyToAsk() {
    QApplication* app = platform::EnsureQtApplication();
    if (!app || QThread::currentThread() != app->thread()) return true;
    const QString platformName = QGuiApplication::platformName();
    return platformName == "offscreen" || platformName == "minimal";
}

int32_t Show(const MessageBoxRequest& request) {
    MessageBoxHook hook;
    {
        std::lock_guard lock(gHookMutex);
        hook = gHook;
    }
    if (hook) return hook(request);

    const std::vector<int32_t> buttons = MessageBoxButtons(request.Type);
    const int32_t defaultId = buttons[static_cast<size_t>(request.DefaultButton - 1)];
    if (NobodyToAsk()) {
        std::fprintf(stderr, "%s\n%s\n", request.Title.c_str(), NormaliseLineBreaks(request.Text).c_str());
        return defaultId;
    }

    QMessageBox box(QtIcon(request.Icon), QString::fromStdString(request.Title),
                    QString::fromStdString(NormaliseLineBreaks(request.Text)), QMessageBox::NoButton,
                    detail::WidgetOf(request.Owner));
    box.setTextFormat(Qt::PlainText);
    for (int32_t id : buttons) box.addButton(QtButton(id));
    box.setDefaultButton(QtButton(defaultId));
    // The close box and Escape answer Cancel when there is one, OK for a lone OK button.
    if (buttons.size() == 1) box.setEscapeButton(QtButton(buttons[0]));
    for (int32_t id : buttons)
        if (id == IDCANCEL) box.setEscapeButton(QtButton(IDCANCEL));
    if (request.Type & (MB_TOPMOST | MB_SYSTEMMODAL))
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (int32_t id : buttons)
        if (clicked && clicked == box.button(QtButton(id))) return id;
    return defaultId;
}

MessageBoxRequest MakeRequest(HWND owner, std::string text, std::string title, uint32_t type) {
    MessageBoxRequest request;
    request.Owner = owner;
    request.Text = std::move(text);
    request.Title = std::move(title);
    request.Type = type;
    request.Buttons = static_cast<int32_t>(type & MB_TYPEMASK);
    request.Icon = static_cast<int32_t>(type & MB_ICONMASK);
    const size_t count = MessageBoxButtons(type).size();
    const size_t position = ((type & MB_DEFMASK) >> 8) + 1;
    request.DefaultButton = static_cast<int32_t>(position <= count ? position : 1);
    return request;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard lock(gHookMutex);
    gHook = std::move(hook);
}

std::vector<int32_t> MessageBoxButtons(uint32_t type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            return {IDOK};
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {};
    }
}

std::string NormaliseLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int32_t MsgBox(const std::string& Prompt, int32_t Buttons, const std::string& Title) {
    const auto type = static_cast<uint32_t>(Buttons);
    if (MessageBoxButtons(type).empty()) rt::Raise(rt::errInvalidProcedureCall);
    // The box belongs to the active window (it stays above it, centred on it), as the original's does.
    Form* owner = ActiveForm();
    return Show(MakeRequest(owner ? detail::HwndOf(owner->Window()) : nullptr, Prompt,
                            Title.empty() ? std::string(program_invocation_short_name) : Title, type));
}

}  // namespace forms

// Keeps the original's answer of 0 for an invalid button set and "Error" as the default caption.
INT MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    if (forms::MessageBoxButtons(uType).empty()) return 0;
    return forms::Show(
        forms::MakeRequest(hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType));
}
