#pragma once
// EntranceConfig: the entrance servers of the variant in force, in order of preference, with the
// installed package's version numbers that the version check reports.
//
// A record is a plain value; the variants build a fresh one on every request (reading the
// version code and name from the platform bridge at that moment). NOT thread safe: the
// Gen... helpers reach the platform bridge and the variant selector, main thread only.

#include <initializer_list>
#include <string>
#include <vector>

namespace host {

class EntranceConfig {
public:
    int ClientVer = 0;         // the package's version code
    std::string ClientVerStr;  // the package's version name
    int ResVer = 0;            // always 0 in a new record
    std::vector<std::string> UpgradeServers;

    // The selected variant's release, pre-deploy and deploy records.
    static EntranceConfig GenRelease();
    static EntranceConfig GenPreDeploy();
    static EntranceConfig GenDeploy();

    // A record with the platform bridge's version code and name and the given URLs.
    static EntranceConfig FromPlatform(const std::vector<std::string>& urls);

    // Appends the URLs in order.
    void AddServer(std::initializer_list<std::string> args);
    void AddServer(const std::vector<std::string>& args);

    // The entrance URL for attempt `index` (logs "get url:" + index). An index outside the list
    // (not less than its length, or negative) gives the first URL; an empty list gives "".
    std::string GetUrl(int index) const;
};

}  // namespace host
