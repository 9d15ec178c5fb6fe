#pragma once
// GameLotusK: the Lotus game of the Kuaishou channel.

#include "host/config/GameLotus.h"

namespace host {

class GameLotusK : public GameLotus {
public:
    std::string getGameTag() override { return "LotusK"; }
    std::string getGameName() override { return "莲花小镇"; }
    std::string getPlatformTag() override { return "kuaishou"; }
};

}  // namespace host
