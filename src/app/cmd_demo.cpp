// `sa demo`: a sample company on the embedded database, posted, with every
// report written in every format. Later steps run `sa` itself, so the demo
// does exactly what a user's script would.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/demo_steps.h"
#include "app/module_host.h"
#include "app/sample_company.h"
#include "data/company.h"
#include "data/copy.h"
#include "data/csv_io.h"

namespace sa::app {
namespace {

// The initialisers double as the defaults shown in the help, since setupDemo hands these fields to
// capture_default_str.
struct DemoOptions {
    std::string dir = "demo";
    std::string size = "medium";
    std::uint64_t seed = 1;
};

// Runs this same program with `args`; returns its exit status.
int runSelf(const std::vector<std::string>& args) {
    // The link leads to the running binary itself, so the steps use this same build whatever PATH
    // or the current folder holds.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    pid_t child = fork();
    if (child < 0)
        return kExitError;
    // The pointers in argv point into self and copy, so neither may change or go out of scope
    // before execv. The copy is there because execv takes writable char pointers and args is
    // const.
    if (child == 0) {
        std::vector<char*> argv{self.data()};
        std::vector<std::string> copy = args;
        for (auto& arg : copy)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers
        // inherited from the parent, which exit would run and flush a second time. 127 is what a
        // shell gives for a command it cannot find.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status of its own, so it counts as kExitError.
    return WIFEXITED(status) ? WEXITSTATUS(status) : kExitError;
}

int runDemo(const DemoOptions& options, const GlobalOptions& global) {
    auto size = parseSampleSize(options.size);
    if (!size) {
        std::fprintf(stderr, "--size: small, medium or large\n");
        return kExitBadArguments;
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::absolute(options.dir);
    const fs::path csvDir = dir / "sample";
    const fs::path db = dir / "sa.db";
    fs::create_directories(dir / "reports");
    // Each run starts from an empty database. The -wal and -shm files are SQLite's companions of
    // sa.db and go with it, so that a leftover log never meets the new file. Removing a file that
    // does not exist is no error.
    fs::remove(db);
    fs::remove(fs::path(db.string() + "-wal"));
    fs::remove(fs::path(db.string() + "-shm"));

    SampleSummary summary = writeSampleCompany({*size, options.seed}, csvDir.string());
    std::fprintf(stderr, "Demo: wrote a %s sample company to %s\n%s", options.size.c_str(),
                 csvDir.c_str(), describeSample(summary).c_str());

    data::openCompany(db.string(), {.createIfMissing = true});
    // The table's name serves twice: fileIndex turns it into the file's id, and with .csv added it
    // names the file that writeSampleCompany left in the sample folder.
    for (const auto& count : summary.tables) {
        data::FileId table{data::fileIndex(count.table)};
        const fs::path csv = csvDir / (count.table + ".csv");
        std::int64_t added = data::importCsv(table, csv.string());
        std::fprintf(stderr, "Demo: imported %lld records into %s\n", static_cast<long long>(added),
                     count.table.c_str());
    }
    // Closed before copyCompany or a child process opens the same database.
    data::closeThreadConnection();
    std::string company = db.string();
    // On a server: the company moves there, and is posted and reported there.
    if (data::onServer(global.db)) {
        try {
            data::copyCompany(company, global.db, false);
        } catch (const data::DataError& error) {
            // A failed copy ends the demo before any step runs.
            std::fprintf(stderr, "Demo: %s\n", error.what());
            return kExitError;
        }
        company = global.db;
    }
    std::fprintf(stderr, "Demo: the company is %s\n",
                 data::onServer(company) ? "on the server" : company.c_str());

    // What a user does next, run as the user would run it.
    std::vector<std::string> common{"--db", company};
    if (!global.today.empty()) {
        common.push_back("--today");
        common.push_back(global.today);
    }
    int status = kExitOk;
    // Declared outside the block so that the ModuleHost is gone before the first child starts. The
    // steps hold their own strings and do not need the export table any more.
    std::vector<std::vector<std::string>> steps;
    {
        ModuleHost host;
        steps = demoSteps(host.table(), dir.string());
    }
    for (const auto& step : steps) {
        // The global options stand before the subcommand, as in: --db FILE --today DATE verify.
        std::vector<std::string> args = common;
        args.insert(args.end(), step.begin(), step.end());
        std::string shown;
        for (const auto& arg : step)
            shown += " " + arg;
        std::fprintf(stderr, "Demo: sa%s\n", shown.c_str());
        // A failed step does not stop the later ones, but the demo then ends with kExitError
        // whatever status the step had.
        if (int result = runSelf(args); result != kExitOk) {
            std::fprintf(stderr, "Demo: that step ended with status %d\n", result);
            status = kExitError;
        }
    }
    std::fprintf(stderr, "Demo: done; everything is in %s\n", dir.c_str());
    return status;
}

void setupDemo(CLI::App& root, Invocation& invocation) {
    // Static, because the parser and the stored run function use it after setupDemo has returned.
    static DemoOptions options;
    auto* demo =
        root.add_subcommand("demo", "Make a sample company, post it and write every report");
    demo->add_option("--dir", options.dir, "Folder for the company and its reports")
        ->capture_default_str();
    demo->add_option("--size", options.size, "Sample size: small, medium or large")
        ->capture_default_str();
    demo->add_option("--seed", options.seed, "Seed of the sample company")->capture_default_str();
    demo->callback([&invocation] {
        invocation.run = [&invocation] { return runDemo(options, invocation.global); };
    });
}

}  // namespace

SA_COMMAND(900, setupDemo);

}  // namespace sa::app
