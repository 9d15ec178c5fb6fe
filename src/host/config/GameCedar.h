#pragma once
// GameCedar: the "Cedar" game of the official channel; the base of GameCedarK.

#include "host/config/GameFamily.h"

namespace host {

class GameCedar : public GameFamily {
public:
    GameCedar() : GameFamily("cedar") {}

    std::string getGameTag() override { return "Cedar"; }
    std::string getGameName() override { return "雪松奇遇"; }
    std::string getPlatformTag() override { return "guanfang"; }
    std::string getContainSubGame() override { return "Slot,Cave,Challenge,Hood"; }
    std::string getSkinTag() override { return "Cedar"; }
    std::string getIconName() override { return "iconCedar.png"; }
    std::string getModulesSkinTag() override { return "Modules"; }
    std::string getBundleId() override { return "com.brightkite.cedar"; }
};

}  // namespace host
