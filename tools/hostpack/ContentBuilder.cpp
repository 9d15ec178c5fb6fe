/*
 * Turns a parsed content description and an assets folder into bundles, manifests, upgrade
 * packages and version.json. BuildContent checks its inputs, clears earlier outputs and then works
 * in one direction: bundles come first, their sizes and CRCs feed the manifests, the standard
 * manifest goes into the packages, and the packages' sizes and CRCs go into version.json. Archives
 * are built in memory, so the bytes that are hashed are the bytes that get written. The helpers
 * report trouble by throwing Failure, which BuildContent catches and turns into the result's error
 * text.
 */
#include "ContentBuilder.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "host/resources/BundleFileName.h"
#include "host/resources/ResManifest.h"
#include "host/resources/ScriptArchive.h"
#include "host/util/CrcUtil.h"

namespace hostpack {
namespace {

namespace fs = std::filesystem;

// Not derived from std::exception, so BuildContent needs a separate catch for it and can pass the
// message on without the "unexpected failure" prefix.
struct Failure {
    std::string message;
};

[[noreturn]] void Fail(const std::string& message) {
    throw Failure{message};
}

// Reads in binary so that sizes and CRCs are those of the bytes on disk. An empty file yields an
// empty string: inserting nothing sets the fail bit on the string stream, not on the file stream
// tested afterwards.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail(file.string() + ": cannot be read");
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) Fail(file.string() + ": cannot be read");
    return out.str();
}

void WriteAll(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) Fail(file.parent_path().string() + ": cannot be created (" + ec.message() + ")");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk shows in the stream state before the check below;
    // the destructor would swallow that error.
    out.close();
    if (!out) Fail(file.string() + ": cannot be written");
}

// The regular files of `entry` under `root` (the file itself, or a folder's files in sorted
// order), as paths relative to `root` with "/" separators.
std::vector<std::string> CollectFiles(const fs::path& root, const std::string& entry,
                                      const std::string& context) {
    const fs::path full = root / entry;
    std::error_code ec;
    std::vector<std::string> out;
    if (fs::is_regular_file(full, ec)) {
        out.push_back(entry);
    } else if (fs::is_directory(full, ec)) {
        // An error ends the loop just as the end of the listing does, so ec is tested afterwards
        // to tell the two apart. An empty folder gives an empty list, not a failure.
        for (fs::recursive_directory_iterator it(full, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_regular_file(ec)) {
                out.push_back(fs::relative(it->path(), root, ec).generic_string());
            }
        }
        if (ec) Fail(context + ": cannot list " + full.string() + " (" + ec.message() + ")");
        // Directory iteration order is unspecified; sorting keeps the order of archive entries the
        // same from build to build.
        std::sort(out.begin(), out.end());
    } else {
        Fail(context + ": \"" + entry + "\" is no file or folder under " + root.string());
    }
    return out;
}

// Lua files of a folder as (module name, bytes), sorted by module name.
std::vector<host::ScriptArchive::Entry> CollectScripts(const fs::path& root,
                                                       const std::string& folder,
                                                       const std::string& context,
                                                       const std::string& namePrefix) {
    const fs::path base = root / folder;
    std::error_code ec;
    if (!fs::is_directory(base, ec))
        Fail(context + ": \"" + folder + "\" is no folder under " + root.string());
    std::vector<host::ScriptArchive::Entry> entries;
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".lua") continue;
        std::string module = fs::relative(it->path(), base, ec).generic_string();
        // Drops ".lua", the four characters the extension test above has made sure of:
        // "ui/login.lua" becomes "ui/login" and, after the next line, "ui.login".
        module.resize(module.size() - 4);
        std::replace(module.begin(), module.end(), '/', '.');
        entries.push_back({namePrefix + module, ReadAll(it->path())});
    }
    if (ec) Fail(context + ": cannot list " + base.string() + " (" + ec.message() + ")");
    // Stricter than CollectFiles: a script folder without scripts stops the build, so no empty
    // script archive is written.
    if (entries.empty()) Fail(context + ": \"" + folder + "\" holds no .lua files");
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

// Joins 14 digits of local time from strftime with three zero-padded millisecond digits, 17 in
// all, the length BuildContent demands. At 09:05:07 and 42 ms the stamp ends in "090507042".
std::string NowStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return fmt::format("{}{:03d}", text, static_cast<int>(millis));
}

// Makes `out` ready: created when missing; when it exists it must be empty or hostpack's own,
// and then its earlier outputs are removed.
void PrepareOutput(const fs::path& out) {
    std::error_code ec;
    if (fs::exists(out, ec)) {
        if (!fs::is_directory(out, ec)) Fail(out.string() + ": exists and is no folder");
        const bool empty = fs::directory_iterator(out, ec) == fs::directory_iterator();
        // The marker file permits the deletions below: a folder with other content and no
        // ".hostpack" is refused before anything is removed. Only the four named outputs are
        // deleted; other files in the folder stay.
        if (!empty && !fs::exists(out / ".hostpack", ec))
            Fail(out.string() +
                 ": exists, is not empty and was not made by hostpack; choose another --out");
        for (const char* owned : {"StreamingAssets", "server", "upgrade", "version.json"}) {
            fs::remove_all(out / owned, ec);
            if (ec) Fail((out / owned).string() + ": cannot be removed (" + ec.message() + ")");
        }
    }
    fs::create_directories(out, ec);
    if (ec) Fail(out.string() + ": cannot be created (" + ec.message() + ")");
    // Written before any output, so a build that fails later still leaves a folder that the next
    // run accepts.
    WriteAll(out / ".hostpack", "made by hostpack; its outputs are replaced by the next build\n");
}

// Turns the writer's empty optional into a Failure that names the bundle or package; otherwise
// moves the bytes out instead of copying a whole archive.
std::string BundleBytes(const engine::BundleWriter& writer, const std::string& context) {
    std::string error;
    auto bytes = writer.ToBytes(&error);
    if (!bytes) Fail(context + ": the archive cannot be written (" + error + ")");
    return std::move(*bytes);
}

}  // namespace

BuildResult BuildContent(const ContentDescription& d, const BuildOptions& options) {
    BuildResult result;
    try {
        const fs::path assets = options.assetsDir;
        const fs::path out = options.outDir;
        std::error_code ec;
        if (!fs::is_directory(assets, ec)) Fail(options.assetsDir + ": no such assets folder");
        const std::string domain = options.domain.empty() ? d.domain : options.domain;
        result.stamp =
            !options.stamp.empty() ? options.stamp : (!d.stamp.empty() ? d.stamp : NowStamp());
        // Covers a stamp from the options too, which Parse does not see. The test stands before
        // PrepareOutput, so a bad stamp leaves the earlier outputs in place.
        if (result.stamp.size() != 17 ||
            result.stamp.find_first_not_of("0123456789") != std::string::npos)
            Fail("the stamp must be 17 digits (yyyyMMddHHmmssfff): " + result.stamp);
        PrepareOutput(out);

        const fs::path packaged = out / "StreamingAssets";
        const fs::path server = out / "server";
        const fs::path upgrade = out / "upgrade";

        // Bundles.
        std::vector<host::DynamicResData> packagedRecords;
        // Collects a record for every bundle, while packagedRecords gets only those that are also
        // copied into StreamingAssets.
        host::ResCrcTempData standard;
        standard.domain = domain;
        for (const BundleSpec& spec : d.bundles) {
            const std::string context = "bundle \"" + spec.name + "\"";
            engine::BundleWriter writer;
            for (const std::string& entry : spec.files) {
                for (const std::string& file : CollectFiles(assets, entry, context)) {
                    writer.Add("Assets/" + file, ReadAll(assets / file));
                }
            }
            if (!spec.scripts.empty()) {
                const auto scripts = CollectScripts(assets, spec.scripts, context, "");
                // Only the last part of the bundle name counts: bundle "ui/login.ab" with scripts
                // "lua" gives the entry "Assets/lua/login.bytes".
                const std::string stem = fs::path(spec.name).stem().string();
                writer.Add(
                    "Assets/" + spec.scripts + "/" + stem + ".bytes",
                    host::ScriptArchive::Write(scripts, host::ScriptArchive::Endian::Little));
            }
            const std::string bytes = BundleBytes(writer, context);
            const std::string resName = host::BundleFileName::ResName(spec.name);
            const std::int64_t crc = host::CrcUtil::Crc32(bytes);
            // Tested before the cast below, because 2147483647 bytes is the largest size an
            // int32_t can hold.
            if (bytes.size() > 0x7FFFFFFF) Fail(context + ": the bundle is larger than 2 GiB");
            const auto size = static_cast<std::int32_t>(bytes.size());

            // Joined by plain concatenation, so d.path must be empty or end with "/", which
            // CheckUrlPath enforces when the description is parsed.
            const std::string serverFile = d.path + resName;
            WriteAll(server / serverFile, bytes);
            if (spec.packaged) {
                // The packaged copy holds the same bytes but lies under kFolder without d.path;
                // its record still carries d.path.
                WriteAll(packaged / host::BundleFileName::kFolder / resName, bytes);
                packagedRecords.push_back({spec.name, resName, std::to_string(crc), d.path, size});
            }
            host::ResFileTempData entry;
            entry.Name = spec.name;
            entry.FileName = resName;
            entry.FileSize = size;
            entry.FilePath = d.path;
            entry.FileCrc = std::to_string(crc);
            entry.IssueVer = d.issue;
            standard.data.push_back(entry);
            result.bundles.push_back({spec.name, "server/" + serverFile, size, crc});
        }

        WriteAll(packaged / host::ResManifest::kPackageManifest,
                 host::ResManifest::WriteResList(packagedRecords));
        WriteAll(packaged / "res.txt", result.stamp);

        // What the upgrade packages unpack into the writable folder.
        const std::string resCrcText = host::ResManifest::WriteResCrc(standard);
        // The same string is hashed here, written to the upgrade folder and put into the packages,
        // so resCrc fits all those copies.
        result.resCrc = host::CrcUtil::Crc32(resCrcText);
        WriteAll(upgrade / host::ResManifest::kStandardManifest, resCrcText);
        // Version 12 gives "12.bytes". Without a [config] section configBytes stays empty, and
        // Parse refuses a package that asks for the configuration in that case.
        const std::string configName = std::to_string(d.config.version) + ".bytes";
        std::string configBytes;
        if (d.config.present) {
            const auto scripts = CollectScripts(assets, d.config.scripts, "config",
                                                std::string(host::ScriptArchive::kConfigPrefix));
            configBytes = host::ScriptArchive::Write(scripts, host::ScriptArchive::Endian::Big);
            WriteAll(upgrade / configName, configBytes);
        }

        // Upgrade packages: plain zip archives (a bundle file without its 32-byte prefix).
        nlohmann::ordered_json resDatas = nlohmann::ordered_json::array();
        for (const PackageSpec& spec : d.packages) {
            const std::string context = "package \"" + spec.name + "\"";
            // Gathered in a fixed order, manifest, configuration, then listed files, so that one
            // loop can add and checksum them all. Unlike bundle entries, these names get no
            // "Assets/" prefix.
            std::vector<std::pair<std::string, std::string>> files;
            if (spec.manifest) files.emplace_back(host::ResManifest::kStandardManifest, resCrcText);
            if (spec.config) files.emplace_back(configName, configBytes);
            for (const std::string& entry : spec.files) {
                for (const std::string& file : CollectFiles(assets, entry, context)) {
                    files.emplace_back(file, ReadAll(assets / file));
                }
            }
            engine::BundleWriter writer;
            nlohmann::ordered_json checkList = nlohmann::ordered_json::object();
            for (const auto& [name, bytes] : files) {
                // The name is refused even when spec.check is false; when it is true, a listed
                // file of that name would clash with the entry added after the loop.
                if (name == "db_crc.txt") Fail(context + ": \"db_crc.txt\" is written by hostpack");
                writer.Add(name, bytes);
                checkList[name] = host::CrcUtil::Crc32(bytes);
            }
            // Added after the loop because the list cannot hold its own checksum. It maps entry
            // names to the CRC-32 of their contents before packing.
            if (spec.check) writer.Add("db_crc.txt", checkList.dump());
            // The prefix is cut off before the size and CRC are taken, so both describe the zip
            // file exactly as it is stored for download.
            const std::string zip =
                BundleBytes(writer, context).substr(engine::AssetBundle::kPrefixSize);
            const std::int64_t crc = host::CrcUtil::Crc32(zip);
            const std::string serverFile = d.packagesPath + spec.name;
            WriteAll(server / serverFile, zip);
            result.packages.push_back(
                {spec.name, "server/" + serverFile, static_cast<std::int64_t>(zip.size()), crc});
            resDatas.push_back({{"size", zip.size()},
                                {"urlPath", domain},
                                {"path", d.packagesPath},
                                {"name", spec.name},
                                {"crc", crc},
                                {"isCfg", spec.isCfg}});
        }

        // The issue number serves as both cfgVer and resVer, while dbVer follows the
        // configuration's own version and is 0 without a [config] section.
        nlohmann::ordered_json version = {{"status", 4},
                                          {"cfgVer", d.issue},
                                          {"dbVer", d.config.present ? d.config.version : 0},
                                          {"resVer", d.issue},
                                          {"clientVerStr", d.clientVersion},
                                          {"resDatas", resDatas}};
        // Written last, after PrepareOutput has removed the old one, so a build that fails while
        // writing bundles or packages leaves no version.json that lists them.
        WriteAll(out / "version.json", version.dump(2) + "\n");
        result.ok = true;
    } catch (const Failure& failure) {
        // The stamp and the bundles finished before the failure stay in the result, so a caller
        // has to look at ok before using them.
        result.error = failure.message;
    } catch (const std::exception& ex) {
        result.error = std::string("unexpected failure: ") + ex.what();
    }
    return result;
}

}  // namespace hostpack
