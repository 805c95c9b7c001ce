#pragma once
// The report engine: prints bands into pages and hands each finished page to
// a generator, so memory stays flat however long the report.
//
//   Engine engine(layout, generator, {.info = ..., .progress = ...});
//   Record& rec = engine.record();
//   for (each input record) {
//       rec.set("MtdQty", qty)...;
//       if (printable) engine.detail(rec);   // skipped records are simply not printed
//   }
//   Result result = engine.finish();
//
// Groups break on printed detail lines only: a group whose records were all
// skipped prints no header or footer, and a footer prints with the values of
// its group's last printed line. The engine never shows anything: it reports
// through its return values and the progress callback, and throws
// ReportError when the output fails (the output is then discarded).
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/picture.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"

namespace sa::report {

struct Progress {
    int pages = 0;   // finished pages
    long lines = 0;  // printed detail lines
};

struct Options {
    DocumentInfo info{};
    // Called after each finished page and every 1000 detail lines; return
    // false to cancel the run.
    std::function<bool(const Progress&)> progress{};
    // Set from another thread to cancel; checked at every detail line.
    const std::atomic<bool>* cancel = nullptr;
};

enum class Outcome { Done, Cancelled };

struct Result {
    Outcome outcome = Outcome::Done;
    int pages = 0;
    long lines = 0;
};

class Engine {
  public:
    // Checks every picture (throws PictureError naming the control) and
    // begins the generator. The layout must outlive the engine.
    Engine(const Layout& layout, Generator& output, Options options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // A record bound to this engine's fields (fastest to fill); any Record works.
    Record& record() { return record_; }

    // Prints detail band `detail` (index into layout.details) with `values`,
    // after the group footers and headers its break fields call for. Returns
    // false once the run is cancelled (further calls do nothing).
    bool detail(const Record& values, int detail = 0);
    bool detail(const Record& values, std::string_view band);

    // Hides or shows every control named `name` (its name, else its tag)
    // for the rest of the run. Returns how many controls matched.
    int hide(std::string_view name, bool hidden = true);

    // Closes the open groups, prints the report footer and the last page and
    // puts the output in place. After a cancel: discards it, writes nothing.
    Result finish();
    // Discards the output now; finish() then returns Cancelled.
    void cancel();
    bool cancelled() const { return cancelled_; }

  private:
    struct Compiled;
    struct Bound;
    struct BandState;

    void start(const Record& values);
    void printBand(BandState& band, Role role, int level, const Record& values);
    void placeBand(BandState& band, Role role, int level, const Record& values, double top);
    void fillValue(const Bound& bound, const Record& values, PrintedItem& item, bool& number) const;
    void newPage(const Record& values);
    void endPage(const Record& values);
    void accumulate(const Record& values);
    void setKeys(PrintedBand& out, const Record& values) const;
    void recycleBands();
    void keepLast(const Record& values);
    bool checkCancel();

    const Layout& layout_;
    Generator& output_;
    Options options_;
    std::unique_ptr<Compiled> compiled_;
    Record record_;
    Record last_;  // the last printed detail line
    bool started_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    bool pageOpen_ = false;
    Page page_;
    std::vector<PrintedBand> spare_;
    double y_ = 0;
    double bottom_ = 0;
    long lines_ = 0;
    int pages_ = 0;
};

}  // namespace sa::report
