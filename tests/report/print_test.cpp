// Printing for real: a private CUPS server on a loopback port, with a queue
// whose device is a file; and clear errors, never a hang, without one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "report/sample.h"
#include "support/files.h"

namespace sa::report {
namespace {

namespace fs = std::filesystem;
using testing::runSample;
using testing::sampleLayout;

using ::sa::test::readFile;

// A loopback socket bound to a port the kernel picks; listening or not.
struct Socket {
    int fd = -1;
    int port = 0;
    explicit Socket(bool listening) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        if (listening)
            listen(fd, 8);
    }
    ~Socket() { close(fd); }
};

bool answers(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

int pagesIn(const std::string& pdf) {
    int n = 0;
    for (std::size_t i = pdf.find("/Type /Page"); i != std::string::npos;
         i = pdf.find("/Type /Page", i + 1))
        if (pdf.compare(i, 12, "/Type /Pages") != 0)
            ++n;
    return n;
}

class Printing : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/sa-cups-XXXXXX";
        dir_ = mkdtemp(pattern);
        if (!fs::exists("/usr/sbin/cupsd"))
            GTEST_SKIP() << "cupsd is not installed";
        {
            Socket free(false);
            port_ = free.port;
        }
        for (const char* d : {"spool", "cache", "state", "tmp", "log", "ppd", "bin/filter"})
            fs::create_directories(dir_ / d);
        for (const char* d : {"backend", "daemon", "notifier"})
            fs::create_directory_symlink(fs::path("/usr/lib/cups") / d, dir_ / "bin" / d);
        // Raw queues pass the document through this filter.
        std::ofstream(dir_ / "bin/filter/gziptoany")
            << "#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n";
        fs::permissions(dir_ / "bin/filter/gziptoany",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
        std::string d = dir_.string();
        std::ofstream(dir_ / "cupsd.conf")
            << "Listen 127.0.0.1:" << port_ << "\nLogLevel info\nWebInterface No\n"
            << "Browsing No\nDefaultAuthType None\nPreserveJobFiles Yes\n"
            << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
            << "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n"
            << "</Policy>\n";
        std::ofstream(dir_ / "cups-files.conf")
            << "FileDevice Yes\nServerRoot " << d << "\nServerBin " << d << "/bin\n"
            << "RequestRoot " << d << "/spool\nCacheDir " << d << "/cache\nStateDir " << d
            << "/state\nTempDir " << d << "/tmp\nErrorLog " << d << "/log/error_log\n"
            << "AccessLog " << d << "/log/access_log\nPageLog " << d << "/log/page_log\n"
            << "SystemGroup root\nPrintcap " << d << "/printcap\n";
        std::ofstream(dir_ / "printers.conf")
            << "<DefaultPrinter sa-file>\nDeviceURI file://" << d << "/printed.prn\n"
            << "State Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n";
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (d + "/cupsd.conf").c_str(), "-s",
                  (d + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && !answers(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!answers(port_))
            GTEST_SKIP() << "the private cupsd did not start on port " << port_ << " (see " << d
                         << "/log/error_log)";
        server_ = "127.0.0.1:" + std::to_string(port_);
    }

    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    // The document as the server received it: the device file once the job
    // ran, else the spooled copy that the server keeps.
    std::string printedDocument() {
        for (int i = 0; i < 100; ++i) {
            if (fs::exists(dir_ / "printed.prn") && fs::file_size(dir_ / "printed.prn") > 0) {
                RecordProperty("printed_from", "device file");
                return readFile(dir_ / "printed.prn");
            }
            for (auto& e : fs::directory_iterator(dir_ / "spool"))
                if (e.path().filename().string().rfind("d", 0) == 0) {
                    std::string doc = readFile(e.path());
                    if (doc.find("%%EOF") != std::string::npos) {
                        RecordProperty("printed_from", "spooled job file");
                        return doc;
                    }
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }

    fs::path dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string server_;
};

TEST_F(Printing, TheNamedQueueGetsEveryPage) {
    auto printer = makePrinter({.queue = "sa-file", .server = server_});
    Result r = runSample(sampleLayout(), *printer);
    ASSERT_EQ(r.outcome, Outcome::Done);
    std::string doc = printedDocument();
    ASSERT_EQ(doc.rfind("%PDF-", 0), 0u) << "nothing reached " << dir_;
    EXPECT_EQ(pagesIn(doc), r.pages);
}

TEST_F(Printing, TheDefaultQueueWhenNoneIsNamed) {
    auto printer = makePrinter({.server = server_});
    Result r = runSample(sampleLayout(), *printer);
    ASSERT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(pagesIn(printedDocument()), r.pages);
}

TEST_F(Printing, AnUnknownQueueIsNamed) {
    auto printer = makePrinter({.queue = "no-such-queue", .server = server_});
    try {
        runSample(sampleLayout(), *printer);
        FAIL() << "printed to a queue that does not exist";
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-queue"), std::string::npos) << e.what();
    }
}

struct NoServer {
    const char* name;
    bool listening;  // a port that accepts and then never answers
};

TEST(PrintingWithoutServer, AClearErrorAndNoHang) {
    const NoServer cases[] = {{"nothing listening", false}, {"a server that never answers", true}};
    for (const NoServer& c : cases) {
        SCOPED_TRACE(c.name);
        Socket socket(c.listening);
        std::string server = "127.0.0.1:" + std::to_string(socket.port);
        auto printer = makePrinter({.server = server, .timeoutMs = 1000});
        try {
            runSample(sampleLayout(), *printer);
            FAIL() << "no error";
        } catch (const ReportError& e) {
            std::string what = e.what();
            EXPECT_EQ(what.rfind("Cannot print", 0), 0u) << what;
            EXPECT_NE(what.find(server), std::string::npos) << what;
            std::cout << "  " << c.name << ": " << what << "\n";
        }
    }
}

}  // namespace
}  // namespace sa::report
