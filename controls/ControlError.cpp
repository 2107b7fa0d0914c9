#include "controls/ControlError.h"

#include <rt/App.h>
#include <rt/Error.h>

#include <exception>

namespace controls {

void RaiseControlError(const std::string& className, int32_t ErrNumber, std::string Message,
                       const std::vector<rt::Variant>& Args) {
    const std::string Source = rt::App().EXEName() + "." + className;
    if (!Message.empty()) {
        for (size_t i = Args.size(); i >= 1; --i) {
            const std::string Mark = "%" + std::to_string(i), Text = Args[i - 1].AsString();
            for (size_t at = Message.find(Mark); at != std::string::npos;
                 at = Message.find(Mark, at + Text.size()))
                Message.replace(at, Mark.size(), Text);
        }
    }
    if (ErrNumber == 0 && std::current_exception()) {
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const rt::Error& e) {
            throw rt::Error(e.Number(), e.Description(), Source);
        }
    }
    rt::Raise(ErrNumber, Source, Message);
}

}  // namespace controls
