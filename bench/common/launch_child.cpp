// Runs a command for a benchmark and reports the command's own wall time and
// peak memory on the descriptor named first. A program started straight from
// the benchmark would count the benchmark's peak as its own: the kernel keeps
// the larger of the two across exec. Started from this small program instead,
// the command's rusage is its own. Its voluntary context switches count the
// times it waited (for a server's reply, mostly).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const int report = std::atoi(argv[1]);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        close(report);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 2;
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                           static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    dprintf(report, "%d %ld %.9f %ld\n", code, usage.ru_maxrss, seconds, usage.ru_nvcsw);
    return 0;
}
