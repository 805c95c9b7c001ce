#pragma once
// A private CUPS server for tests that print for real: cupsd on a loopback
// port the kernel picks, in a temporary folder, with raw queues whose
// device is a file there. Stopped and removed with the object.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace sa::test {

class PrivateCups {
  public:
    // The first queue is the server's default.
    explicit PrivateCups(std::vector<std::string> queues = {"sa-file"});
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Empty once the server answers; else why it does not (for GTEST_SKIP).
    const std::string& missing() const { return missing_; }
    // "127.0.0.1:PORT", for CUPS_SERVER or PrintOptions::server.
    const std::string& server() const { return server_; }
    const std::filesystem::path& folder() const { return dir_; }

    // The document `queue` received: its device file once the job ran, else
    // the spooled copy the server keeps; empty when nothing came within
    // ten seconds.
    std::string printed(const std::string& queue) const;
    // The jobs the server took for `queue`, once there are `expected` or
    // ten seconds went by (it writes its job files a moment later).
    int jobs(const std::string& queue, int expected = 0) const;
    // The job attributes (IPP, as the server keeps them) of every job the
    // server took for `queue`, one after the other.
    std::string jobAttributes(const std::string& queue) const;

  private:
    std::vector<std::string> jobFiles(const std::string& queue) const;

    std::filesystem::path dir_;
    std::string server_;
    std::string missing_;
    pid_t pid_ = -1;
};

// True when something accepts connections on the loopback port.
bool loopbackAnswers(int port);

// A loopback socket bound to a port the kernel picks, closed with the
// object; listening, it is a server that takes connections and never answers.
struct LoopbackSocket {
    int fd = -1;
    int port = 0;
    explicit LoopbackSocket(bool listening);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
};

}  // namespace sa::test
