#pragma once
// Checks that every file under a source tree includes only what its
// folder's layer may use, as a table of allowed uses says (layers.txt).
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sa::test {

struct LayerRules {
    std::map<std::string, std::set<std::string>> uses;  // layer -> folders, headers, <libraries
    std::set<std::string> libraries;                    // include prefixes some layer names

    // Throws std::runtime_error naming the line of anything it cannot read.
    static LayerRules parse(const std::string& tableText);

    // The layer of a folder relative to the tree: itself or its nearest
    // named parent; empty when none is named.
    std::string layerOf(const std::string& folder) const;

    // One line per include that breaks the table, as
    // "src/app/x.cpp:15: includes "utilities/texts.h" of layer utilities, which app may not use".
    // Paths are shown from the tree's own name ("src/...").
    std::vector<std::string> check(const std::string& root) const;
};

}  // namespace sa::test
