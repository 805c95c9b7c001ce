#pragma once
// The module's export table: what a host finds after dlopen("libsa.so").
// Ordinals follow the suite's table; a procedure not built yet has no entry.
// Each entry says what its procedure is (kind, the short name batch hosts
// offer, a report's criteria and formats), so a host spells none of it.
// Beside the procedures, the table carries the host link: how the host hands
// the module its face (the window back-end) and its language, how it runs a
// procedure and learns how the run ended, and how it closes the module's
// procedures down before SA_KILL.
#include <cstddef>
#include <cstdint>

extern "C" {

struct SaErrorManager;     // opaque for the host: an sa::ErrorClass
struct SaSettingsManager;  // opaque for the host: an sa::IniClass
struct SaWindowBackend;    // opaque for the host: an sa::window::Backend

using SaInitProc = void (*)(SaErrorManager* errors, SaSettingsManager* settings);
using SaProcedure = void (*)();

enum SaKind {
    SA_KIND_ENTRY = 0,  // SA_INIT, SA_KILL
    SA_KIND_REPORT = 1,
    SA_KIND_UPDATE = 2,   // posts into the analysis
    SA_KIND_UTILITY = 3,  // housekeeping
    SA_KIND_PANEL = 4,    // a task panel
    SA_KIND_WINDOW = 5,   // pick lists and other windows
};

// What an output is written as.
enum SaOutputKind {
    SA_OUTPUT_FILE = 0,
    SA_OUTPUT_FOLDER = 1,   // a folder of pages (HTML, PNG)
    SA_OUTPUT_PRINTER = 2,  // a print queue; nothing is left on disk
    SA_OUTPUT_PREVIEW = 3,  // the pages as images (a folder)
};

struct SaFormat {
    const char* name;       // "pdf": as hosts offer it and the target field takes it
    const char* extension;  // of a file named for the user: ".pdf", ".txt"; "" for the printer
    int output;             // SaOutputKind
};

// One word a batch option takes and what it presets.
struct SaOptionWord {
    const char* word;    // "quantity": as the user writes it
    const char* preset;  // "2": what the use variable is preset to
};

// A batch option a report takes beyond its range and year: hosts offer it
// as --NAME and refuse it for a report that does not list it.
struct SaReportOption {
    const char* name;           // "choice"
    const char* use;            // "CHOICEQTYAMT"
    const SaOptionWord* words;  // the only words it takes, in the order to list them
    std::size_t wordCount;
};

// The use variables a report's windows read, for hosts that preset them, and
// the question that offers the written file for mailing.
struct SaReportCriteria {
    const char* rangeStart;    // "STARTCUSTOMER"; null: the report takes no range
    const char* rangeEnd;      // "ENDCUSTOMER"
    int rangeWidth;            // the most characters a range value has; 0: no limit
    const char* year;          // "LOC:Period"; null: the report takes no year
    const char* target;        // the output, one of the formats' names
    const char* file;          // the output path; blank: the document folder
    const char* queue;         // the print queue; blank: the default printer
    const char* device;        // where the printer's pages go; null: no choice
    const char* deviceDirect;  // what `device` takes for straight to the queue
    const char* mailQuestion;
    const SaFormat* formats;  // in the target dialog's order
    std::size_t formatCount;
    const SaReportOption* options;  // the further batch options
    std::size_t optionCount;
};

struct SaExport {
    int ordinal;
    const char* name;                // the suite's name with ':' written as '_'
    void* address;                   // SaInitProc for SA_INIT, SaProcedure otherwise
    int kind;                        // SaKind
    const char* batchName;           // "customer-analysis"; null: none
    const SaReportCriteria* report;  // reports only; null otherwise
};

// How a run ended. A run that stopped before it did all it should (a missing
// customer, a failed write, a question nobody could answer) failed; one the
// user declined or left is cancelled.
enum SaRunEnd {
    SA_RUN_COMPLETED = 0,
    SA_RUN_CANCELLED = 1,
    SA_RUN_FAILED = 2,
    // A value the run was given (a year, a range) was refused and nothing was
    // done: where nobody could correct it, a bad argument.
    SA_RUN_REFUSED = 3,
};

struct SaTally {
    std::int64_t read;     // records read
    std::int64_t printed;  // detail lines printed
    std::int64_t posted;   // invoices and credit notes posted, headers rewritten, files rebuilt
    std::int64_t skipped;  // lines skipped, files not rebuilt
    std::int64_t failed;   // invoices left unposted by a failed write, files that failed
};

struct SaRunOutcome {
    int end;  // SaRunEnd
    SaTally tally;
    char files[4096];    // the files or folders written, one a line (cut to fit)
    char summary[4096];  // what the run did, one fact a line, for a host to print
};

struct SaHostLink {
    // Every window the module opens from now on shows on this face; null
    // goes back to the batch face with nothing preset. The face must live
    // until SA_KILL has returned. Call before the first procedure.
    void (*setFace)(SaWindowBackend* face);
    // The language of the texts shown ("" or null: as written).
    void (*setLanguage)(const char* code);
    // The day number taken as today (file names, run dates); 0: the clock.
    void (*setToday)(std::int32_t day);
    // Makes `path` the module's company (its procedures' data and the
    // translations). 1 on success; 0 with the reason in `message` (cut to
    // `size`), naming the path.
    int (*openCompany)(const char* path, char* message, std::size_t size);
    // Tells every open window that the host closes down (a window that
    // cannot close now sets WE::MustClose and carries on), then waits until
    // every procedure thread the module started has returned.
    void (*closeDown)();
    // Runs the named procedure on the calling thread to its end and says how
    // it ended. 0 (and `outcome` untouched) when the table has no such
    // procedure.
    int (*run)(const char* name, SaRunOutcome* outcome);
    // Procedure threads the module started that are still running.
    std::size_t (*runningThreads)();
    // The session-end hooks: may the session end (always 1), and its end.
    int (*okToEndSession)();
    void (*endSession)();
    // For hosts and tests that check the module's state: the current
    // managers and the calls SA_INIT and SA_KILL made, one per line
    // ("ALLFILES:INIT errors=host settings=own", ...).
    SaErrorManager* (*currentErrors)();
    SaSettingsManager* (*currentSettings)();
    const char* (*lifecycleLog)();
    // The languages the open company's translation files hold texts for,
    // one a line, into `out` (cut to `size`, whole lines only); returns the
    // number of languages.
    std::size_t (*languages)(char* out, std::size_t size);
    // Checks the company's stored analysis of the year `year` ("YYYYMM";
    // null or "": the control record's year) against its posted invoices,
    // after openCompany. Each line of the report goes to `line` (`error` 0),
    // or why there is none (`error` 1); `all` lists every difference, else
    // the ten largest. 0 when everything agrees, 1 when anything differs or
    // the company cannot be checked, 2 for a year that is not YYYYMM.
    int (*verify)(const char* year, int all,
                  void (*line)(void* context, int error, const char* text), void* context);
};

inline constexpr int kSaExportTableVersion = 6;

struct SaExportTable {
    int version;  // of this layout: kSaExportTableVersion
    std::size_t count;
    const SaExport* entries;
    const SaHostLink* host;
};

// The symbol a host looks up; the table lives as long as the library.
extern const SaExportTable SA_EXPORT_TABLE;

// Looks an entry up by name; null when the table has none of that name.
inline const SaExport* saFindExport(const SaExportTable* table, const char* name) {
    for (std::size_t i = 0; i < table->count; ++i) {
        const char* a = table->entries[i].name;
        const char* b = name;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == *b)
            return &table->entries[i];
    }
    return nullptr;
}
}
