/*
 * Reads a table of allowed uses and reports the includes in a source tree that break it. The table
 * text becomes layers, their allowed uses and library prefixes. The check then takes the files in
 * sorted order, finds the layer of each from its folder, and tests its includes line by line.
 * Quoted includes are judged by where the header lies in the tree, angled ones by prefix. The
 * table must be parsed first: with no layers, every source file is reported as belonging to none.
 */
#include "house/layer_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sa::test {
namespace {

namespace fs = std::filesystem;

struct Include {
    bool angled = false;
    std::string target;
};

// `#  include "x"` or `#include <x>`; false for any other line.
bool parseInclude(const std::string& line, Include& out) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return false;
    // The next character must open a name, so `#include_next <x>` and an include of a macro end
    // here as no match.
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<'))
        return false;
    char close = line[at] == '"' ? '"' : '>';
    std::size_t end = line.find(close, at + 1);
    if (end == std::string::npos)
        return false;
    out.angled = close == '>';
    out.target = line.substr(at + 1, end - at - 1);
    return true;
}

bool isSource(const fs::path& p) {
    static const std::set<std::string> kExtensions = {".h", ".hpp", ".cpp", ".cc"};
    return kExtensions.count(p.extension().string()) != 0;
}

// Gives "data/pg" for "data/pg/a.cpp" and an empty string for a file directly in the root.
std::string folderOf(const std::string& relative) {
    std::string folder = fs::path(relative).parent_path().generic_string();
    return folder == "." ? std::string() : folder;
}

}  // namespace

LayerRules LayerRules::parse(const std::string& tableText) {
    LayerRules rules;
    std::istringstream in(tableText);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string layer;
        if (!(words >> layer))
            continue;
        if (layer.back() != ':')
            throw std::runtime_error("layers table, line " + std::to_string(number) +
                                     ": a layer is written \"folder:\", not \"" + layer + "\"");
        layer.pop_back();
        if (!rules.uses.emplace(layer, std::set<std::string>{}).second)
            throw std::runtime_error("layers table, line " + std::to_string(number) + ": layer " +
                                     layer + " is named twice");
        for (std::string use; words >> use;) {
            // A library keeps its '<' here but loses it in libraries: "<soci/" is also stored
            // there as "soci/", to match the start of an include target.
            rules.uses[layer].insert(use);
            if (use.front() == '<')
                rules.libraries.insert(use.substr(1));
        }
    }
    return rules;
}

std::string LayerRules::layerOf(const std::string& folder) const {
    // Walks up from "data/pg" to "data". The folder must be relative, since the parent of a root
    // path is itself and the loop would not end.
    for (fs::path f = folder; !f.empty(); f = f.parent_path())
        if (uses.count(f.generic_string()) != 0)
            return f.generic_string();
    return {};
}

std::vector<std::string> LayerRules::check(const std::string& root) const {
    const fs::path base = fs::path(root).lexically_normal();
    // A root written "x/src/" has an empty filename after the slash, so the name comes from its
    // parent path.
    const std::string shownRoot =
        base.filename().empty() ? base.parent_path().filename().string() : base.filename().string();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(base))
        if (entry.is_regular_file() && isSource(entry.path()))
            files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting keeps the report the same from run to run.
    std::sort(files.begin(), files.end());

    std::vector<std::string> problems;
    for (const auto& file : files) {
        const std::string relative = file.lexically_relative(base).generic_string();
        const std::string shown = shownRoot + "/" + relative;
        const std::string layer = layerOf(folderOf(relative));
        if (layer.empty()) {
            problems.push_back(shown + ": its folder is in no layer of the table");
            continue;
        }
        const std::set<std::string>& allowed = uses.at(layer);
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            Include include;
            if (!parseInclude(line, include))
                continue;
            const std::string where =
                shown + ":" + std::to_string(number) + ": includes " +
                (include.angled ? "<" + include.target + ">" : "\"" + include.target + "\"");
            if (include.angled) {
                // Prefixes no layer names are not judged, so <vector> passes. Each matching prefix
                // must be allowed on its own.
                for (const auto& library : libraries)
                    if (include.target.rfind(library, 0) == 0 && allowed.count("<" + library) == 0)
                        problems.push_back(where + ", a library " + layer + " may not use");
                continue;
            }
            fs::path header = base / include.target;
            if (!fs::exists(header))
                header = file.parent_path() / include.target;
            if (!fs::exists(header))
                continue;  // not one of ours
            // Without normalising, "data/../app/y.h" would walk up to data and pass as data's own
            // header.
            const std::string headerPath =
                header.lexically_normal().lexically_relative(base).generic_string();
            const std::string headerLayer = layerOf(folderOf(headerPath));
            // A use may be one header: "module/export_table.h" opens that file and not the rest of
            // module.
            if (headerLayer == layer || allowed.count(headerLayer) != 0 ||
                allowed.count(headerPath) != 0)
                continue;
            problems.push_back(where + " of layer " +
                               (headerLayer.empty() ? std::string("(none)") : headerLayer) +
                               ", which " + layer + " may not use");
        }
    }
    return problems;
}

}  // namespace sa::test
