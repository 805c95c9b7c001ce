// `sa copy --from DB --to DB [--replace]`: a whole company between stores.
#include <cstdio>

#include "app/command.h"
#include "data/copy.h"

namespace sa::app {
namespace {

struct CopyOptions {
    std::string from;
    std::string to;
    bool replace = false;
};

void setupCopy(CLI::App& root, Invocation& invocation) {
    // Static because the parser writes into these fields and the stored run reads them after this
    // function has returned.
    static CopyOptions options;
    auto* cmd = root.add_subcommand(
        "copy", "Copy a whole company to another database (SQLite file or PostgreSQL)");
    cmd->add_option("--from", options.from, "The company to copy (a path or postgresql://...)")
        ->required();
    cmd->add_option("--to", options.to, "The database to copy it into")->required();
    cmd->add_flag("--replace", options.replace, "Overwrite a target that already holds records");
    // Parsing only stores the work in invocation.run; the copy starts when that is called. The
    // invocation is held by reference, so it must outlive the parser.
    cmd->callback([&invocation] {
        invocation.run = [] {
            try {
                // The counts are printed after the whole copy returns, so a refused copy writes
                // nothing to standard output.
                auto copied = data::copyCompany(options.from, options.to, options.replace);
                std::int64_t total = 0;
                for (const auto& file : copied) {
                    // The cast makes the argument match %lld on platforms where std::int64_t is
                    // plain long.
                    std::printf("%-10s %lld\n", file.file.c_str(),
                                static_cast<long long>(file.records));
                    total += file.records;
                }
                std::printf("%-10s %lld\n", "total", static_cast<long long>(total));
                return kExitOk;
            } catch (const data::DataError& error) {
                std::fprintf(stderr, "Copy refused: %s\n", error.what());
                return kExitError;
            }
        };
    });
}

}  // namespace

SA_COMMAND(320, setupCopy);

}  // namespace sa::app
