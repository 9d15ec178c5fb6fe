#pragma once
// GameCedarK: the Cedar game of the Kuaishou channel.

#include "host/config/GameCedar.h"

namespace host {

class GameCedarK : public GameCedar {
public:
    std::string getGameTag() override { return "CedarK"; }
    std::string getGameName() override { return "雪松奇遇"; }
    std::string getPlatformTag() override { return "kuaishou"; }
};

}  // namespace host
