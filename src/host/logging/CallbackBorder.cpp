#include "host/logging/CallbackBorder.h"

#include "host/logging/_l.h"

namespace host {

std::string CallbackFailureText(std::string_view what, const std::exception* ex) {
    std::string text(what);
    text += " callback failed";
    if (ex) {
        text += ": ";
        text += ex->what();
    }
    return text;
}

void ReportCallbackFailure(std::string_view what, const std::exception* ex) {
    try {
        _l::e(CallbackFailureText(what, ex));
    } catch (...) {
        // Building the line can only fail for want of memory; the border still must not throw.
    }
}

}  // namespace host
