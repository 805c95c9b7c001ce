// libsa.so as a host sees it: loaded with dlopen, reached through its export
// table. Each case runs in a fresh process (this binary again), because the
// module's load, SA_INIT and SA_KILL happen once per process.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "module/export_table.h"
#include "platform/core/error.h"
#include "platform/core/ini.h"
#include "platform/window/scripted.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// Carries the scenario's name from runChild to ModuleChild.DISABLED_Run in the child process.
const char* kScenarioVariable = "SA_MODULE_TEST_SCENARIO";

// What is left of a finished child: its exit code, or 128 plus the signal number if a signal ended
// it, and everything it wrote to its two output streams.
struct ChildResult {
    int status = -1;
    std::string out;
    std::string err;
};

using ::sa::test::readFile;

// Runs this test binary again with only ModuleChild.DISABLED_Run, the scenario in the
// environment, `arguments` on its command line, in a fresh folder.
ChildResult runChild(const std::string& scenario, const std::vector<std::string>& arguments = {},
                     const std::map<std::string, std::string>& environment = {}) {
    // mkdtemp writes the final name over the XXXXXX, so it needs a writable buffer that it can
    // change in place.
    std::string pattern = (fs::temp_directory_path() / "sa-module-XXXXXX").string();
    fs::path dir = mkdtemp(pattern.data());
    fs::path outPath = dir / "stdout", errPath = dir / "stderr";
    // Resolved before the fork, while /proc/self still means the test binary itself; the child can
    // then start the same file from another folder.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    pid_t child = fork();
    if (child == 0) {
        // Relative names, such as the module's SA.INI, then refer to the fresh folder instead of
        // wherever the tests were started. Failures in the child leave through _exit, which skips
        // the exit handlers and buffered output copied from the parent.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        setenv(kScenarioVariable, scenario.c_str(), 1);
        // A value inherited from the developer's shell would switch tracing on. It has to be
        // removed before the loop below, which may set it again for a case.
        unsetenv("SA_TRACE");
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        // The filter selects the single child test, and the second flag is needed because gtest
        // skips names starting with DISABLED_ otherwise.
        std::vector<std::string> args = {self, "--gtest_filter=ModuleChild.DISABLED_Run",
                                         "--gtest_also_run_disabled_tests"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        // The pointers refer into the strings of args, so they are collected after the last
        // insertion; a later one could move the strings. execv also needs the null at the end.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        // Reached when execv fails, since a successful call does not return.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ChildResult result;
    // A child that exits with 1 gives 1; one killed by signal 11 gives 128 + 11 = 139, so a crash
    // is never mistaken for success.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    // Both output files have been read by now, so the folder can go.
    fs::remove_all(dir);
    return result;
}

// The module as the host sees it.
struct Module {
    // The constructor fills these in order and stops at the first step that fails, leaving the
    // rest null, so scenarios assert on the members they need. There is no destructor: the library
    // stays loaded until the process ends, unless a scenario closes it.
    void* handle = nullptr;
    const SaExportTable* table = nullptr;
    SaInitProc init = nullptr;
    SaProcedure kill = nullptr;

    Module() {
        // RTLD_NOW makes an unresolved symbol fail here rather than at a later call. RTLD_LOCAL
        // keeps the library's symbols out of the global scope, so they are reached through the
        // handle.
        handle = dlopen(SA_BINARY_DIR "/lib/libsa.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        table = static_cast<const SaExportTable*>(dlsym(handle, "SA_EXPORT_TABLE"));
        if (!table)
            return;
        // The table stores plain addresses, so the entry has to be cast to the signature the
        // procedure really has.
        if (auto* entry = saFindExport(table, "SA_INIT")) {
            init = reinterpret_cast<SaInitProc>(entry->address);
        }
        if (auto* entry = saFindExport(table, "SA_KILL")) {
            kill = reinterpret_cast<SaProcedure>(entry->address);
        }
    }
    // Dereferences the table without a check, and the accessors below all go through it, so the
    // table must have been found first.
    const SaHostLink& link() const { return *table->host; }
    std::string log() const { return link().lifecycleLog(); }
    // The host link hands out an opaque C type. Casting it back is valid because test and module
    // are built on the same ErrorClass.
    sa::ErrorClass* errors() const {
        return reinterpret_cast<sa::ErrorClass*>(link().currentErrors());
    }
    sa::IniClass* settings() const {
        return reinterpret_cast<sa::IniClass*>(link().currentSettings());
    }
};

// The opposite cast, from the C++ managers to the opaque types that SA_INIT takes.
SaErrorManager* asHost(sa::ErrorClass* errors) {
    return reinterpret_cast<SaErrorManager*>(errors);
}
SaSettingsManager* asHost(sa::IniClass* settings) {
    return reinterpret_cast<SaSettingsManager*>(settings);
}

// The log is compared as a whole, so it also fixes the order: the files get their error manager
// first, then ALLFILES starts, then IN.
const char* kInitLogNull =
    "SetErrors 45 files\n"
    "ALLFILES:INIT errors=null settings=null\n"
    "IN:INIT errors=null settings=null\n";

// The scenarios, run inside the child.
const std::map<std::string, std::function<void()>>& scenarios() {
    // A static map built on the first call, so each later call returns the same object. The child
    // test relies on this when it compares an iterator from one call with the end from another.
    static const std::map<std::string, std::function<void()>> all = {
        {"table",
         [] {
             Module m;
             ASSERT_NE(m.handle, nullptr) << dlerror();
             ASSERT_NE(m.table, nullptr);
             EXPECT_EQ(m.table->version, kSaExportTableVersion);
             ASSERT_GE(m.table->count, 2u);
             // Collected by name, so the position of an entry in the table does not matter, while
             // its ordinal does.
             std::map<std::string, int> ordinals;
             for (std::size_t i = 0; i < m.table->count; ++i) {
                 const SaExport& e = m.table->entries[i];
                 ordinals[e.name] = e.ordinal;
                 // Each entry is the exported symbol of the same name.
                 EXPECT_EQ(e.address, dlsym(m.handle, e.name)) << e.name;
             }
             EXPECT_EQ(ordinals["SA_INIT"], 1);
             EXPECT_EQ(ordinals["SA_KILL"], 2);
             // Nothing but the table's names leaves the library.
             EXPECT_EQ(dlsym(m.handle, "_ZN2sa6module4initEPNS_10ErrorClassEPNS_8IniClassE"),
                       nullptr);
             EXPECT_EQ(m.link().okToEndSession(), 1);
             m.link().endSession();
             EXPECT_EQ(m.link().runningThreads(), 0u);
             // The -1 is a marker: run has to return 0 for an entry that is not runnable and for
             // an unknown name, and leave the outcome untouched both times.
             SaRunOutcome outcome{};
             outcome.end = -1;
             EXPECT_EQ(m.link().run("SA_INIT", &outcome), 0);
             EXPECT_EQ(m.link().run("RPT_NOSUCHREPORT", &outcome), 0);
             EXPECT_EQ(outcome.end, -1);
         }},
        {"descriptions",
         [] {
             Module m;
             ASSERT_NE(m.table, nullptr);
             // The defaults describe the simpler reports, so their rows stop after the range.
             // Where a report has no year the row must say nullptr explicitly, as
             // RPT_ITEMSALESSUMMARY does, because leaving it out would mean LOC:Period.
             struct Row {
                 const char* name;
                 int kind;
                 const char* batchName;   // null: none
                 const char* rangeStart;  // reports only
                 const char* rangeEnd;
                 const char* year = "LOC:Period";
                 int rangeWidth = 0;
                 const char* device = nullptr;
                 // "name=use:word>preset,..." per further option, ";" between options
                 const char* options = "";
             };
             // Reads as two options: columns, held in RPT:COLUMNS, accepts A, M and Y, and order,
             // held in RPT:ORDER, accepts A and C. Each word here presets its own letter.
             const char* kSelection = "columns=RPT:COLUMNS:A>A,M>M,Y>Y;order=RPT:ORDER:A>A,C>C";
             const char* kChoice = "choice=CHOICEQTYAMT:amount>1,quantity>2,both>3";
             const Row rows[] = {
                 {"SA_INIT", SA_KIND_ENTRY, nullptr, nullptr, nullptr},
                 {"RPT_CUSTOMERANALYSIS", SA_KIND_REPORT, "customer-analysis", "STARTCUSTOMER",
                  "ENDCUSTOMER"},
                 {"RPT_SUPPLIERANALYSIS", SA_KIND_REPORT, "supplier-analysis", "STARTSUPPLIER",
                  "ENDSUPPLIER"},
                 {"RPT_PRODUCTSALESANALYSIS", SA_KIND_REPORT, "product-sales-analysis",
                  "STARTPRODUCT", "ENDPRODUCT"},
                 {"RPT_PRODUCTPURCHASESANALYSIS", SA_KIND_REPORT, "product-purchase-analysis",
                  "STARTPRODUCT", "ENDPRODUCT"},
                 {"RPT_PRODUCTSALESSUMMARY", SA_KIND_REPORT, "product-sales-summary",
                  "STARTPRODUCT", "ENDPRODUCT"},
                 {"RPT_CUSTOMERSUMMARY", SA_KIND_REPORT, "customer-summary", nullptr, nullptr,
                  nullptr, 0, "RPT:SELDEVICE", kSelection},
                 {"RPT_ITEMSALESSUMMARY", SA_KIND_REPORT, "item-sales-summary", "STARTPRODUCT",
                  "ENDPRODUCT", nullptr},
                 {"RPT_CUSTOMERMONTHLY", SA_KIND_REPORT, "customer-monthly", nullptr, nullptr,
                  nullptr, 0, "RPT:SELDEVICE", kSelection},
                 {"RPT_PRODUCTCUSTOMERMONTHLYANALYSIS", SA_KIND_REPORT, "product-customer-monthly",
                  "StartPROCODE", "EndPROCODE", "ANALYSISPERIOD", 10, "RPT:SELDEVICE", kChoice},
                 {"RPT_SUPPLIERPRODUCTMONTHLYANALYSIS", SA_KIND_REPORT, "supplier-product-monthly",
                  "STARTSUPPLIER", "ENDSUPPLIER", "ANALYSISPERIOD", 5, "RPT:SELDEVICE", kChoice},
                 {"RPT_CUSTOMERPRODUCTMONTHLYANALYSIS", SA_KIND_REPORT, "customer-product-monthly",
                  "StartCustomer", "EndCustomer", "ANALYSISPERIOD", 5, "RPT:SELDEVICE", kChoice},
                 {"WIN_SELECTCRITERIA", SA_KIND_WINDOW, nullptr, nullptr, nullptr},
                 {"WIN_ANALYSISUPDATE", SA_KIND_UPDATE, "update", nullptr, nullptr},
                 {"WIN_RESETTOTALS", SA_KIND_UTILITY, "reset-totals", nullptr, nullptr},
                 {"WIN_REINDEX", SA_KIND_UTILITY, "reindex", nullptr, nullptr},
                 {"SELECT_CUSTOMERS", SA_KIND_WINDOW, nullptr, nullptr, nullptr},
                 {"WIN_SALESCHART", SA_KIND_WINDOW, nullptr, nullptr, nullptr},
                 {"SALESANALYSIS", SA_KIND_PANEL, nullptr, nullptr, nullptr},
                 {"PURCHASESANALYSIS", SA_KIND_PANEL, nullptr, nullptr, nullptr},
             };
             for (const Row& row : rows) {
                 SCOPED_TRACE(row.name);
                 const SaExport* e = saFindExport(m.table, row.name);
                 ASSERT_NE(e, nullptr);
                 EXPECT_EQ(e->kind, row.kind);
                 EXPECT_STREQ(e->batchName ? e->batchName : "(none)",
                              row.batchName ? row.batchName : "(none)");
                 // Entries of another kind must carry no report criteria, and the rest of the loop
                 // body would read through that null pointer.
                 if (row.kind != SA_KIND_REPORT) {
                     EXPECT_EQ(e->report, nullptr);
                     continue;
                 }
                 ASSERT_NE(e->report, nullptr);
                 const SaReportCriteria& c = *e->report;
                 // Building a std::string from a null pointer is undefined, so null becomes
                 // "(none)", which also keeps it distinct from an empty string.
                 auto text = [](const char* s) { return std::string(s ? s : "(none)"); };
                 EXPECT_EQ(text(c.rangeStart), text(row.rangeStart));
                 EXPECT_EQ(text(c.rangeEnd), text(row.rangeEnd));
                 EXPECT_EQ(text(c.year), text(row.year));
                 EXPECT_EQ(c.rangeWidth, row.rangeWidth);
                 EXPECT_EQ(text(c.device), text(row.device));
                 if (c.device) {
                     EXPECT_STREQ(c.deviceDirect, "Printer");
                 }
                 // Flattens the nested options into the notation of Row. Separators go before each
                 // item but the first, so three words give "amount>1,quantity>2,both>3", and one
                 // comparison covers names, variables, words, presets and their order.
                 std::string options;
                 for (std::size_t i = 0; i < c.optionCount; ++i) {
                     const SaReportOption& o = c.options[i];
                     options += std::string(i ? ";" : "") + o.name + "=" + o.use + ":";
                     for (std::size_t w = 0; w < o.wordCount; ++w)
                         options +=
                             std::string(w ? "," : "") + o.words[w].word + ">" + o.words[w].preset;
                 }
                 EXPECT_EQ(options, row.options);
                 EXPECT_STREQ(c.target, "REPORT:Target");
                 EXPECT_STREQ(c.file, "REPORT:File");
                 EXPECT_STREQ(c.queue, "REPORT:Queue");
                 EXPECT_STREQ(c.mailQuestion, "Email this Report?");
                 // A map makes the check independent of the order in which formats are listed. The
                 // same eight formats are expected of each report in the table.
                 std::map<std::string, std::pair<std::string, int>> formats;
                 for (std::size_t i = 0; i < c.formatCount; ++i)
                     formats[c.formats[i].name] = {c.formats[i].extension, c.formats[i].output};
                 const std::map<std::string, std::pair<std::string, int>> expected = {
                     {"print", {"", SA_OUTPUT_PRINTER}},    {"xml", {".xml", SA_OUTPUT_FILE}},
                     {"text", {".txt", SA_OUTPUT_FILE}},    {"pdf", {".pdf", SA_OUTPUT_FILE}},
                     {"html", {".html", SA_OUTPUT_FOLDER}}, {"xlsx", {".xlsx", SA_OUTPUT_FILE}},
                     {"csv", {".csv", SA_OUTPUT_FILE}},     {"png", {".png", SA_OUTPUT_PREVIEW}},
                 };
                 EXPECT_EQ(formats, expected);
             }
         }},
        {"null managers",
         [] {
             Module m;
             ASSERT_NE(m.init, nullptr);
             // Taken before SA_INIT runs: the module already has managers of its own, and null
             // arguments must leave exactly these in place.
             sa::ErrorClass* own = m.errors();
             ASSERT_NE(own, nullptr);
             ASSERT_NE(m.settings(), nullptr);
             m.init(nullptr, nullptr);
             EXPECT_EQ(m.errors(), own);
             EXPECT_EQ(m.settings()->path(), "SA.INI");
             EXPECT_EQ(m.log(), kInitLogNull);
             // The own error manager reports file errors (on the batch face: stderr).
             m.errors()->setProcedureName("Rpt_CustomerAnalysis");
             m.errors()->throwFileError("CUSTOMER", sa::FileOperation::Open, "no such table");
         }},
        {"host managers",
         [] {
             Module m;
             // Static, because the module keeps pointers to the managers after the lambda has
             // returned.
             static sa::ErrorClass hostErrors, otherErrors;
             static sa::IniClass hostSettings("host.ini"), otherSettings("other.ini");
             m.init(asHost(&hostErrors), asHost(&hostSettings));
             EXPECT_EQ(m.errors(), &hostErrors);
             EXPECT_EQ(m.settings(), &hostSettings);
             EXPECT_NE(hostErrors.reporter(), nullptr);  // shows on the module's face
             const std::string log =
                 "SetErrors 45 files\n"
                 "ALLFILES:INIT errors=given settings=given\n"
                 "IN:INIT errors=given settings=given\n";
             EXPECT_EQ(m.log(), log);
             // A second SA_INIT with other managers changes nothing.
             m.init(asHost(&otherErrors), asHost(&otherSettings));
             EXPECT_EQ(m.errors(), &hostErrors);
             EXPECT_EQ(m.settings(), &hostSettings);
             EXPECT_EQ(m.log(), log);
             m.kill();
         }},
        {"host errors only",
         [] {
             Module m;
             static sa::ErrorClass hostErrors;
             // The two managers are replaced independently, so passing null for the settings keeps
             // the module's own while the errors come from the host.
             sa::IniClass* own = m.settings();
             m.init(asHost(&hostErrors), nullptr);
             EXPECT_EQ(m.errors(), &hostErrors);
             EXPECT_EQ(m.settings(), own);
             EXPECT_NE(m.log().find("ALLFILES:INIT errors=given settings=null"), std::string::npos);
         }},
        {"kill twice, then init",
         [] {
             Module m;
             m.init(nullptr, nullptr);
             m.kill();
             m.kill();
             // Read after both kills, to show that the late SA_INIT does not swap in the new
             // manager. The log agrees: one KILL line for each part although kill ran twice, and
             // no second INIT.
             sa::ErrorClass* before = m.errors();
             static sa::ErrorClass late;
             m.init(asHost(&late), nullptr);
             EXPECT_EQ(m.errors(), before);
             EXPECT_EQ(m.log(), std::string(kInitLogNull) + "ALLFILES:KILL\nIN:KILL\n");
             m.link().closeDown();
         }},
        {"host face",
         [] {
             // The face the host hands over shows the module's error reports.
             Module m;
             static sa::window::ScriptedBackend face;
             // The face is set before the error is raised, so the report lands in this scripted
             // face, where it can be read back as a title followed by its text.
             m.link().setFace(reinterpret_cast<SaWindowBackend*>(&face));
             static sa::ErrorClass hostErrors;
             m.init(asHost(&hostErrors), nullptr);
             hostErrors.setProcedureName("Win_AnalysisUpdate");
             hostErrors.throwFileError("CONTROL", sa::FileOperation::Read, "disk I/O error");
             EXPECT_EQ(face.shown(),
                       (std::vector<std::string>{"File Error",
                                                 "Error reading the CONTROL file: disk I/O "
                                                 "error. Procedure: Win_AnalysisUpdate"}));
             m.link().closeDown();
             m.kill();
             // Detaches the face at the end, so that the module no longer refers to an object
             // owned by the host.
             m.link().setFace(nullptr);
         }},
        {"load and unload",
         [] {
             Module m;
             ASSERT_NE(m.handle, nullptr);
             // Unloading is the point of this scenario: the parent then checks the trace lines
             // written at load and at closing down.
             dlclose(m.handle);
         }},
    };
    return all;
}

// Disabled in the normal run: only the child processes run it.
TEST(ModuleChild, DISABLED_Run) {
    // Without the variable the test skips itself, so running disabled tests by hand does no harm.
    const char* scenario = std::getenv(kScenarioVariable);
    if (!scenario)
        GTEST_SKIP() << "runs only inside the module tests' child processes";
    auto found = scenarios().find(scenario);
    // A misspelt scenario name fails here instead of calling through an invalid iterator.
    ASSERT_NE(found, scenarios().end()) << scenario;
    found->second();
}

// The child ran its scenario (a filter that matched nothing would pass too).
bool ranOne(const ChildResult& result) {
    return result.out.find("[  PASSED  ] 1 test.") != std::string::npos;
}

// Requires exit code 0 as well as the one passed test, since a run that executes nothing also
// exits with 0. The child's output goes into the failure message because its files are already
// deleted.
void expectChildPasses(const std::string& scenario) {
    SCOPED_TRACE(scenario);
    ChildResult result = runChild(scenario);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(ranOne(result)) << result.out;
}

TEST(Module, ExportTableListsOnlyBuiltProcedures) {
    expectChildPasses("table");
}

TEST(Module, ExportTableDescribesEachProcedure) {
    expectChildPasses("descriptions");
}

TEST(Module, NullManagersLeaveTheOwnOnesInPlace) {
    // Runs the child directly rather than through expectChildPasses, because the error output is
    // needed afterwards to find the reported file error.
    ChildResult result = runChild("null managers");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(ranOne(result)) << result.out;
    EXPECT_NE(result.err.find("File Error: Error opening the CUSTOMER file: no such table. "
                              "Procedure: Rpt_CustomerAnalysis"),
              std::string::npos)
        << result.err;
}

TEST(Module, HostManagersTakeOverAndASecondInitChangesNothing) {
    // Two calls mean two processes, so the managers taken over in the first scenario cannot affect
    // the second.
    expectChildPasses("host managers");
    expectChildPasses("host errors only");
}

TEST(Module, TheHostsFaceShowsTheModulesMessages) {
    expectChildPasses("host face");
}

TEST(Module, KillActsOnceAndInitAfterKillDoesNothing) {
    expectChildPasses("kill twice, then init");
}

TEST(Module, TraceOnlyWhenAskedAndNetnologWins) {
    // These lines must appear when the library is loaded, and the closing line when it is
    // unloaded, so the scenario has to do both.
    const std::vector<std::string> load = {"SA: module loaded", "SA: network library version 10.08",
                                           "SA: tool version 10000"};
    const std::string closing = "SA: network library 10.08 closing down";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        bool traced;
    };
    // Any of the switches turns tracing on, whatever its letter case, and so does SA_TRACE=1.
    // /netnolog wins over both, before or after the other switch, and SA_TRACE=0 behaves like an
    // unset variable.
    for (const auto& c : std::vector<Case>{
             {"no switch", {}, {}, false},
             {"/netall", {"/netall"}, {}, true},
             {"/neterrors", {"/neterrors"}, {}, true},
             {"/NETFULL in capitals", {"/NETFULL"}, {}, true},
             {"/neterr", {"/neterr"}, {}, true},
             {"SA_TRACE", {}, {{"SA_TRACE", "1"}}, true},
             {"SA_TRACE=0", {}, {{"SA_TRACE", "0"}}, false},
             {"/netnolog and /netall", {"/netnolog", "/netall"}, {}, false},
             {"/netall and /netnolog", {"/netall", "/netnolog"}, {}, false},
             {"/netnolog beats SA_TRACE", {"/netnolog"}, {{"SA_TRACE", "1"}}, false},
         }) {
        SCOPED_TRACE(c.name);
        ChildResult result = runChild("load and unload", c.arguments, c.environment);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_TRUE(ranOne(result)) << result.out;
        for (const auto& line : load) {
            // Comparing the search result with the flag checks both directions: the line must be
            // present when traced and absent when not. The added newline makes sure that the line
            // ends there.
            EXPECT_EQ(result.err.find(line + "\n") != std::string::npos, c.traced) << result.err;
        }
        EXPECT_EQ(result.err.find(closing) != std::string::npos, c.traced) << result.err;
        if (!c.traced) {
            // Stricter than the checks above: an untraced run may not print any line with the
            // module's prefix, including ones not listed here.
            EXPECT_EQ(result.err.find("SA:"), std::string::npos) << result.err;
        }
    }
}

}  // namespace
