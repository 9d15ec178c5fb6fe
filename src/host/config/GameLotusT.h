#pragma once
// GameLotusT: the Lotus game of the Toutiao channel.

#include "host/config/GameLotus.h"

namespace host {

class GameLotusT : public GameLotus {
public:
    std::string getGameTag() override { return "LotusT"; }
    std::string getGameName() override { return "莲花小镇"; }
    std::string getPlatformTag() override { return "toutiao"; }
};

}  // namespace host
