// `sa update [--yes]`: the analysis update window in batch. "OK" is pressed
// once; the two questions are answered Yes with --yes, else asked on the
// terminal. A No ends the run as "E&xit" does.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "app/command.h"
#include "app/module_host.h"
#include "data/company.h"
#include "data/view.h"
#include "platform/window/batch.h"

namespace sa::app {
namespace {

struct UpdateOptions {
    bool yes = false;
};

constexpr std::string_view kInheadProgress = "Processing INHEAD ";
constexpr std::string_view kSuppheadProgress = "Processing SUPPHEAD ";
constexpr std::string_view kProductNotFound = "Product NOT found";

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Messages after which the run did not do all it should: it stopped early,
// or a write or the control record failed. "Product NOT found" alone is not
// one of them: the summary counts those lines.
bool runFailed(const std::string& text) {
    for (std::string_view failed :
         {"Customer NOT found", "SUPPLIER NOT found", "Analysis value too large",
          "Control total too large", "INSERT ANALYSIS RECORD FAILED!",
          "UPDATE ANALYSIS RECORD FAILED!", "ANALYSIS FLAG UPDATE FAILED", "PUT CONTROL ERROR"})
        if (startsWith(text, failed))
            return true;
    return false;
}

// The batch face with a person at the terminal: questions asked on it, and
// the invoices done shown as they go.
class TerminalFace : public window::BatchBackend {
  public:
    TerminalFace(window::BatchOptions options, bool ask, std::int64_t invoices)
        : BatchBackend(std::move(options)),
          ask_(ask),
          invoices_(invoices),
          showProgress_(isatty(STDERR_FILENO) != 0) {}

    void change(window::WindowHandle window, const window::ControlChange& change) override {
        if (change.text && (startsWith(*change.text, kInheadProgress) ||
                            startsWith(*change.text, kSuppheadProgress))) {
            std::lock_guard lock(mutex_);
            ++done_;
            if (showProgress_) {
                std::fprintf(stderr, "\rInvoices: %lld of %lld", static_cast<long long>(done_),
                             static_cast<long long>(invoices_));
                std::fflush(stderr);
                lineOpen_ = true;
            }
        }
        BatchBackend::change(window, change);
    }

    window::Button message(const window::MessageDesc& message,
                           window::WindowHandle parent) override {
        {
            std::lock_guard lock(mutex_);
            if (lineOpen_)
                std::fputc('\n', stderr);
            lineOpen_ = false;
            if (message.sourceText == kProductNotFound)
                ++skipped_;
            if (runFailed(message.sourceText))
                runFailed_ = true;
        }
        if (!message.question() || !ask_)
            return BatchBackend::message(message, parent);
        for (;;) {
            std::fprintf(stderr, "%s: %s [Y/n] ", message.caption.c_str(), message.text.c_str());
            std::fflush(stderr);
            std::string reply;
            if (!std::getline(std::cin, reply))
                return window::Button::No;
            if (reply.empty() || reply == "y" || reply == "Y" || reply == "yes" || reply == "Yes")
                return window::Button::Yes;
            if (reply == "n" || reply == "N" || reply == "no" || reply == "No")
                return window::Button::No;
        }
    }

    std::int64_t skipped() const {
        std::lock_guard lock(mutex_);
        return skipped_;
    }
    bool failed() const { return BatchBackend::failed() || runFailedNow(); }

  private:
    bool ask_;
    std::int64_t invoices_;
    bool showProgress_;
    mutable std::mutex mutex_;
    std::int64_t done_ = 0;
    std::int64_t skipped_ = 0;
    bool lineOpen_ = false;
    bool runFailed_ = false;

    bool runFailedNow() const {
        std::lock_guard lock(mutex_);
        return runFailed_;
    }
};

struct Side {
    const char* head;
    const char* posted;
};
constexpr Side kSales{"INH", "SAUPDATED"};
constexpr Side kPurchases{"SHD", "PAUPDATED"};

data::FieldId field(const Side& side, const char* name) {
    return data::field(std::string(side.head) + ":" + name);
}

std::int64_t countHeaders(const Side& side, std::vector<data::Condition> filter) {
    filter.push_back(data::equals(field(side, "READY"), std::int64_t{1}));
    return data::View({.primary = data::file(side.head), .filter = std::move(filter)}).count();
}

// Invoices and credit notes posted so far.
struct Posted {
    std::int64_t invoices = 0, creditNotes = 0;
};
Posted countPosted(const Side& side) {
    auto posted = data::equals(field(side, side.posted), std::int64_t{1});
    Posted result;
    result.invoices = countHeaders(side, {posted, data::equals(field(side, "DOCTYPE"), "I")});
    result.creditNotes = countHeaders(
        side, {posted, {field(side, "DOCTYPE"), data::Compare::NotEqual, std::string("I")}});
    return result;
}

// Unposted headers of the financial year: what the run will go through.
std::int64_t countUnposted(const Side& side) {
    data::Buffer& control = data::buffer("CONTROL");
    control.clear();
    if (control.next() != data::Result::Ok)
        return 0;
    std::int64_t start = control.date(data::field("CTL:YEARSTART"));
    std::int64_t end = control.date(data::field("CTL:YEAREND"));
    return countHeaders(
        side, {data::equals(field(side, side.posted), std::int64_t{0}),
               data::atLeast(field(side, "DATE"), start), data::atMost(field(side, "DATE"), end)});
}

void printSummary(const Posted (&before)[2], std::int64_t skipped) {
    const Side* sides[2] = {&kSales, &kPurchases};
    const char* names[2] = {"Sales", "Purchases"};
    for (int i = 0; i < 2; ++i) {
        Posted after = countPosted(*sides[i]);
        std::printf("%s: %lld invoices and %lld credit notes posted\n", names[i],
                    static_cast<long long>(after.invoices - before[i].invoices),
                    static_cast<long long>(after.creditNotes - before[i].creditNotes));
    }
    std::printf("Lines skipped (product not found): %lld\n", static_cast<long long>(skipped));
    data::Buffer& control = data::buffer("CONTROL");
    control.clear();
    if (control.next() != data::Result::Ok)
        return;
    std::printf("Control totals:\n");
    for (const char* kind : {"SALES", "PURCH"}) {
        for (const char* scope : {"TY", "MTD"}) {
            std::string line = std::string("  ") + scope + "_" + kind + ":";
            for (const char* m : {"QTY", "AMT", "NET", "DIS", "COS"}) {
                std::string measure =
                    (std::string(kind) == "PURCH" && std::string(m) == "COS") ? "COP" : m;
                std::string name = std::string("CTL:") + scope + "_" + kind + "_" + measure;
                line += " " + measure + " " + control.decimal(data::field(name)).toString(2);
            }
            std::printf("%s\n", line.c_str());
        }
    }
}

int runUpdate(const GlobalOptions& global, const UpdateOptions& options) {
    if (!options.yes && isatty(STDIN_FILENO) == 0) {
        std::fprintf(stderr,
                     "update: the questions need a terminal; give --yes to answer Yes to both\n");
        return kExitError;
    }
    Posted before[2];
    std::int64_t invoices = 0;
    try {
        data::openCompany(global.db);
        before[0] = countPosted(kSales);
        before[1] = countPosted(kPurchases);
        invoices = countUnposted(kSales) + countUnposted(kPurchases);
        data::closeThreadConnection();
    } catch (const data::DataError& error) {
        std::fprintf(stderr, "update: %s\n", error.what());
        return kExitError;
    }

    window::BatchOptions batch;
    batch.yesToAll = options.yes;
    TerminalFace face(batch, !options.yes, invoices);
    try {
        ModuleHost host;
        host.runToEnd(global, face, "WIN_ANALYSISUPDATE");
    } catch (const HostError& error) {
        std::fprintf(stderr, "update: %s\n", error.what());
        return kExitError;
    }
    try {
        printSummary(before, face.skipped());
        data::closeThreadConnection();
    } catch (const data::DataError& error) {
        std::fprintf(stderr, "update: %s\n", error.what());
        return kExitError;
    }
    return face.failed() ? kExitError : kExitOk;
}

void setupUpdate(CLI::App& root, Invocation& invocation) {
    static UpdateOptions options;
    auto* cmd = root.add_subcommand("update", "Post the unposted invoices into the analysis");
    cmd->add_flag("--yes", options.yes, "Answer Yes to both questions");
    cmd->callback([&invocation] {
        invocation.run = [&invocation] { return runUpdate(invocation.global, options); };
    });
}

}  // namespace

SA_COMMAND(400, setupUpdate);

}  // namespace sa::app
