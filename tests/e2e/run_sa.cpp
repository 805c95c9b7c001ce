#include "e2e/run_sa.h"
#include "support/files.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sa::test {
namespace {

using ::sa::test::readFile;

}  // namespace

SaResult runSa(const std::vector<std::string>& args, const std::string& workdir,
               const std::string& input) {
    TempDir io;
    const std::string inPath = io.file("stdin"), outPath = io.file("stdout"),
                      errPath = io.file("stderr");
    std::ofstream(inPath, std::ios::binary) << input;
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        if (!workdir.empty() && chdir(workdir.c_str()) != 0)
            _exit(127);
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("LC_ALL", "C", 1);
        setenv("TZ", "UTC", 1);
        std::string binary = std::string(SA_BINARY_DIR) + "/bin/sa";
        std::vector<char*> argv;
        argv.push_back(binary.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    SaResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

}  // namespace sa::test
