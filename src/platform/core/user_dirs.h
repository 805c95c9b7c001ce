#pragma once
// The user's own folders, as the XDG base directory and user directory
// conventions place them. Each reads the environment when called, so a
// test or a host may change it between calls.
#include <string>

namespace sa {

// $XDG_CONFIG_HOME when set and absolute, else $HOME/.config; "" without HOME.
std::string configHome();

// The settings file a run uses when none is named: ./SA.INI when it exists
// (a company folder with its own settings), else configHome()/sa/SA.INI
// (which may not exist yet; whoever writes it creates its folder).
std::string defaultSettingsPath();

struct UserFolder {
    std::string path;
    std::string source;  // where it came from, in words a user reads
};

// Where documents go: $XDG_DOCUMENTS_DIR when set, else the XDG_DOCUMENTS_DIR
// line of configHome()/user-dirs.dirs ("$HOME/..." expanded), else
// $HOME/Documents when it exists, else $HOME, else ".".
UserFolder documentsFolder();

}  // namespace sa
