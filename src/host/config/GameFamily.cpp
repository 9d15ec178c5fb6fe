/*
 * Answers a variant's queries from the deployment settings. Values that differ by family go
 * through Family(), the shared ones come from the common settings, and the three server lists are
 * turned into new records by EntranceConfig::FromPlatform.
 */
#include "host/config/GameFamily.h"

#include "host/config/Settings.h"

namespace host {

// The empty record is static because a reference to it is returned. With an unknown family name
// the getters therefore give default values instead of following a null pointer, and they copy
// what they need out of the reference at once.
const FamilySettings& GameFamily::Family() const {
    static const FamilySettings empty;
    const FamilySettings* family = Settings::Instance().Family(familyName_);
    return family ? *family : empty;
}

EntranceConfig GameFamily::getReleaseServerCfg() {
    return EntranceConfig::FromPlatform(Family().release);
}

EntranceConfig GameFamily::getPreDeployServerCfg() {
    return EntranceConfig::FromPlatform(Family().predeploy);
}

EntranceConfig GameFamily::getDeployServerCfg() {
    return EntranceConfig::FromPlatform(Family().deploy);
}

std::string GameFamily::getIosTeamId() {
    return Settings::Instance().common.ios_team_id;
}
std::string GameFamily::getWechatAppId() {
    return Settings::Instance().common.wechat_app_id;
}
std::string GameFamily::getWechatAppLinks() {
    return Settings::Instance().common.wechat_app_links;
}
std::string GameFamily::getAlipayAppId() {
    return Family().alipay_app_id;
}
std::string GameFamily::getUrlNotice() {
    return Family().notice_url;
}
std::string GameFamily::getUrlUserService() {
    return Family().user_service_url;
}
std::string GameFamily::getUrlUserPrivacy() {
    return Family().user_privacy_url;
}
std::string GameFamily::getUmengAppkey() {
    return Settings::Instance().common.umeng_appkey;
}
std::string GameFamily::getUmengSecret() {
    return Settings::Instance().common.umeng_secret;
}
std::string GameFamily::getServerUrl() {
    return Family().service_url;
}

}  // namespace host
