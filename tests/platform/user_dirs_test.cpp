// The settings file and the document folder follow the XDG conventions.
#include "platform/core/user_dirs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty home folder that is also the current folder, with both XDG variables
// cleared, so the user's own settings cannot leak in. The process id in its name keeps test
// processes running at once apart.
class UserDirs : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("sa-user-dirs-" + std::to_string(::getpid()));
        fs::create_directories(home_);
        previous_ = fs::current_path();
        fs::current_path(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    void TearDown() override {
        // Step out of the folder before deleting it, or the process would be left in a current
        // folder that is gone.
        fs::current_path(previous_);
        fs::remove_all(home_);
    }
    std::string home(const std::string& below = {}) const {
        return below.empty() ? home_.string() : (home_ / below).string();
    }

  private:
    fs::path home_;
    fs::path previous_;
};

TEST_F(UserDirs, TheSettingsFileIsTheFoldersOwnElseTheConfigHomes) {
    EXPECT_EQ(sa::defaultSettingsPath(), home(".config/sa/SA.INI"));
    ::setenv("XDG_CONFIG_HOME", home("cfg").c_str(), 1);
    EXPECT_EQ(sa::defaultSettingsPath(), home("cfg/sa/SA.INI"));
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative path does not count, as the XDG rules ask, so the answer is the home's .config
    // again.
    EXPECT_EQ(sa::defaultSettingsPath(), home(".config/sa/SA.INI"));
    std::ofstream(home("SA.INI")) << "[Global]\n";
    // A file in the current folder wins over the configuration folder and comes back as a bare
    // name.
    EXPECT_EQ(sa::defaultSettingsPath(), "SA.INI");
}

TEST_F(UserDirs, DocumentsFolderInOrderOfPrecedence) {
    EXPECT_EQ(sa::documentsFolder().path, home());
    EXPECT_NE(sa::documentsFolder().source.find("no Documents folder"), std::string::npos);

    fs::create_directories(home("Documents"));
    EXPECT_EQ(sa::documentsFolder().path, home("Documents"));

    fs::create_directories(home(".config"));
    std::ofstream(home(".config/user-dirs.dirs"))
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    // The entry in user-dirs.dirs beats the existing Documents folder, though Dokumente was not
    // created here.
    EXPECT_EQ(sa::documentsFolder().path, home("Dokumente"));

    ::setenv("XDG_DOCUMENTS_DIR", "/srv/reports", 1);
    EXPECT_EQ(sa::documentsFolder().path, "/srv/reports");
    EXPECT_EQ(sa::documentsFolder().source, "XDG_DOCUMENTS_DIR");

    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("HOME");
    // Without a home folder the current one is the last resort.
    EXPECT_EQ(sa::documentsFolder().path, ".");
}

}  // namespace
