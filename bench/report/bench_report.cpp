// A 100,000-line report to text, XML and PDF, each beside bounds measured in
// the same run without the engine. Every measurement runs in a child process
// of its own, so that its peak memory is its own.
#include <cairo-pdf.h>
#include <cairo.h>
#include <libxml/xmlwriter.h>
#include <pango/pangocairo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/picture.h"
#include "platform/report/engine.h"
#include "platform/report/outputs.h"

namespace {

using namespace sa;
using namespace sa::report;
namespace fs = std::filesystem;

// The line count when no first argument is given; it also sets how many pages each output gets,
// 2942 at 34 lines a page, the last holding 6 lines.
constexpr int kLines = 100000;
// Shared by the engine's detail band and the vertical steps of both PDF bounds. kLinesPerPage is
// worked out from the same 5 but written as a number, so a change here must be carried over there
// by hand.
constexpr double kRowHeight = 5;

// One printed column: the name its value is set under, its place and width in layout units, and
// the picture that formats it.
struct Column {
    const char* field;
    double left;
    double width;
    const char* picture;
};

// The order matters. The first two columns are texts taken from Input's customer and product, and
// column c from 2 on takes values[c - 2]. A new column therefore needs another entry in
// Input::values and another conversion in boundText's format.
const Column kColumns[] = {
    {"ANS:SUPCUSNO", 0, 12, "s6"},
    {"PRO:LONGDESC", 14, 60, "s30"},
    {"MtdQty", 80, 18, "N-12B"},
    {"MtdAmt", 100, 18, "N$-12.2B"},
    {"MtdNet", 120, 18, "N$-12.2B"},
    {"MtdCos", 140, 18, "N$-12.2B"},
    {"MTDMarginPercent", 160, 20, "N-10.4~%~B"},
    {"YtdNet", 185, 20, "N$-12.2B"},
    {"YTDMarginPercent", 210, 20, "N-10.4~%~B"},
    {"TotalYTDNetPercent", 235, 22, "N-11.5~%~"},
};
constexpr int kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

// Builds the page the engine prints: a header of 20 units, detail rows of 5 and a footer of 8. The
// bounds imitate this page by hand, so changed heights or texts here make the comparison uneven
// unless pageTexts and kLinesPerPage follow.
Layout benchLayout() {
    Layout l{.title = "Bench"};
    l.pageHeader.height = 20;
    l.pageHeader.controls.push_back(
        {.kind = Kind::Text, .width = 100, .text = "Customer Analysis Report", .tag = "STRING1"});
    // Column titles are simply the field names. The left edge goes into the tag to keep tags
    // distinct, as no two columns start at the same place.
    for (const Column& c : kColumns)
        l.pageHeader.controls.push_back({.kind = Kind::Text,
                                         .left = c.left,
                                         .top = 12,
                                         .width = c.width,
                                         .text = c.field,
                                         .tag = std::string("Head") + std::to_string(c.left)});
    l.pageFooter.height = 8;
    l.pageFooter.controls.push_back({.kind = Kind::Text,
                                     .left = 250,
                                     .top = 2,
                                     .width = 10,
                                     .text = "Page",
                                     .tag = "StrPAGENO"});
    l.pageFooter.controls.push_back({.kind = Kind::PageNumber,
                                     .left = 262,
                                     .top = 2,
                                     .width = 10,
                                     .picture = "n_5",
                                     .tag = "String49"});
    Band detail{.height = kRowHeight};
    // Values are bound by field name, so runEngine must set exactly these names on the record.
    for (const Column& c : kColumns)
        detail.controls.push_back({.kind = Kind::Value,
                                   .left = c.left,
                                   .width = c.width,
                                   .field = c.field,
                                   .picture = c.picture,
                                   .tag = c.field});
    l.details = {detail};
    return l;
}

// The input: deterministic values, 300 product names, a customer per 40 lines.
struct Input {
    std::string customer;
    std::string product;
    // In column order from the third column on: MtdQty is values[0], TotalYTDNetPercent is
    // values[7].
    Decimal values[8];
};

// Depends on the line number alone, so engine and bounds format identical data although each
// generates it again in its own process. Generating it is part of every timed run, on both sides
// of a ratio.
Input inputLine(int i) {
    Input in;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06d", 1 + i / 40);
    in.customer = buf;
    in.product = "Product number " + std::to_string(i % 300) + " of the range";
    long seed = (i * 7919L) % 100003;
    in.values[0] = Decimal(seed % 500);
    in.values[1] = Decimal::fromParts(seed * 37 % 10000000, 2);
    in.values[2] = Decimal::fromParts(seed * 31 % 9000000, 2);
    in.values[3] = Decimal::fromParts(seed * 29 % 8000000, 2);
    in.values[4] = Decimal::fromParts(seed * 13 % 2000000 - 500000, 4);
    in.values[5] = Decimal::fromParts(seed * 101 % 90000000, 2);
    in.values[6] = Decimal::fromParts(seed * 17 % 3000000 - 1000000, 4);
    in.values[7] = Decimal::fromParts(seed % 100000, 5);
    return in;
}

// The texts of one line as any output prints them.
struct Texts {
    // Parsed once per run and reused for every line, so a bound pays for formatting each value but
    // not for parsing its picture again.
    std::array<Picture, kColumnCount> pictures;
    Texts() {
        for (int c = 0; c < kColumnCount; ++c)
            pictures[c] = Picture::parse(kColumns[c].picture);
    }
    // Overwrites all the entries of `out`, so callers keep one array for the whole run and let its
    // strings reuse their storage.
    void of(const Input& in, std::array<std::string, kColumnCount>& out) const {
        out[0] = pictures[0].format(in.customer);
        out[1] = pictures[1].format(in.product);
        for (int c = 2; c < kColumnCount; ++c)
            out[c] = pictures[c].format(in.values[c - 2]);
    }
};

// The measured side of every comparison. The generator and engine are local, so their destruction
// also falls within the time measureOnce takes.
void runEngine(Format format, const std::string& path, int lines) {
    Layout layout = benchLayout();
    auto out = makeGenerator(format, path);
    Engine engine(layout, *out);
    // One record serves all lines. Every column is set again before each detail call, so no column
    // carries over a value from the line before.
    Record& r = engine.record();
    for (int i = 0; i < lines; ++i) {
        Input in = inputLine(i);
        // These two names are spelled out and must match the first two entries of kColumns; the
        // numeric ones are taken from the table. Moving the strings is fine because `in` is made
        // anew for each line.
        r.set("ANS:SUPCUSNO", std::move(in.customer));
        r.set("PRO:LONGDESC", std::move(in.product));
        for (int c = 2; c < kColumnCount; ++c)
            r.set(kColumns[c].field, in.values[c - 2]);
        engine.detail(r);
    }
    // Called once after the last line, even when there were no lines at all.
    engine.finish();
}

// Points per millimetre: the PDF bounds lay out in millimetres and cairo's PDF surface counts in
// points, so the width of 297 becomes about 841.9.
constexpr double kPt = 72.0 / 25.4;
constexpr int kLinesPerPage = 34;  // (198 - 20 - 8) / 5 units

// The page header's and footer's texts, which every output prints per page.
std::vector<std::string> pageTexts(int page) {
    // Thirteen texts: the title, ten column names, the word Page and the number. The bounds print
    // them all at the top of a page, since only the amount of work has to match the engine's, not
    // the position.
    std::vector<std::string> t = {"Customer Analysis Report"};
    for (const Column& c : kColumns)
        t.push_back(c.field);
    t.push_back("Page");
    t.push_back(std::to_string(page));
    return t;
}

bool pageStarts(int i) {
    return i % kLinesPerPage == 0;
}

// The least a text report can cost: format the values and print them in padded columns, with no
// layout at all.
void boundText(const std::string& path, int lines) {
    Texts texts;
    std::array<std::string, kColumnCount> t;
    std::FILE* f = std::fopen(path.c_str(), "w");
    for (int i = 0; i < lines; ++i) {
        if (pageStarts(i)) {
            std::vector<std::string> p = pageTexts(i / kLinesPerPage + 1);
            for (const std::string& s : p)
                std::fprintf(f, "%s ", s.c_str());
            std::fprintf(f, "\n");
        }
        texts.of(inputLine(i), t);
        // One conversion per column, in kColumns order. The widths are minimums, so a longer text
        // pushes the rest of the line along rather than being cut.
        std::fprintf(f, "%-9s%-44s%12s%13s%13s%13s%13s%17s%17s%17s\n", t[0].c_str(), t[1].c_str(),
                     t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(), t[6].c_str(),
                     t[7].c_str(), t[8].c_str(), t[9].c_str());
    }
    // Closing here is required, not just tidy: the child leaves through _exit, which does not
    // flush stdio buffers, and the write belongs in the measured time.
    std::fclose(f);
}

// Writes the same texts straight through libxml2's streaming writer, which escapes them and builds
// no tree in memory.
void boundXml(const std::string& path, int lines) {
    Texts texts;
    std::array<std::string, kColumnCount> t;
    xmlTextWriterPtr w = xmlNewTextWriterFilename(path.c_str(), 0);
    xmlTextWriterStartDocument(w, "1.0", "UTF-8", nullptr);
    xmlTextWriterStartElement(w, BAD_CAST "Tessera_60_XML_Document");
    for (int i = 0; i < lines; ++i) {
        if (pageStarts(i)) {
            xmlTextWriterStartElement(w, BAD_CAST "PageHeader");
            for (const std::string& s : pageTexts(i / kLinesPerPage + 1))
                xmlTextWriterWriteElement(w, BAD_CAST "Text", BAD_CAST s.c_str());
            xmlTextWriterEndElement(w);
        }
        texts.of(inputLine(i), t);
        xmlTextWriterStartElement(w, BAD_CAST "Detail");
        for (int c = 0; c < kColumnCount; ++c)
            xmlTextWriterWriteElement(w, BAD_CAST kColumns[c].field, BAD_CAST t[c].c_str());
        xmlTextWriterEndElement(w);
    }
    // Also closes the root element, which is left open throughout the loop; freeing the writer
    // then flushes and closes the file.
    xmlTextWriterEndDocument(w);
    xmlFreeTextWriter(w);
}

// One pango layout per text, as a straightforward renderer draws.
void boundPango(const std::string& path, int lines) {
    Texts texts;
    std::array<std::string, kColumnCount> t;
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 297 * kPt, 210 * kPt);
    cairo_t* cr = cairo_create(s);
    PangoFontDescription* desc = pango_font_description_from_string("Liberation Sans 8");
    // Makes and drops a layout for each text, so that shaping is paid for every time. Here x and y
    // give the layout's top left corner, not the baseline.
    auto show = [&](const std::string& text, double x, double y) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_text(layout, text.c_str(), -1);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    };
    for (int i = 0; i < lines; ++i) {
        if (pageStarts(i)) {
            double x = 6 * kPt;
            // x moves before it is used, so the thirteen texts start at 26, 46 and so on up to 266
            // mm.
            for (const std::string& s : pageTexts(i / kLinesPerPage + 1))
                show(s, x += 20 * kPt, 10 * kPt);
        }
        texts.of(inputLine(i), t);
        // 26 is an offset of 6 plus the header's 20; the last of the 34 rows starts at 26 + 33 * 5
        // = 191 mm, inside the 210 mm page.
        double y = (26 + (i % kLinesPerPage) * kRowHeight) * kPt;
        for (int c = 0; c < kColumnCount; ++c) {
            PangoLayout* layout = pango_cairo_create_layout(cr);
            pango_layout_set_font_description(layout, desc);
            pango_layout_set_text(layout, t[c].c_str(), -1);
            cairo_move_to(cr, (6 + kColumns[c].left) * kPt, y);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        }
        // Ends full pages only. A last page with fewer lines is written when the surface is
        // finished on its destruction below.
        if (i % kLinesPerPage == kLinesPerPage - 1)
            cairo_show_page(cr);
    }
    pango_font_description_free(desc);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// The floor: the same glyphs from a table computed once for the font.
void boundGlyphs(const std::string& path, int lines) {
    Texts texts;
    std::array<std::string, kColumnCount> t;
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 297 * kPt, 210 * kPt);
    cairo_t* cr = cairo_create(s);
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* ctx = pango_font_map_create_context(map);
    // At 72 dots an inch a font point equals one unit of the PDF surface, so the glyph advances
    // read below can be added to positions directly.
    pango_cairo_context_set_resolution(ctx, 72);
    PangoFontDescription* desc = pango_font_description_from_string("Liberation Sans 8");
    PangoFont* font = pango_context_load_font(ctx, desc);
    // Borrowed from `font`, so it is not released here, and `font` has to stay alive while it is
    // in use.
    cairo_scaled_font_t* sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
    // Indexed by character code. Only the printable codes 32 to 126 are filled; the others keep
    // glyph 0 and no advance.
    std::array<unsigned long, 128> index{};
    std::array<double, 128> advance{};
    for (int c = 32; c < 127; ++c) {
        char ch = static_cast<char>(c);
        cairo_glyph_t* glyphs = nullptr;
        int n = 0;
        // Passing null with a count of 0 makes cairo allocate the glyph array, which is why each
        // round frees it. The three trailing nulls ask for no cluster data.
        cairo_scaled_font_text_to_glyphs(sf, 0, 0, &ch, 1, &glyphs, &n, nullptr, nullptr, nullptr);
        if (n == 1) {
            index[c] = glyphs[0].index;
            cairo_text_extents_t e;
            cairo_scaled_font_glyph_extents(sf, glyphs, 1, &e);
            advance[c] = e.x_advance;
        }
        cairo_glyph_free(glyphs);
    }
    cairo_set_scaled_font(cr, sf);
    // Kept outside the lambda so its storage is reused; after the first few texts, drawing one
    // needs hardly any allocation.
    std::vector<cairo_glyph_t> run;
    auto show = [&](const std::string& text, double x, double y) {
        run.clear();
        for (char ch : text) {
            // The mask keeps the code below 128, the size of both tables.
            unsigned char u = static_cast<unsigned char>(ch) & 0x7F;
            // A space draws nothing but still moves x by its advance, which keeps the following
            // glyphs in place.
            if (ch != ' ')
                run.push_back({index[u], x, y});
            x += advance[u];
        }
        cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
    };
    for (int i = 0; i < lines; ++i) {
        if (pageStarts(i)) {
            double x = 6 * kPt;
            for (const std::string& s : pageTexts(i / kLinesPerPage + 1))
                show(s, x += 20 * kPt, 17 * kPt);
        }
        texts.of(inputLine(i), t);
        // Glyphs are placed by their baseline while pango places a layout by its top, so the text
        // is moved down 7 points; that 7 is added after the conversion from millimetres.
        double y = (26 + (i % kLinesPerPage) * kRowHeight) * kPt + 7;
        for (int c = 0; c < kColumnCount; ++c)
            show(t[c], (6 + kColumns[c].left) * kPt, y);
        if (i % kLinesPerPage == kLinesPerPage - 1)
            cairo_show_page(cr);
    }
    pango_font_description_free(desc);
    g_object_unref(font);
    g_object_unref(ctx);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

struct Measure {
    double seconds = 0;
    // The high-water mark of resident memory as getrusage gives it, which Linux counts in KiB.
    long peakKb = 0;
};

// Runs `work` in a child process: its time and its own peak memory.
Measure measureOnce(const std::function<void()>& work) {
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        // Each side closes the pipe end it does not use. The parent's close of the write end
        // matters most: if the child dies early, its read then returns 0 instead of waiting
        // forever.
        close(fds[0]);
        // The clock starts inside the child, so the cost of fork is left out.
        auto t0 = std::chrono::steady_clock::now();
        work();
        Measure m;
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        m.peakKb = u.ru_maxrss;
        // The struct is far smaller than a pipe's atomic write size, so it arrives whole and one
        // read is enough. Parent and child are the same program, so raw bytes will do.
        ssize_t w = write(fds[1], &m, sizeof m);
        // _exit rather than exit: the child holds a copy of the parent's stdio buffer, and
        // flushing it would print earlier report lines twice when stdout is not a terminal.
        _exit(w == sizeof m ? 0 : 1);
    }
    close(fds[1]);
    Measure m;
    ssize_t r = read(fds[0], &m, sizeof m);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A short read, a signal or a nonzero exit status ends the whole bench, so no table is printed
    // from a partial result.
    if (r != sizeof m || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a measurement failed\n");
        std::exit(1);
    }
    return m;
}

// The best of three runs: the machine is shared, and noise only adds time.
Measure measure(const std::function<void()>& work, int runs = 3) {
    Measure best = measureOnce(work);
    for (int i = 1; i < runs; ++i) {
        Measure m = measureOnce(work);
        // Time keeps the least and memory the greatest, so the two figures may come from different
        // runs. With `runs` at 1 the first run is the result.
        best.seconds = std::min(best.seconds, m.seconds);
        best.peakKb = std::max(best.peakKb, m.peakKb);
    }
    return best;
}

// Engine and bound taken in turns, so that both see the same load.
std::pair<Measure, Measure> compare(const std::function<void()>& engine,
                                    const std::function<void()>& bound, int runs = 5) {
    // Five rounds start ten children, in the order engine, bound, engine, bound; the pair returned
    // keeps that order, engine first.
    Measure e = measureOnce(engine), b = measureOnce(bound);
    for (int i = 1; i < runs; ++i) {
        Measure me = measureOnce(engine), mb = measureOnce(bound);
        e.seconds = std::min(e.seconds, me.seconds);
        e.peakKb = std::max(e.peakKb, me.peakKb);
        b.seconds = std::min(b.seconds, mb.seconds);
        b.peakKb = std::max(b.peakKb, mb.peakKb);
    }
    return {e, b};
}

void row(const char* what, const Measure& m, const Measure* bound = nullptr,
         const char* boundName = nullptr) {
    std::printf("  %-34s %8.3f s  %8ld KiB peak", what, m.seconds, m.peakKb);
    // The ratio covers time only: 2.00 means twice the bound's seconds. Without a bound the row
    // ends after the memory figure, and `boundName` is not read.
    if (bound)
        std::printf("   ratio to %s: %.2f", boundName, m.seconds / bound->seconds);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    int lines = argc > 1 ? std::atoi(argv[1]) : kLines;
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/sa-bench-report-XXXXXX";
    std::string dir = mkdtemp(pattern);
    auto path = [&](const char* name) { return dir + "/" + name; };
    // Runs in this process without a fork, so a profiler sees the work directly. No figures are
    // printed, and a name other than the three renders nothing.
    if (argc > 2) {  // one measurement alone, for a profiler
        std::string only = argv[2];
        if (only == "text")
            runEngine(Format::Text, path("engine.txt"), lines);
        else if (only == "xml")
            runEngine(Format::Xml, path("engine.xml"), lines);
        else if (only == "pdf")
            runEngine(Format::Pdf, path("engine.pdf"), lines);
        fs::remove_all(dir);
        return 0;
    }
    std::printf("report bench: %d detail lines, %d columns a line\n", lines, kColumnCount);

    // All four measurements of engine and bound get file names of their own; repeated runs write
    // to the same name again.
    auto [textEngine, textBound] =
        compare([&] { runEngine(Format::Text, path("engine.txt"), lines); },
                [&] { boundText(path("bound.txt"), lines); });
    std::printf("text\n");
    row("fprintf of the texts (bound)", textBound);
    row("engine", textEngine, &textBound, "bound (target <= 2)");

    auto [xmlEngine, xmlBound] = compare([&] { runEngine(Format::Xml, path("engine.xml"), lines); },
                                         [&] { boundXml(path("bound.xml"), lines); });
    std::printf("xml\n");
    row("libxml2 writer (bound)", xmlBound);
    row("engine", xmlEngine, &xmlBound, "bound (target <= 2)");

    // PDF runs are long enough to be steady once.
    Measure pdfEngine = measure([&] { runEngine(Format::Pdf, path("engine.pdf"), lines); }, 1);
    // Shows whether memory grows with the report's length: with 100,000 lines this run has 10,000,
    // and a peak ratio near 1 below means the pages are not held in memory.
    Measure pdfSmall = measure([&] { runEngine(Format::Pdf, path("small.pdf"), lines / 10); }, 1);
    Measure pdfPango = measure([&] { boundPango(path("pango.pdf"), lines); }, 1);
    Measure pdfGlyphs = measure([&] { boundGlyphs(path("glyphs.pdf"), lines); }, 1);
    std::printf("pdf\n");
    row("one pango layout per text (bound)", pdfPango);
    row("glyph table, cairo_show_glyphs (floor)", pdfGlyphs);
    // Pango per text is the one to match or beat. The glyph table run does no shaping, so its
    // ratio is printed as a distance from the floor, with no target.
    row("engine", pdfEngine, &pdfPango, "pango per text (target <= 1)");
    std::printf("  %-34s %8s    %8s          ratio to floor: %.2f\n", "", "", "",
                pdfEngine.seconds / pdfGlyphs.seconds);
    row("engine, a tenth of the lines", pdfSmall);
    std::printf("  peak memory, all lines against a tenth: %.2f\n",
                double(pdfEngine.peakKb) / double(pdfSmall.peakKb));
    // The overload taking an error code does not throw on a filesystem error, so a failed cleanup
    // cannot end the bench abnormally once its figures are printed.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
