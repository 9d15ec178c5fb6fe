/*
 * Reads a TOML content description and checks it completely before handing it on, so that
 * BuildContent can rely on its names, paths and ranges. Load reads the file and passes its text to
 * Parse, which lets toml++ build the tree and then walks it in the order root keys, bundles,
 * configuration, packages. Reader fetches single values, applying fallbacks and type checks, and
 * throws Fault with the file and line at the first broken rule. Parse catches the Fault, so
 * callers see an empty optional and a message.
 */
#include "ContentDescription.h"

#include <fstream>
#include <set>
#include <sstream>

#include <toml++/toml.h>

namespace hostpack {
namespace {

// A rule broken by the description; carries the message up to Parse.
struct Fault {
    std::string message;
};

int LineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

// Holds only the source name, for use in messages. The getters share one pattern: a missing key
// gives the fallback, while a key of the wrong type fails instead of falling back.
class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    // Gives "file:12: message" when the node has a position and "file: message" when it is null or
    // has none, so callers may pass the result of table.get() without testing it.
    [[noreturn]] void Fail(const toml::node* node, const std::string& message) const {
        std::string where = source_;
        if (node && node->source().begin.line > 0) where += ":" + std::to_string(LineOf(*node));
        throw Fault{where + ": " + message};
    }

    // With required set, a missing key is reported at the table's line, as there is no node of its
    // own to point at. A key that is present but empty passes even then, so callers must check the
    // content themselves.
    std::string Text(const toml::table& table, std::string_view key, const std::string& context,
                     std::string fallback, bool required = false) const {
        const toml::node* node = table.get(key);
        if (!node) {
            if (required) Fail(&table, context + ": missing \"" + std::string(key) + "\"");
            return fallback;
        }
        if (!node->is_string())
            Fail(node, context + ": \"" + std::string(key) + "\" must be a text");
        return std::string(node->as_string()->get());
    }

    bool Bool(const toml::table& table, std::string_view key, const std::string& context,
              bool fallback) const {
        const toml::node* node = table.get(key);
        if (!node) return fallback;
        if (!node->is_boolean())
            Fail(node, context + ": \"" + std::string(key) + "\" must be true or false");
        return node->as_boolean()->get();
    }

    // The bounds are inclusive and apply only to a value found in the table; the fallback is
    // returned untested. There is no required flag, so a caller that needs the key must test for
    // it first.
    int Int(const toml::table& table, std::string_view key, const std::string& context,
            int fallback, int min, int max) const {
        const toml::node* node = table.get(key);
        if (!node) return fallback;
        if (!node->is_integer())
            Fail(node, context + ": \"" + std::string(key) + "\" must be a number");
        const auto value = node->as_integer()->get();
        // Compared in the 64-bit type of TOML integers, before the cast, so a value such as
        // 4294967296 is refused and does not wrap to 0.
        if (value < min || value > max)
            Fail(node, context + ": \"" + std::string(key) + "\" must lie between " +
                           std::to_string(min) + " and " + std::to_string(max));
        return static_cast<int>(value);
    }

    // A missing key and an empty list both give an empty vector. The first bad entry fails with
    // its own line, so the paths returned have all passed CheckPath.
    std::vector<std::string> Paths(const toml::table& table, std::string_view key,
                                   const std::string& context) const {
        std::vector<std::string> out;
        const toml::node* node = table.get(key);
        if (!node) return out;
        if (!node->is_array())
            Fail(node, context + ": \"" + std::string(key) + "\" must be a list of paths");
        for (const toml::node& item : *node->as_array()) {
            if (!item.is_string())
                Fail(&item,
                     context + ": every entry of \"" + std::string(key) + "\" must be a text");
            std::string path(item.as_string()->get());
            CheckPath(&item, path, context);
            out.push_back(std::move(path));
        }
        return out;
    }

    void CheckPath(const toml::node* node, const std::string& path,
                   const std::string& context) const {
        if (!IsPlainRelativePath(path))
            Fail(node, context + ": \"" + path +
                           "\" must be a relative path without \".\" or \"..\" parts");
    }

    // A URL path: "" or relative, "/" separated, ending with "/".
    void CheckUrlPath(const toml::table& table, std::string_view key,
                      const std::string& value) const {
        if (value.empty()) return;
        // Cuts off the final "/" because IsPlainRelativePath refuses an empty last part. "res/" is
        // tested as "res" and passes; "/" is tested as "" and fails; "a//" is tested as "a/" and
        // fails too.
        if (value.back() != '/' || !IsPlainRelativePath(value.substr(0, value.size() - 1)))
            Fail(table.get(key), "\"" + std::string(key) +
                                     "\" must be a relative path ending with \"/\" (or empty)");
    }

private:
    std::string source_;
};

// Returns null when the key is absent. Otherwise every element is known to be a table, which is
// what lets Parse dereference as_table() without a test.
const toml::array* ArrayOfTables(const Reader& reader, const toml::table& root,
                                 std::string_view key) {
    const toml::node* node = root.get(key);
    if (!node) return nullptr;
    if (!node->is_array_of_tables())
        reader.Fail(node, "\"" + std::string(key) + "\" must be written as [[" + std::string(key) +
                              "]] sections");
    return node->as_array();
}

// Catches misspelt keys. Most keys are optional, so without this a typo such as "packagd" would
// silently leave the fallback in force. A new key has to be added to the list at the call as well
// as read.
void CheckKnown(const Reader& reader, const toml::table& table, const std::string& context,
                std::initializer_list<std::string_view> known) {
    for (const auto& [key, node] : table) {
        bool ok = false;
        for (auto k : known)
            ok = ok || key.str() == k;
        if (!ok) reader.Fail(&node, context + ": unknown key \"" + std::string(key.str()) + "\"");
    }
}

}  // namespace

// Refuses empty and absolute paths, backslashes, and colons, which also rules out drive letters
// and URL schemes. The rest is split at "/" and each part tested, so a path that passes cannot
// climb out of its root by its spelling.
bool IsPlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The "<=" matters for a trailing slash: for "a/" the second round starts at 2, the size,
    // finds an empty part and refuses the path. For "a/b" the parts are "a" and "b", then start
    // becomes 4 and the loop ends.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Sets error only on failure. Syntax errors come from toml++ and broken rules from Reader, but
// both messages start with sourceName and, where known, the line.
std::optional<ContentDescription> ContentDescription::Parse(std::string_view text,
                                                            const std::string& sourceName,
                                                            std::string& error) {
    toml::table root;
    try {
        root = toml::parse(text, sourceName);
    } catch (const toml::parse_error& parseError) {
        std::ostringstream out;
        out << sourceName << ":" << parseError.source().begin.line << ": "
            << parseError.description();
        error = out.str();
        return std::nullopt;
    }
    const Reader reader(sourceName);
    try {
        ContentDescription d;
        CheckKnown(reader, root, "description",
                   {"stamp", "domain", "path", "packages_path", "issue", "client_version", "bundle",
                    "config", "package"});
        d.stamp = reader.Text(root, "stamp", "description", "");
        // An empty stamp counts as not given; BuildContent then takes the one from its options or
        // the current time.
        if (!d.stamp.empty() &&
            (d.stamp.size() != 17 || d.stamp.find_first_not_of("0123456789") != std::string::npos))
            reader.Fail(root.get("stamp"), "\"stamp\" must be 17 digits (yyyyMMddHHmmssfff)");
        d.domain = reader.Text(root, "domain", "description", "");
        // The fallback is the value the field already has, so the defaults stay in the struct's
        // definition alone.
        d.path = reader.Text(root, "path", "description", d.path);
        reader.CheckUrlPath(root, "path", d.path);
        d.packagesPath = reader.Text(root, "packages_path", "description", d.packagesPath);
        reader.CheckUrlPath(root, "packages_path", d.packagesPath);
        d.issue = reader.Int(root, "issue", "description", d.issue, 0, 0x7FFFFFFF);
        d.clientVersion = reader.Text(root, "client_version", "description", d.clientVersion);

        std::set<std::string> names;
        if (const toml::array* bundles = ArrayOfTables(reader, root, "bundle")) {
            for (const toml::node& node : *bundles) {
                const toml::table& table = *node.as_table();
                BundleSpec b;
                b.name = reader.Text(table, "name", "bundle", "", true);
                // The name is read before the other keys are checked so that later messages can
                // say which bundle is meant.
                const std::string context = "bundle \"" + b.name + "\"";
                CheckKnown(reader, table, context, {"name", "files", "scripts", "packaged"});
                // The length test comes before compare, since size() - 3 would wrap around for a
                // shorter name. It also demands a character before the suffix: "a.ab" passes,
                // ".ab" does not.
                if (!IsPlainRelativePath(b.name) || b.name.size() < 4 ||
                    b.name.compare(b.name.size() - 3, 3, ".ab") != 0)
                    reader.Fail(&table,
                                context + ": the name must be a relative path ending with \".ab\"");
                if (!names.insert(b.name).second)
                    reader.Fail(&table, context + ": the name is used by an earlier bundle");
                b.files = reader.Paths(table, "files", context);
                b.scripts = reader.Text(table, "scripts", context, "");
                if (!b.scripts.empty()) reader.CheckPath(table.get("scripts"), b.scripts, context);
                if (b.files.empty() && b.scripts.empty())
                    reader.Fail(&table, context + ": needs \"files\" or \"scripts\"");
                b.packaged = reader.Bool(table, "packaged", context, true);
                d.bundles.push_back(std::move(b));
            }
        }
        // There is no node to point at here, so the message carries the file name only.
        if (d.bundles.empty()) reader.Fail(nullptr, "the description names no [[bundle]]");

        // Read before the packages, because their "config" key defaults to d.config.present and is
        // checked against it.
        if (const toml::node* node = root.get("config")) {
            if (!node->is_table()) reader.Fail(node, "\"config\" must be a [config] section");
            const toml::table& table = *node->as_table();
            CheckKnown(reader, table, "config", {"version", "scripts"});
            d.config.present = true;
            // Tested by hand because Int would quietly return its fallback 0 for a missing
            // version.
            if (!table.get("version")) reader.Fail(node, "config: missing \"version\"");
            d.config.version = reader.Int(table, "version", "config", 0, 0, 0x7FFFFFFF);
            d.config.scripts = reader.Text(table, "scripts", "config", "", true);
            reader.CheckPath(table.get("scripts"), d.config.scripts, "config");
        }

        std::set<std::string> packageNames;
        if (const toml::array* packages = ArrayOfTables(reader, root, "package")) {
            for (const toml::node& node : *packages) {
                const toml::table& table = *node.as_table();
                PackageSpec p;
                p.name = reader.Text(table, "name", "package", "", true);
                const std::string context = "package \"" + p.name + "\"";
                CheckKnown(reader, table, context,
                           {"name", "manifest", "config", "files", "check", "isCfg"});
                // A package name is a bare file name, so "/" is refused on top of the usual path
                // rules; folders belong in packages_path. The shortest name accepted has five
                // characters, such as "a.zip".
                if (p.name.find('/') != std::string::npos || !IsPlainRelativePath(p.name) ||
                    p.name.size() < 5 || p.name.compare(p.name.size() - 4, 4, ".zip") != 0)
                    reader.Fail(&table,
                                context + ": the name must be a file name ending with \".zip\"");
                if (!packageNames.insert(p.name).second)
                    reader.Fail(&table, context + ": the name is used by an earlier package");
                p.manifest = reader.Bool(table, "manifest", context, true);
                p.config = reader.Bool(table, "config", context, d.config.present);
                // Reached only when the package itself says config = true, since the default is
                // false without a [config] section; the key's node therefore exists.
                if (p.config && !d.config.present)
                    reader.Fail(table.get("config"), context + ": there is no [config] section");
                p.files = reader.Paths(table, "files", context);
                p.check = reader.Bool(table, "check", context, true);
                p.isCfg = reader.Int(table, "isCfg", context, 0, -0x7FFFFFFF, 0x7FFFFFFF);
                // The manifest is included by default, so this takes an explicit manifest = false
                // with neither configuration nor files.
                if (!p.manifest && !p.config && p.files.empty())
                    reader.Fail(&table, context + ": the package would be empty");
                d.packages.push_back(std::move(p));
            }
        }
        return d;
    } catch (const Fault& fault) {
        error = fault.message;
        return std::nullopt;
    }
}

std::optional<ContentDescription> ContentDescription::Load(const std::string& file,
                                                           std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The file path doubles as the source name, so messages from Parse begin with the path the
    // caller gave.
    return Parse(text.str(), file, error);
}

}  // namespace hostpack
