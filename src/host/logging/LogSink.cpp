/*
 * Holds the one active log sender behind a mutex. The slot is never null, because Install puts a
 * DroppingSender in place of nullptr, so callers of Current can use the result unchecked.
 */
#include "host/logging/LogSink.h"

#include <mutex>

namespace host {
namespace {

class DroppingSender final : public ILogSender {
public:
    bool Msg(std::string_view, std::string_view, std::string_view) override { return false; }
};

struct Registry {
    std::mutex mutex;
    std::shared_ptr<ILogSender> sender = std::make_shared<DroppingSender>();
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void LogSenderRegistry::Install(std::shared_ptr<ILogSender> sender) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.sender = sender ? std::move(sender) : std::make_shared<DroppingSender>();
}

std::shared_ptr<ILogSender> LogSenderRegistry::Current() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // The returned copy keeps a sender alive for its caller even after Install replaces it.
    return registry.sender;
}

}  // namespace host
