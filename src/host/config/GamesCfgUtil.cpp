/*
 * Holds one lazily built selector for the process and routes every game query through the variant
 * it owns. The first access reads the tag text, from the platform bridge on Android or from a file
 * next to the project elsewhere, and substring tests turn it into a variant object. Forwarding
 * methods generated by two macros then pass each query on, with empty answers when no variant was
 * chosen. Disposing destroys the selector, so references obtained earlier must not be used
 * afterwards.
 */
#include "host/config/GamesCfgUtil.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/config/GameCedar.h"
#include "host/config/GameCedarK.h"
#include "host/config/GameLotus.h"
#include "host/config/GameLotusK.h"
#include "host/config/GameLotusT.h"
#include "host/logging/_l.h"
#include "host/platform/PlatformUtil.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

std::unique_ptr<GamesCfgUtil>& Slot() {
    static std::unique_ptr<GamesCfgUtil> instance;
    return instance;
}

}  // namespace

GamesCfgUtil& GamesCfgUtil::Instance() {
    auto& slot = Slot();
    if (!slot) slot = std::make_unique<GamesCfgUtil>(ReadGameTag());
    return *slot;
}

void GamesCfgUtil::Dispose() {
    Slot().reset();
}

// The parameter has already been moved into the member, so the selection and the error line must
// use gameTag.
GamesCfgUtil::GamesCfgUtil(std::string tag) : gameTag(std::move(tag)) {
    gamesCfg = SelectVariant(gameTag);
    if (!gamesCfg) _l::e("GamesCfgUtil: no game variant for the tag \"{0}\"", gameTag);
}

std::unique_ptr<GamesCfg> GamesCfgUtil::SelectVariant(std::string_view tag) {
    // The longer tags first: "LotusK" and "LotusT" contain "Lotus", "CedarK" contains "Cedar".
    if (tag.find("LotusK") != std::string_view::npos) return std::make_unique<GameLotusK>();
    if (tag.find("LotusT") != std::string_view::npos) return std::make_unique<GameLotusT>();
    if (tag.find("Lotus") != std::string_view::npos) return std::make_unique<GameLotus>();
    if (tag.find("CedarK") != std::string_view::npos) return std::make_unique<GameCedarK>();
    // The tests match anywhere in the text, so a tag file holding "CedarK" plus a newline still
    // selects GameCedarK without trimming.
    if (tag.find("Cedar") != std::string_view::npos) return std::make_unique<GameCedar>();
    return nullptr;
}

std::string GamesCfgUtil::ReadGameTag() {
#if defined(GAMEHOST_PLATFORM_ANDROID)
    return PlatformUtil::Instance().getGameTag();
#else
    return ReadTagFile(TagFilePath(FileUtils::Instance().DataPath()));
#endif
}

std::string GamesCfgUtil::TagFilePath(const std::string& dataPath) {
    std::string path = dataPath;
    // A trailing slash would count as one level for parent_path: "/a/b/c/" must become "/a/b/c"
    // for the fallback to give "/a/GameTag.txt". A lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string marker = "HostClient/Assets";
    if (auto at = path.rfind(marker); at != std::string::npos) {
        return path.substr(0, at) + "GameTag.txt" + path.substr(at + marker.size());
    }
    return (std::filesystem::path(path).parent_path().parent_path() / "GameTag.txt").string();
}

std::string GamesCfgUtil::ReadTagFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports failure as false instead of throwing, so a directory or an
    // unreachable path also gives "Lotus".
    if (!std::filesystem::is_regular_file(path, ec)) return "Lotus";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        _l::e("GamesCfgUtil: cannot read the game tag file {0}", path);
        return "Lotus";
    }
    // An empty file yields "", which selects no variant, unlike a file that does not exist.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

#define GH_FORWARD_TEXT(name)                               \
    std::string GamesCfgUtil::name() {                      \
        return gamesCfg ? gamesCfg->name() : std::string(); \
    }
// The null check runs on every call, so the queries also follow a later change of the public
// gamesCfg member.
#define GH_FORWARD_ENTRANCE(name)                                              \
    EntranceConfig GamesCfgUtil::name() {                                      \
        return gamesCfg ? gamesCfg->name() : EntranceConfig::FromPlatform({}); \
    }

// A query added to GamesCfg needs a declaration in the class and a line here; without the override
// the class stays abstract and Instance() no longer compiles.
GH_FORWARD_TEXT(getGameTag)
GH_FORWARD_TEXT(getGameName)
GH_FORWARD_TEXT(getPlatformTag)
GH_FORWARD_TEXT(getContainSubGame)
GH_FORWARD_TEXT(getSkinTag)
GH_FORWARD_TEXT(getIconName)
GH_FORWARD_TEXT(getModulesSkinTag)
GH_FORWARD_ENTRANCE(getReleaseServerCfg)
GH_FORWARD_ENTRANCE(getPreDeployServerCfg)
GH_FORWARD_ENTRANCE(getDeployServerCfg)
GH_FORWARD_TEXT(getBundleId)
GH_FORWARD_TEXT(getIosTeamId)
GH_FORWARD_TEXT(getWechatAppId)
GH_FORWARD_TEXT(getWechatAppLinks)
GH_FORWARD_TEXT(getAlipayAppId)
GH_FORWARD_TEXT(getUrlNotice)
GH_FORWARD_TEXT(getUrlUserService)
GH_FORWARD_TEXT(getUrlUserPrivacy)
GH_FORWARD_TEXT(getUmengAppkey)
GH_FORWARD_TEXT(getUmengSecret)
GH_FORWARD_TEXT(getServerUrl)
GH_FORWARD_TEXT(getRangersAppId)

#undef GH_FORWARD_TEXT
#undef GH_FORWARD_ENTRANCE

}  // namespace host
