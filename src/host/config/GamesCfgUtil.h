#pragma once
// GamesCfgUtil: selects the game variant once per process and answers every GamesCfg query by
// forwarding to it.
//
// The tag is read when the selector is created: on the desktop from the file GameTag.txt beside
// the client project (the application data folder DIR/HostClient/Assets gives DIR/GameTag.txt;
// no file gives "Lotus"), in an Android build from the platform bridge's getGameTag. The text is
// kept untrimmed in `gameTag`. The variant is the first whose test holds, case-sensitive
// substring tests in this order: "LotusK", "LotusT", "Lotus", "CedarK", "Cedar".
//
// A tag that names no variant leaves `gamesCfg` null (logged as an error); the queries then
// answer "" and the server queries a record without entrance URLs.
//
// NOT thread safe: main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "host/config/GamesCfg.h"

namespace host {

class GamesCfgUtil final : public GamesCfg {
public:
    static GamesCfgUtil& Instance();
    // Drops the selector; the next Instance() reads the tag again.
    static void Dispose();

    // A selector for the given tag (tests, tools); Instance() reads the tag itself.
    explicit GamesCfgUtil(std::string tag);

    // The variant for a tag, or null when none matches.
    static std::unique_ptr<GamesCfg> SelectVariant(std::string_view tag);
    // The game tag of this platform: the desktop tag file or the platform bridge.
    static std::string ReadGameTag();
    // The tag file for an application data folder ("DIR/HostClient/Assets[/]" gives
    // "DIR/GameTag.txt"; another folder gives the file two levels up).
    static std::string TagFilePath(const std::string& dataPath);
    // The whole file as text (a UTF-8 byte-order mark dropped); "Lotus" when it does not exist.
    static std::string ReadTagFile(const std::string& path);

    std::string gameTag;                 // the raw tag text the variant was chosen by
    std::unique_ptr<GamesCfg> gamesCfg;  // the chosen variant; null when none matched

    std::string getGameTag() override;
    std::string getGameName() override;
    std::string getPlatformTag() override;
    std::string getContainSubGame() override;
    std::string getSkinTag() override;
    std::string getIconName() override;
    std::string getModulesSkinTag() override;
    EntranceConfig getReleaseServerCfg() override;
    EntranceConfig getPreDeployServerCfg() override;
    EntranceConfig getDeployServerCfg() override;
    std::string getBundleId() override;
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
    std::string getRangersAppId() override;
};

}  // namespace host
