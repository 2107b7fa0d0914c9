// A trapped library-flavoured program for the end-to-end tests: its statement fails once, the registered
// orbalt.Error answers, and the program prints what came of it. With the argument "drive" it plays the
// user of the interactive road: it asks for a diagnosis, connects, closes the diagnosis window and answers
// the retry question with Yes.
#include "errortrap/Trap.h"

#include <forms/MsgBoxTestHooks.h>
#include <gdi/qtapp.h>
#include <rt/App.h>
#include <rt/Error.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

RT_DEFINE_APP(.Title = "Kesmo Test", .Major = 2, .Minor = 1, .Revision = 4)

std::string qltComponentGlobals() {
    return {};
}

namespace {

int32_t gFailures = 1;  // how many more times the statement fails
int32_t gAttempts = 0;

std::string Fetch(const std::string& Name) {
    std::string Result;
    QLT_TRAP(10, "modTrapped", "Fetch", QLT_LOCALS(Result), QLT_NONE, QLT_PARAMS(Name));
    QLT(
        15, ++gAttempts; if (gFailures > 0) {
            --gFailures;
            rt::Raise(5);
        });
    QLT(20, Result = Name + " after " + std::to_string(gAttempts));
    return Result;
}

// A visible button with `text` in a visible window other than `skip`.
QAbstractButton* FindButton(const QString& text, QWidget* skip) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == skip || !window->isVisible()) continue;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->text() == text && button->isVisible() && button->isEnabled()) return button;
    }
    return nullptr;
}

// Clicks the button once it shows (checked every 5 ms, for at most 20 s); `before` runs first and sets up
// the next step, since the click may open a modal window.
void WhenButton(const QString& text, QWidget* skip, std::function<void(QWidget*)> before) {
    auto* timer = new QTimer;
    auto left = std::make_shared<int>(4000);
    QObject::connect(timer, &QTimer::timeout, [timer, text, skip, before, left] {
        QAbstractButton* button = FindButton(text, skip);
        if (!button && --*left > 0) return;
        timer->stop();
        timer->deleteLater();
        if (!button) {
            std::fprintf(stderr, "no button %s\n", text.toUtf8().constData());
            return;
        }
        if (before) before(button->window());
        button->click();
    });
    timer->start(5);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "drive") == 0) {
        platform::EnsureQtApplication();
        forms::SetMessageBoxHook([](const forms::MessageBoxRequest& r) {
            std::fprintf(stderr, "box %s\n", r.Title.c_str());
            return forms::vbYes;
        });
        WhenButton("Yes, &Diagnose", nullptr, [](QWidget* dialog) {
            WhenButton("&Connect and diagnose error", nullptr,
                       [dialog](QWidget*) { WhenButton("&Close", dialog, nullptr); });
        });
    }
    try {
        std::printf("%s\n", Fetch("fetched").c_str());
    } catch (const rt::Error& e) {
        std::printf("error %d after %d\n", e.Number(), gAttempts);
    }
    return 0;
}
