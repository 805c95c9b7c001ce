#pragma once
// Benchmarks time whole programs: `sa` commands and the `sqlite3` shell run
// as child processes, each with its own wall time and peak memory (wait4's
// rusage), so start-up, loading and every buffer count. They start through
// `launch_child` beside the benchmark, which keeps the benchmark's own size
// out of the child's peak.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ChildRun {
    double seconds = 0;
    double peakMiB = 0;  // the child's maximum resident set
    int status = -1;     // exit status; 128 + signal when killed
    long waits = 0;      // voluntary context switches: times it waited
};

// Runs `argv` with standard input from /dev/null, standard output to `out`
// and standard error to `err` (empty: /dev/null), in the C locale and UTC.
inline ChildRun runChild(const std::vector<std::string>& argv, const std::string& out = {},
                         const std::string& err = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.empty() ? "/dev/null" : err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("LC_", 0) != 0 && v.rfind("LANG=", 0) != 0 && v.rfind("TZ=", 0) != 0)
            env.push_back(v);
    }
    env.push_back("LC_ALL=C");
    env.push_back("TZ=UTC");
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    std::vector<std::string> copy = {
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "launch_child").string(),
        "3"};
    copy.insert(copy.end(), argv.begin(), argv.end());
    std::vector<char*> args, envp;
    for (auto& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + copy[0]);
    }
    char line[128] = {};
    FILE* report = fdopen(pipeFds[0], "r");
    const bool reported = report != nullptr && std::fgets(line, sizeof line, report) != nullptr;
    if (report != nullptr)
        std::fclose(report);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        throw std::runtime_error("lost the child " + argv[0]);
    ChildRun run;
    long peakKiB = 0;
    if (!reported ||
        std::sscanf(line, "%d %ld %lf %ld", &run.status, &peakKiB, &run.seconds, &run.waits) != 4)
        throw std::runtime_error("lost the child " + argv[0]);
    run.peakMiB = static_cast<double>(peakKiB) / 1024.0;
    return run;
}

// Runs and insists on exit status 0.
inline ChildRun mustRun(const std::vector<std::string>& argv, const std::string& out = {}) {
    ChildRun run = runChild(argv, out);
    if (run.status != 0) {
        std::string line;
        for (const auto& a : argv)
            line += (line.empty() ? "" : " ") + a;
        throw std::runtime_error("failed (" + std::to_string(run.status) + "): " + line);
    }
    return run;
}

// The smallest and largest of repeated runs.
struct Spread {
    double least = 0, most = 0, peakMiB = 0;
    void add(const ChildRun& run) {
        least = least == 0 ? run.seconds : std::min(least, run.seconds);
        most = std::max(most, run.seconds);
        peakMiB = std::max(peakMiB, run.peakMiB);
    }
};

}  // namespace bench
