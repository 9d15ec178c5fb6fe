#pragma once
// GameFamily: the part of a variant that comes from its family's deployment settings
// ([family.<name>] and [common]): entrance records, customer-service, notice and agreement
// pages, store and analytics identifiers. GameLotus and GameCedar derive from it and add their
// fixed texts. The settings are read on every query, so a reload takes effect at once.

#include <string>

#include "host/config/GamesCfg.h"

namespace host {

struct FamilySettings;

class GameFamily : public GamesCfg {
public:
    // `familyName` is the settings table of the family ("lotus", "cedar").
    explicit GameFamily(std::string familyName) : familyName_(std::move(familyName)) {}

    EntranceConfig getReleaseServerCfg() override;
    EntranceConfig getPreDeployServerCfg() override;
    EntranceConfig getDeployServerCfg() override;
    std::string getIosTeamId() override;
    std::string getWechatAppId() override;
    std::string getWechatAppLinks() override;
    std::string getAlipayAppId() override;
    std::string getUrlNotice() override;
    std::string getUrlUserService() override;
    std::string getUrlUserPrivacy() override;
    std::string getUmengAppkey() override;
    std::string getUmengSecret() override;
    std::string getServerUrl() override;
    std::string getRangersAppId() override { return ""; }

private:
    // The family's settings; an empty record when the settings have no such family.
    const FamilySettings& Family() const;

    std::string familyName_;
};

}  // namespace host
