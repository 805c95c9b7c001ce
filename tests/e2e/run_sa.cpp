/*
 * Runs a program in a child process and returns its exit status and what it wrote. runSa puts the
 * path of the built binary before the arguments and passes them to runProgram, which connects the
 * standard streams to temporary files; runSaOnTerminal gives the child a pseudo-terminal instead.
 * Both children end in execute, which sets the environment and replaces the process. Both parents
 * ask for the shared config folder before forking, so that the child only inherits its path.
 */
#include "e2e/run_sa.h"
#include "support/files.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sa::test {

using ::sa::test::readFile;

// The user's own settings file must not reach a test: without --ini or
// ./SA.INI, sa reads its settings from an empty config folder of the test
// process's own, made before the first child is forked.
const std::string& privateConfigHome() {
    static const TempDir config;
    return config.path();
}

// In a forked child: the fixed environment, then `argv` in `workdir`.
[[noreturn]] void execute(const std::vector<std::string>& argv, const std::string& workdir,
                          const std::string& config, const Environment& environment) {
    if (!workdir.empty() && chdir(workdir.c_str()) != 0)
        _exit(127);
    setenv("LC_ALL", "C", 1);
    setenv("TZ", "UTC", 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Set last and overwriting, so a caller's entry wins over the fixed locale, time zone and
    // config folder.
    for (const auto& [name, value] : environment)
        setenv(name.c_str(), value.c_str(), 1);
    // execvp wants pointers to writable characters, so they point into this copy, which must stay
    // unchanged until the call.
    std::vector<std::string> copy = argv;
    std::vector<char*> pointers;
    for (auto& a : copy)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    // Reached only when the program could not be started. _exit skips the static destructors,
    // which in this child would remove the config folder the test process still uses.
    _exit(127);
}

std::vector<std::string> saCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv{std::string(SA_BINARY_DIR) + "/bin/sa"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

SaResult runSa(const std::vector<std::string>& args, const std::string& workdir,
               const std::string& input, const Environment& environment) {
    return runProgram(saCommand(args), workdir, input, environment);
}

SaResult runProgram(const std::vector<std::string>& argv, const std::string& workdir,
                    const std::string& input, const Environment& environment) {
    // Files rather than pipes: the child can write any amount while the parent just waits. The
    // folder goes on return, after both outputs have been read.
    TempDir io;
    const std::string inPath = io.file("stdin"), outPath = io.file("stdout"),
                      errPath = io.file("stderr");
    // The temporary stream is closed at the end of this statement, so the input is on disk before
    // the child opens it.
    std::ofstream(inPath, std::ios::binary) << input;
    const std::string& config = privateConfigHome();
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execute(argv, workdir, config, environment);
    }
    int status = 0;
    waitpid(child, &status, 0);
    SaResult result;
    // An exit code is passed on as it is; a death by signal becomes 128 plus its number, so signal
    // 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

SaResult runSaOnTerminal(const std::vector<std::string>& args, const std::string& workdir) {
    int master = -1;
    const std::string& config = privateConfigHome();
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0)
        throw std::runtime_error("forkpty failed");
    if (child == 0)
        execute(saCommand(args), workdir, config, {});
    SaResult result;
    char buffer[4096];
    // Reads until the child's side closes and only then waits for it; waiting first could block
    // for good once the terminal's buffer was full.
    for (;;) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;  // EIO once the child's side is closed
        result.out.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace sa::test
