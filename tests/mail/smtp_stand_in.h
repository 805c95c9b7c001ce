/*
 * The constructor has the port open before it starts the thread, so a test can connect as soon as
 * the object exists. run() takes one client at a time to serve(), which gets its lines from
 * readLine(), logs commands and stores finished messages. The test's thread reads those lists as
 * copies made under mutex_, while the stop flag and the connection count are atomic. All waiting
 * is done in polls of 50 ms, so the thread soon notices a stop or the deadline.
 */
#pragma once
// A mail server stand-in for tests: listens on 127.0.0.1 on a port the
// system picks and speaks just enough SMTP (EHLO/HELO, MAIL FROM, RCPT TO,
// DATA, RSET, NOOP, QUIT) to take messages. It offers neither STARTTLS nor
// AUTH. It serves connections one after the other on its own thread, which
// ends by itself after `lifetime` or when the object is destroyed; every
// socket read is bounded in time.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sa::mail::test {

struct SmtpMessage {
    // The text after the colon as the client sent it, with angle brackets and any parameters; the
    // recipients are kept the same way.
    std::string mailFrom;
    std::vector<std::string> recipients;
    std::string data;  // dot-stuffing undone, final "." line removed
};

class SmtpStandIn {
  public:
    explicit SmtpStandIn(std::chrono::seconds lifetime = std::chrono::seconds(20))
        : deadline_(std::chrono::steady_clock::now() + lifetime) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) {
            throw std::runtime_error("stand-in: no socket");
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t size = sizeof address;
        // The order matters: getsockname can tell the port the system chose for port 0 only after
        // bind, and a client can connect only after listen.
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            // The destructor doesn't run for an object whose constructor throws, so the socket has
            // to be closed here.
            close(listener_);
            throw std::runtime_error("stand-in: cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        // Comes last because run() uses the listener and the other members at once.
        thread_ = std::thread([this] { run(); });
    }
    ~SmtpStandIn() {
        // Raised before the join, which would otherwise last until the deadline. The listener is
        // closed after it, since the thread polls that socket until it ends.
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    SmtpStandIn(const SmtpStandIn&) = delete;
    SmtpStandIn& operator=(const SmtpStandIn&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& scheme = "smtp") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_);
    }

    int connections() const { return connections_; }
    std::vector<SmtpMessage> messages() const {
        // The copy is made under the lock, so the caller can go through it while the server adds
        // more.
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // Every command line received, in order, on all connections.
    std::vector<std::string> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }

  private:
    bool expired() const { return stop_ || std::chrono::steady_clock::now() >= deadline_; }

    void run() {
        while (!expired()) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) {
                continue;
            }
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            // Counted before serving, so a client that connects and sends nothing shows up too.
            ++connections_;
            serve(client);
            close(client);
        }
    }

    // One line without its CR/LF; false on a closed, silent or expired peer.
    bool readLine(int client, std::string& buffer, std::string& line) {
        for (;;) {
            // The buffer outlives the call, since one recv can bring several lines: from
            // "A\r\nB\r\n" this call returns "A" and leaves "B\r\n" for the next one, which then
            // needs no read.
            auto end = buffer.find("\r\n");
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            // Tested only when no full line is waiting, so the limit of 8 MiB applies to data
            // without a line end.
            if (expired() || buffer.size() > (8u << 20)) {
                return false;
            }
            pollfd readable{client, POLLIN, 0};
            int ready = poll(&readable, 1, 50);
            if (ready == 0) {
                continue;
            }
            char chunk[4096];
            ssize_t n = ready < 0 ? -1 : recv(client, chunk, sizeof chunk, 0);
            // Zero means the peer closed the connection, a negative value an error. A line begun
            // but not ended is not handed out.
            if (n <= 0) {
                return false;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise SIGPIPE
    // could end the whole test program.
    static void reply(int client, const std::string& text) {
        ::send(client, text.data(), text.size(), MSG_NOSIGNAL);
    }

    static std::string upper(std::string text) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return text;
    }

    void serve(int client) {
        std::string buffer;
        std::string line;
        SmtpMessage message;
        reply(client, "220 stand-in ESMTP\r\n");
        while (readLine(client, buffer, line)) {
            {
                // The inner block frees the lock before the command is handled. Lines of message
                // data are read in the DATA loop and so don't enter this log.
                std::lock_guard lock(mutex_);
                commands_.push_back(line);
            }
            // A command without a space, such as "QUIT", is taken whole. Only this copy is in
            // upper case; the log keeps the line as sent.
            std::string verb = upper(line.substr(0, line.find(' ')));
            if (verb == "EHLO") {
                // A dash after the code says that more lines follow, a space marks the last one.
                reply(client, "250-stand-in\r\n250 8BITMIME\r\n");
            } else if (verb == "HELO" || verb == "RSET" || verb == "NOOP") {
                reply(client, "250 OK\r\n");
            } else if (verb == "MAIL") {
                // Starting afresh keeps recipients and data of an earlier message on the same
                // connection out of this one.
                message = SmtpMessage{};
                message.mailFrom = line.substr(line.find(':') + 1);
                reply(client, "250 OK\r\n");
            } else if (verb == "RCPT") {
                message.recipients.push_back(line.substr(line.find(':') + 1));
                reply(client, "250 OK\r\n");
            } else if (verb == "DATA") {
                reply(client, "354 End data with <CR><LF>.<CR><LF>\r\n");
                bool complete = false;
                while (readLine(client, buffer, line)) {
                    if (line == ".") {
                        complete = true;
                        break;
                    }
                    // A client doubles a dot at the start of a line, so "..x" was ".x". A single
                    // dot has already ended the loop above.
                    message.data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
                }
                if (!complete) {
                    // The connection broke off within the data, so the partial message is not
                    // stored.
                    return;
                }
                {
                    std::lock_guard lock(mutex_);
                    // Stored before the reply goes out, so a client that has seen the 250 finds
                    // its message in messages().
                    messages_.push_back(message);
                }
                reply(client, "250 OK queued\r\n");
            } else if (verb == "QUIT") {
                reply(client, "221 Bye\r\n");
                return;
            } else {
                reply(client, "502 Command not implemented\r\n");
            }
        }
    }

    std::chrono::steady_clock::time_point deadline_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<SmtpMessage> messages_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

}  // namespace sa::mail::test
