/*
 * Turns [Email] settings into checked values and sends a report through an SMTP server with
 * libcurl. Settings come in through a lookup or a map and are validated at once; send() checks
 * them again, decides between TLS and a plain loopback connection, and only then fetches a
 * password from the environment or a file. The message is composed completely in memory before the
 * connection opens, and libcurl pulls it through a read callback. Failures leave as MailError, and
 * the password is masked in the text of a failed transfer. The objects lent to libcurl are locals
 * of send(), so they must outlive the transfer.
 */
#include "platform/mail/smtp.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "platform/mail/mime.h"

namespace sa::mail {

namespace {

constexpr const char* kPasswordVariable = "SA_SMTP_PASSWORD";

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Text made of blanks alone gives "", so a setting left blank counts as missing.
std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return "";
    }
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Being noreturn, it lets parseFlag end without a return value and lets callers treat the value as
// good after the check.
[[noreturn]] void settingError(const std::string& key, const std::string& what) {
    throw MailError("The [Email] setting " + key + " " + what);
}

// A bare address: no blanks, brackets, commas or control characters, which
// keeps the envelope and the headers free of anything injected.
void checkAddress(const std::string& key, const std::string& address) {
    // An '@' is required, but neither as the first nor as the last character. Whether the domain
    // exists is left to the server.
    bool bad = address.empty() || address.find('@') == std::string::npos ||
               address.front() == '@' || address.back() == '@';
    for (unsigned char c : address) {
        if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"') {
            bad = true;
        }
    }
    if (bad) {
        settingError(key, "holds \"" + address +
                              "\", which is not a plain e-mail address (name@example.com).");
    }
}

long parseSeconds(const std::string& key, const std::string& value) {
    long seconds = 0;
    // The length limit comes before the conversion, so std::stol gets at most six digits and
    // cannot overflow. "90" gives 90; "1.5" fails on the point, and "0" passes here but fails the
    // range check below.
    bool ok =
        !value.empty() && value.size() <= 6 &&
        std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); });
    if (ok) {
        seconds = std::stol(value);
    }
    if (!ok || seconds < 1 || seconds > 86400) {
        settingError(key, "must be a number of seconds from 1 to 86400, not \"" + value + "\".");
    }
    return seconds;
}

bool parseFlag(const std::string& key, const std::string& value) {
    std::string v = lower(value);
    if (v == "1" || v == "yes" || v == "true" || v == "on") {
        return true;
    }
    // An absent setting arrives as an empty string and means off, so plain connections have to be
    // asked for.
    if (v.empty() || v == "0" || v == "no" || v == "false" || v == "off") {
        return false;
    }
    settingError(key, "must be 0 or 1, not \"" + value + "\".");
}

bool isLoopbackAddress(const struct sockaddr* address) {
    if (address->sa_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// Plain connections may open sockets to loopback addresses only, whatever
// a name resolves to.
curl_socket_t openSocket(void* loopbackOnly, curlsocktype, struct curl_sockaddr* address) {
    // Runs after name resolution, once for each address libcurl tries. This closes the gap
    // isLoopbackHost leaves by accepting "localhost" by name alone. Returning CURL_SOCKET_BAD
    // makes that connection attempt fail.
    if (*static_cast<bool*>(loopbackOnly) && !isLoopbackAddress(&address->addr)) {
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

void initCurl() {
    static std::once_flag once;
    // Global initialisation was not thread-safe in every libcurl release, so call_once lets one
    // thread do it while the others wait.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One deleter for three kinds of handle: the overload chosen by the pointer's type calls the
// matching libcurl function.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
template <typename T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

void append(CurlPtr<curl_slist>& list, const std::string& text) {
    // libcurl copies the text, so a temporary string may be passed. On failure it returns null and
    // leaves the old list alone, which `list` still owns and frees.
    curl_slist* grown = curl_slist_append(list.get(), text.c_str());
    if (grown == nullptr) {
        throw MailError("The mail could not be prepared: out of memory.");
    }
    // For a list that is not empty, `grown` is the same head pointer as before; without the
    // release, reset() would free the nodes it has just taken over.
    static_cast<void>(list.release());  // `grown` holds the old nodes
    list.reset(grown);
}

struct ServerAddress {
    CurlPtr<CURLU> url;
    std::string scheme;
    std::string host;
};

// Parses and validates the server setting. fromValues calls it only for its errors, while send()
// keeps the result and lends the URL handle to the transfer.
ServerAddress parseServer(const std::string& server) {
    if (server.empty()) {
        settingError("Server",
                     "is missing: name the mail server as smtps://host:465 or "
                     "smtp://host:587.");
    }
    ServerAddress parsed;
    parsed.url.reset(curl_url());
    if (!parsed.url) {
        throw MailError("The mail could not be prepared: out of memory.");
    }
    // With no flags set, libcurl does not guess a scheme, so "mail.example.com" alone is refused
    // here.
    if (curl_url_set(parsed.url.get(), CURLUPART_URL, server.c_str(), 0) != CURLUE_OK) {
        settingError("Server", "holds \"" + server +
                                   "\", which is not a server address such as "
                                   "smtps://host:465 or smtp://host:587.");
    }
    // Each successful curl_url_get stores a newly allocated string here, which has to go back
    // through curl_free before the next use.
    char* part = nullptr;
    // Credentials in the address would be a password in the settings file;
    // the address is not echoed, as it may hold one.
    if (curl_url_get(parsed.url.get(), CURLUPART_USER, &part, 0) == CURLUE_OK ||
        curl_url_get(parsed.url.get(), CURLUPART_PASSWORD, &part, 0) == CURLUE_OK) {
        curl_free(part);
        settingError("Server",
                     "holds a user name or password: put the user in User= and the password "
                     "in a file named by PasswordFile= (or in SA_SMTP_PASSWORD).");
    }
    if (curl_url_get(parsed.url.get(), CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
        parsed.scheme = lower(part);
        curl_free(part);
    }
    if (parsed.scheme != "smtp" && parsed.scheme != "smtps") {
        settingError("Server", "holds \"" + server + "\": it must start with smtps:// or smtp://.");
    }
    if (curl_url_get(parsed.url.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        parsed.host = part;
        curl_free(part);
    }
    if (parsed.host.empty()) {
        settingError("Server", "holds \"" + server + "\", which names no host.");
    }
    return parsed;
}

std::string replaceAll(std::string text, const std::string& secret) {
    // An empty secret, as in a send without log-in, would match at every position and the loop
    // would never end.
    if (secret.empty()) {
        return text;
    }
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
        text.replace(at, secret.size(), "********");
        // Steps over the eight asterisks just written, so that a secret made of asterisks is not
        // found again in its own mask.
        at += 8;
    }
    return text;
}

// Supplies the reason that send() sets into its own sentence, which is why the texts here have no
// full stop. Codes not listed pass on libcurl's detail unchanged.
std::string failureReason(CURLcode code, const std::string& detail, long timeoutSeconds) {
    switch (code) {
        case CURLE_LOGIN_DENIED:
            return "the server refused the log-in (check User= and the password)";
        case CURLE_PEER_FAILED_VERIFICATION:
            return "the server's certificate could not be verified (" + detail +
                   "); name a CA bundle with CaFile= if the server uses a private CA";
        case CURLE_SSL_CONNECT_ERROR:
            return "the secure connection (TLS) could not be set up (" + detail + ")";
        case CURLE_USE_SSL_FAILED:
            return "the server does not offer TLS (STARTTLS); use smtps:// or another server";
        case CURLE_OPERATION_TIMEDOUT:
            return "the server did not answer within " + std::to_string(timeoutSeconds) +
                   " seconds";
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
            return "the server could not be reached (" + detail + ")";
        default:
            return detail;
    }
}

// The message as composed, handed to libcurl piece by piece.
struct Upload {
    // A reference, not a copy: the composed text must stay alive and unchanged until the transfer
    // ends.
    const std::string& text;
    std::size_t sent;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    // Copies what fits or what is left, whichever is less. A 100-byte text and a 64-byte buffer
    // give 64, then 36, then 0, and 0 tells libcurl that the upload is complete.
    std::size_t n = std::min(size * count, upload->text.size() - upload->sent);
    std::copy_n(upload->text.data() + upload->sent, n, buffer);
    upload->sent += n;
    return n;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that could not be opened has failbit set without eofbit and is reported; an empty
    // file passes and gives an empty attachment.
    if (!in.good() && !in.eof())
        throw MailError("The file to attach cannot be read: " + path);
    return bytes;
}

MimeMessage messageFor(const MailRequest& request, const SmtpSettings& settings) {
    MimeMessage message;
    message.date = rfc5322Date(static_cast<long long>(std::time(nullptr)));
    message.from = settings.from;
    message.to = settings.to;
    message.subject = request.subject;
    message.body = request.body;
    for (const auto& path : request.attachments) {
        // Only the last path component is sent, so recipients do not see the directories of this
        // computer. The type is still taken from the full path.
        message.attachments.push_back({std::filesystem::path(path).filename().string(),
                                       contentTypeFor(path), fileBytes(path)});
    }
    return message;
}

}  // namespace

SmtpSettings SmtpSettings::fromLookup(
    const std::function<std::optional<std::string>(const std::string&)>& lookup,
    const std::vector<std::string>& keys) {
    std::map<std::string, std::string> values;
    for (const auto& key : keys) {
        if (auto value = lookup(key)) {
            values[key] = *value;
        }
    }
    // Asked for even when `keys` does not name them. "Password" is among them so that fromValues
    // can refuse a settings file that holds one.
    for (const char* key : {"Server", "From", "To", "User", "PasswordFile", "CaFile", "AllowPlain",
                            "ConnectTimeout", "Timeout", "Password"}) {
        if (auto value = lookup(key)) {
            values[key] = *value;
        }
    }
    return fromValues(values);
}

SmtpSettings SmtpSettings::fromValues(const std::map<std::string, std::string>& values) {
    std::map<std::string, std::string> byKey;
    for (const auto& [key, value] : values) {
        if (lower(trim(key)) == "password") {
            // The value is never read, so that it cannot reach a message.
            throw MailError(
                "The [Email] section of the settings file holds a password (Password=). "
                "Passwords are never read from the settings file: remove that line, put the "
                "password in a file only you can read (chmod 600) named by PasswordFile=, or "
                "set it in the environment variable SA_SMTP_PASSWORD.");
        }
        // Keys are stored in lower case, so spelling does not matter. If two spellings occur, the
        // later in map order wins: "server" replaces "Server", as capitals sort first.
        byKey[lower(trim(key))] = trim(value);
    }
    auto get = [&](const char* key) {
        auto found = byKey.find(lower(key));
        return found == byKey.end() ? std::string() : found->second;
    };

    SmtpSettings settings;
    settings.server = get("Server");
    // The result is dropped; the call is here to report a bad address while the settings are read,
    // not at the first mail.
    parseServer(settings.server);
    settings.from = get("From");
    if (settings.from.empty()) {
        settingError("From", "is missing: name the sender's address (From=reports@example.com).");
    }
    checkAddress("From", settings.from);
    std::string to = get("To");
    for (std::size_t start = 0; start <= to.size();) {
        auto end = to.find(',', start);
        if (end == std::string::npos) {
            end = to.size();
        }
        std::string address = trim(to.substr(start, end - start));
        if (!address.empty()) {
            checkAddress("To", address);
            settings.to.push_back(address);
        }
        start = end + 1;
    }
    if (settings.to.empty()) {
        settingError("To", "is missing: name one or more recipients, separated by commas.");
    }
    settings.user = get("User");
    settings.passwordFile = get("PasswordFile");
    settings.caFile = get("CaFile");
    settings.allowPlain = parseFlag("AllowPlain", get("AllowPlain"));
    // Left out or blank, a timeout keeps the value a new SmtpSettings starts with.
    if (!get("ConnectTimeout").empty()) {
        settings.connectTimeoutSeconds = parseSeconds("ConnectTimeout", get("ConnectTimeout"));
    }
    if (!get("Timeout").empty()) {
        settings.timeoutSeconds = parseSeconds("Timeout", get("Timeout"));
    }
    return settings;
}

EnvironmentLookup processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        // Copied at once, since a later change to the environment may invalidate the pointer from
        // getenv.
        return std::string(value);
    };
}

// The environment variable wins over the file, and an empty variable counts as unset. Having
// neither source gives nullopt, which send() reports; a file that is named but unusable throws
// instead.
std::optional<std::string> findPassword(const SmtpSettings& settings,
                                        const EnvironmentLookup& environment) {
    if (auto value = environment(kPasswordVariable); value && !value->empty()) {
        return value;
    }
    if (settings.passwordFile.empty()) {
        return std::nullopt;
    }
    const std::string& path = settings.passwordFile;
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY stops a path
    // that names a terminal from becoming the controlling one.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw MailError("The password file " + path +
                        " (PasswordFile=) cannot be read: " + std::strerror(errno) + ".");
    }
    // Declared only after open has succeeded, so that each throw and return below closes a valid
    // descriptor.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat info {};
    // The checks use the open descriptor, not the path, so they apply to the very file that is
    // read even if the path is replaced in between.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw MailError("The password file " + path + " (PasswordFile=) is not a regular file.");
    }
    if (info.st_uid != geteuid()) {
        throw MailError("The password file " + path +
                        " (PasswordFile=) belongs to another user: it must be your own file, "
                        "readable only by you (chmod 600).");
    }
    // Any permission bit for group or others is refused: 0640 has the group read bit and fails,
    // while 0600 and 0400 pass. The mask 07777 below drops the file type bits from the mode shown.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        throw MailError("The password file " + path +
                        " (PasswordFile=) may be read or changed by " + "other users (mode " +
                        mode + "): allow only its owner with chmod 600 " + path + ".");
    }
    std::string content;
    char buffer[512];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw MailError("The password file " + path +
                            " (PasswordFile=) cannot be read: " + std::strerror(errno) + ".");
        }
        // Bounds the memory used: with full reads of 512 bytes, content stops growing at 4608.
        if (n == 0 || content.size() > 4096) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    explicit_bzero(buffer, sizeof buffer);
    // Only the first line counts, so the newline an editor adds is not part of the password.
    // Without a line break, end is npos and substr takes everything. Blanks are kept.
    auto end = content.find_first_of("\r\n");
    std::string password = content.substr(0, end);
    // explicit_bzero rather than memset, because a compiler may drop a memset on memory that is
    // not read again.
    explicit_bzero(content.data(), content.size());
    if (password.empty()) {
        throw MailError("The password file " + path + " (PasswordFile=) is empty.");
    }
    return password;
}

// Judges the host as written, without resolving it; a name other than localhost is refused even if
// it would resolve to loopback.
bool isLoopbackHost(const std::string& host) {
    std::string name = lower(host);
    // An IPv6 host in a URL stands in brackets, which inet_pton does not accept: "[::1]" becomes
    // "::1".
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    if (name == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

SmtpMailSender::SmtpMailSender(SmtpSettings settings, EnvironmentLookup environment)
    : settings_(std::move(settings)), environment_(std::move(environment)) {}

// The order matters: the request and the settings are checked before a password is fetched, and
// the message is complete before a connection is opened. The call blocks until the server has
// taken the mail or the transfer has failed.
void SmtpMailSender::send(const MailRequest& request) {
    checkRequest(request);
    ServerAddress server = parseServer(settings_.server);
    // Repeats checks of fromValues, because the constructor accepts any SmtpSettings, including
    // one filled in by hand.
    checkAddress("From", settings_.from);
    if (settings_.to.empty()) {
        settingError("To", "is missing: name one or more recipients, separated by commas.");
    }
    for (const auto& address : settings_.to) {
        checkAddress("To", address);
    }

    bool plain = settings_.allowPlain && server.scheme == "smtp";
    bool login = !settings_.user.empty();
    if (plain && !isLoopbackHost(server.host)) {
        throw MailError(
            "Plain SMTP (AllowPlain=1) is allowed only to a server on this computer "
            "(127.0.0.1, ::1 or localhost), not to " +
            server.host + ": use smtps:// or smtp:// with TLS.");
    }
    if (plain && login) {
        throw MailError(
            "A password is never sent without TLS: with AllowPlain=1 the log-in of "
            "User=" +
            settings_.user +
            " would cross the network in plain text. Use smtps:// or smtp:// "
            "without AllowPlain, or remove User=.");
    }
    // A password file without a user would otherwise be ignored and the mail sent without a
    // log-in.
    if (!login && !settings_.passwordFile.empty()) {
        settingError("User", "is missing: PasswordFile= is set, so name the log-in user too.");
    }
    std::string password;
    if (login) {
        auto found = findPassword(settings_, environment_);
        if (!found) {
            throw MailError("No password for the mail server's user " + settings_.user +
                            ": set the environment variable SA_SMTP_PASSWORD or name a file only "
                            "you can read with PasswordFile=.");
        }
        password = std::move(*found);
    }
    // Clears the password on each way out, including a throw. It is declared after `password`, so
    // it is destroyed first, while the string still exists. The masking in the final error is done
    // before that.
    struct Wipe {
        std::string& secret;
        ~Wipe() { explicit_bzero(secret.data(), secret.size()); }
    } wipe{password};

    initCurl();
    CurlPtr<CURL> curl(curl_easy_init());
    if (!curl) {
        throw MailError("The mail could not be prepared: libcurl did not start.");
    }
    CURL* c = curl.get();
    // Starts out empty because libcurl does not fill it for every failure; the error path below
    // checks for that.
    char errorText[CURL_ERROR_SIZE] = {};
    bool loopbackOnly = plain;
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CURLU, server.url.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    // libcurl keeps only the pointer and hands it to openSocket, so the flag has to live through
    // the transfer.
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &loopbackOnly);
    curl_easy_setopt(
        c, CURLOPT_USE_SSL,
        plain ? static_cast<long>(CURLUSESSL_NONE) : static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to match the host name; the line above checks only its chain to a
    // known CA.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.caFile.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, settings_.caFile.c_str());
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings_.connectTimeoutSeconds);
    // Covers the whole transfer, connecting included, so large attachments on a slow line need a
    // higher value.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
    if (login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings_.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    }

    // The envelope address has angle brackets, while the From header gets the bare one. libcurl
    // copies this string.
    std::string from = "<" + settings_.from + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    CurlPtr<curl_slist> recipients;
    for (const auto& address : settings_.to) {
        append(recipients, "<" + address + ">");
    }
    // Set once the list is complete. Unlike strings, the list is not copied, so `recipients` must
    // live until the transfer is over.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    // Reads the attachments now, so an unreadable file fails before the server is contacted. Lines
    // that start with a dot need no treatment here, as libcurl doubles the dot for SMTP.
    std::string text = composeMessage(messageFor(request, settings_));
    Upload upload{text, 0};
    // Makes the transfer a mail to be sent; without it libcurl would issue an SMTP command and
    // never call readUpload.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // With the size known, libcurl can announce it to a server that supports SIZE, which may then
    // refuse a message that is too large before it is sent.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));

    CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
        std::string reason = failureReason(code, detail, settings_.timeoutSeconds);
        // The detail may repeat text from the server, so the finished sentence is masked as a
        // whole.
        throw MailError(replaceAll(
            "The report could not be mailed through " + server.host + ": " + reason + ".",
            password));
    }
}

}  // namespace sa::mail
