#include "engine/base/Log.h"

int main() {
    engine::Log::Info("gamehost: not yet able to run a project");
    return 1;
}
