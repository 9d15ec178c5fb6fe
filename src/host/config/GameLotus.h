#pragma once
// GameLotus: the "Lotus" game of the official channel; the base of GameLotusK and GameLotusT.

#include "host/config/GameFamily.h"

namespace host {

class GameLotus : public GameFamily {
public:
    GameLotus() : GameFamily("lotus") {}

    std::string getGameTag() override { return "Lotus"; }
    std::string getGameName() override { return "莲花小镇"; }
    std::string getPlatformTag() override { return "guanfang"; }
    std::string getContainSubGame() override { return "Slot,Cave,Challenge,Hood"; }
    std::string getSkinTag() override { return "Default"; }
    std::string getIconName() override { return "_imgicon.png"; }
    std::string getModulesSkinTag() override { return "Modules"; }
    std::string getBundleId() override { return "com.brightkite.lotus"; }
};

}  // namespace host
