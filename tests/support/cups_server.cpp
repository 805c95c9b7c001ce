/*
 * Runs a cupsd child process for each PrivateCups and reads back what it received from the files
 * it leaves. The constructor writes the configuration, forks the server and waits until its port
 * answers; printed and jobs then poll the device files and the spool folder, for about ten seconds
 * at most. The destructor stops the server before it removes the folder.
 */
#include "support/cups_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/files.h"

namespace sa::test {
namespace fs = std::filesystem;

LoopbackSocket::LoopbackSocket(bool listening) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the kernel picks a free one; getsockname then reads it back
    // into the same address.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    if (listening)
        listen(fd, 8);
}

LoopbackSocket::~LoopbackSocket() {
    close(fd);
}

bool loopbackAnswers(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

PrivateCups::PrivateCups(std::vector<std::string> queues) {
    char pattern[] = "/tmp/sa-cups-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("cannot make a folder for the private cupsd");
    dir_ = pattern;
    if (!fs::exists("/usr/sbin/cupsd")) {
        missing_ = "cupsd is not installed";
        return;
    }
    // The temporary socket closes at the end of this statement, which frees the port it found for
    // cupsd to bind.
    const int port = LoopbackSocket(false).port;
    for (const char* d : {"spool", "cache", "state", "tmp", "log", "ppd", "bin/filter"})
        fs::create_directories(dir_ / d);
    for (const char* d : {"backend", "daemon", "notifier"})
        fs::create_directory_symlink(fs::path("/usr/lib/cups") / d, dir_ / "bin" / d);
    // Raw queues pass the document through this filter.
    std::ofstream(dir_ / "bin/filter/gziptoany")
        << "#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n";
    // A file made by ofstream has no execute bit, and cupsd has to run this one as a program.
    fs::permissions(dir_ / "bin/filter/gziptoany",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    const std::string d = dir_.string();
    // PreserveJobFiles keeps the spooled documents after printing, on which printed() falls back,
    // and DirtyCleanInterval 0 has changed files written without the usual delay.
    std::ofstream(dir_ / "cupsd.conf")
        << "Listen 127.0.0.1:" << port << "\nLogLevel info\nWebInterface No\n"
        << "Browsing No\nDefaultAuthType None\nPreserveJobFiles Yes\nDirtyCleanInterval 0\n"
        << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
        << "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n"
        << "</Policy>\n";
    // FileDevice allows the file: addresses of the queues; RequestRoot is the spool folder that
    // printed() and jobFiles() read.
    std::ofstream(dir_ / "cups-files.conf")
        << "FileDevice Yes\nServerRoot " << d << "\nServerBin " << d << "/bin\n"
        << "RequestRoot " << d << "/spool\nCacheDir " << d << "/cache\nStateDir " << d
        << "/state\nTempDir " << d << "/tmp\nErrorLog " << d << "/log/error_log\n"
        << "AccessLog " << d << "/log/access_log\nPageLog " << d << "/log/page_log\n"
        << "SystemGroup root\nPrintcap " << d << "/printcap\n";
    {
        // The block closes the stream, so the queues are on disk before cupsd starts and reads
        // them.
        std::ofstream printers(dir_ / "printers.conf");
        for (std::size_t i = 0; i < queues.size(); ++i) {
            const char* tag = i == 0 ? "DefaultPrinter" : "Printer";
            printers << "<" << tag << " " << queues[i] << ">\nDeviceURI file://" << d << "/"
                     << queues[i] << ".prn\nState Idle\nAccepting Yes\nShared No\n</" << tag
                     << ">\n";
        }
    }
    pid_ = fork();
    if (pid_ == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // -f keeps cupsd in the foreground, so pid_ stays the process the destructor stops.
        execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (d + "/cupsd.conf").c_str(), "-s",
              (d + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the exit handlers and the buffers copied from
        // the test process.
        _exit(127);
    }
    for (int i = 0; i < 100 && !loopbackAnswers(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!loopbackAnswers(port)) {
        // pid_ stays set, so the destructor still stops a server that came up too slowly.
        missing_ = "the private cupsd did not start on port " + std::to_string(port) + " (see " +
                   d + "/log/error_log)";
        return;
    }
    server_ = "127.0.0.1:" + std::to_string(port);
}

PrivateCups::~PrivateCups() {
    // With pid_ at -1 there is no child, and kill(-1) would signal every process this user may
    // signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waits for the end so that cupsd writes nothing more into the folder removed next.
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string PrivateCups::printed(const std::string& queue) const {
    const fs::path device = dir_ / (queue + ".prn");
    for (int i = 0; i < 100; ++i) {
        std::error_code error;
        if (fs::exists(device, error) && fs::file_size(device, error) > 0)
            return readFile(device.string());
        // A job's control file "cNNNNN" names its queue; its document is "dNNNNN-001".
        for (const auto& entry : fs::directory_iterator(dir_ / "spool", error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind('c', 0) != 0)
                continue;
            if (readFile(entry.path().string()).find("/printers/" + queue) == std::string::npos)
                continue;
            // The control file c00012 belongs to the document d00012-001.
            std::string doc = readFile((dir_ / "spool" / ("d" + name.substr(1) + "-001")).string());
            // %%EOF closes a PDF; a document still without it is looked at again in the next
            // round.
            if (doc.find("%%EOF") != std::string::npos)
                return doc;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

std::vector<std::string> PrivateCups::jobFiles(const std::string& queue) const {
    std::vector<std::string> jobs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir_ / "spool", error)) {
        // A job's control file "cNNNNN" names its queue; cupsd saves it as
        // "cNNNNN.N" first, which is the same job.
        const std::string name = entry.path().filename().string();
        if (name.size() < 2 || name[0] != 'c' ||
            name.find_first_not_of("0123456789", 1) != std::string::npos)
            continue;
        std::string job = readFile(entry.path().string());
        if (job.find("/printers/" + queue) != std::string::npos)
            jobs.push_back(std::move(job));
    }
    return jobs;
}

std::string PrivateCups::jobAttributes(const std::string& queue) const {
    std::string all;
    // Looks once without waiting, so call jobs() with the expected count first.
    for (const auto& job : jobFiles(queue))
        all += job;
    return all;
}

int PrivateCups::jobs(const std::string& queue, int expected) const {
    int count = 0;
    for (int i = 0; i < 100; ++i) {
        count = static_cast<int>(jobFiles(queue).size());
        // With expected 0 the first look ends the wait; on a timeout the count may be below
        // expected.
        if (count >= expected)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return count;
}

}  // namespace sa::test
