// PDF files, written directly: each page's content stream is the page's
// rules, boxes and glyph runs, drawn and compressed on a drawing thread;
// the pages go into the file in report order, the fonts after them as
// subsets of the glyphs the document used. Also the printer: the PDF sent
// to CUPS.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/date.h"
#include "platform/report/drawing.h"
#include "platform/report/output_file.h"
#include "platform/report/outputs.h"
#include "platform/report/pdf_fonts.h"
#include "platform/report/pdf_syntax.h"

namespace sa::report {
namespace {

using pdf::appendHex4;
using pdf::appendMilli;
using pdf::appendNumber;
using pdf::toMilli;

// Draws pages into content streams; one a drawing thread, keeping its
// fonts and shaped texts from page to page.
class PageWriter {
  public:
    // The compressed content stream of `page`, whose paper is `height` points high.
    void draw(const Drawing& page, double height, std::string& out) {
        content_.clear();
        runs_.clear();
        fonts_.clear();
        glyphs_.clear();
        lineWidth_ = -1;
        height_ = height;
        double unit = page.unitMm * kPointsPerMm;
        double ox = page.marginMm * kPointsPerMm, oy = ox;
        for (const Drawing::Item& item : page.items) {
            double x = ox + item.left * unit, y = oy + item.top * unit;
            if (item.kind == Kind::Line || item.kind == Kind::Box)
                graphic(item, x, y, item.width * unit, item.height * unit);
            else
                text(item, page.textOf(item), x, y, item.width * unit);
        }
        writeTexts();
        deflater_.compress(content_, out);
    }

    pdf::GlyphUse& use() { return setter_.use(); }

  private:
    // A line of text: glyphs_[first, first + count) from (x, y) on its
    // baseline, in points from the page's bottom left.
    struct Run {
        std::size_t font;  // in fonts_
        double x, y;
        std::size_t first, count;
    };
    // A font and size of the page's texts, in the order they first appear.
    struct PageFont {
        const pdf::Face* face;
        std::int64_t size;  // thousandths of a point
    };

    const pdf::Face& face(const Font& font) {
        if (last_ < faces_.size() && faces_[last_].first == font)
            return *faces_[last_].second;
        for (last_ = 0; last_ < faces_.size(); ++last_)
            if (faces_[last_].first == font)
                return *faces_[last_].second;
        faces_.emplace_back(font, &pdf::faceFor(font));
        return *faces_[last_].second;
    }

    void number(double value) {
        appendNumber(content_, value);
        content_ += ' ';
    }
    // From the top left, as the engine places things, to the PDF's bottom left.
    void point(double x, double y) {
        number(x);
        number(height_ - y);
    }
    void width(double points) {
        std::int64_t milli = toMilli(points);
        if (milli == lineWidth_)
            return;
        lineWidth_ = milli;
        appendMilli(content_, milli);
        content_ += " w\n";
    }
    void rectangle(double x, double y, double w, double h) {
        point(x, y + h);
        number(w);
        number(h);
        content_ += "re ";
    }
    // A circle as four Bézier curves.
    void circle(double cx, double cy, double r) {
        constexpr double k = 0.5522847498;
        point(cx + r, cy);
        content_ += "m ";
        const double arcs[4][6] = {{r, k * r, k * r, r, 0, r},
                                   {-k * r, r, -r, k * r, -r, 0},
                                   {-r, -k * r, -k * r, -r, 0, -r},
                                   {k * r, -r, r, -k * r, r, 0}};
        for (const auto& a : arcs) {
            point(cx + a[0], cy + a[1]);
            point(cx + a[2], cy + a[3]);
            point(cx + a[4], cy + a[5]);
            content_ += "c ";
        }
    }

    void graphic(const Drawing::Item& item, double x, double y, double w, double h) {
        width(std::max(item.control->lineWidth * kPointsPerMm, 0.1));
        if (item.kind == Kind::Line) {
            point(x, y);
            content_ += "m ";
            point(x + w, y + h);
            content_ += "l S\n";
            return;
        }
        if (item.control->shade > 0) {
            static constexpr const char* kGray[] = {"0", "0", "0.25", "0.5", "0.75"};
            content_ += kGray[std::min(item.control->shade, 4)];
            content_ += " g ";
            rectangle(x, y, w, h);
            content_ += "f 0 g\n";
        }
        rectangle(x, y, w, h);
        content_ += "S\n";
    }

    void text(const Drawing::Item& item, std::string_view shown, double x, double y, double w) {
        const Font& f = item.control->font;
        if (item.kind == Kind::Check || item.kind == Kind::Radio) {
            double s = 0.7 * f.size;  // points
            width(0.5);
            if (item.kind == Kind::Check) {
                rectangle(x, y + 1, s, s);
                content_ += "S\n";
                if (item.checked) {
                    point(x, y + 1);
                    content_ += "m ";
                    point(x + s, y + 1 + s);
                    content_ += "l ";
                    point(x + s, y + 1);
                    content_ += "m ";
                    point(x, y + 1 + s);
                    content_ += "l S\n";
                }
            } else {
                circle(x + s / 2, y + 1 + s / 2, s / 2);
                content_ += "S\n";
                if (item.checked) {
                    circle(x + s / 2, y + 1 + s / 2, s / 4);
                    content_ += "f\n";
                }
            }
            queueText(shown, f, Align::Left, x + s * 1.5, y, w);
            return;
        }
        queueText(shown, f, item.align, x, y, w);
    }

    // A text's lines, one under the other, placed by the widest.
    void queueText(std::string_view text, const Font& f, Align align, double x, double y,
                   double w) {
        if (text.empty())
            return;
        const pdf::Face& primary = face(f);
        double ascent = primary.ascender * f.size / primary.upem;
        if (text.find('\n') == std::string_view::npos) {
            const pdf::SetText& set = setter_.set(primary, text);
            double width = set.em * f.size;
            double tx = align == Align::Right    ? x + w - width
                        : align == Align::Center ? x + (w - width) / 2
                                                 : x;
            queueLine(set, f.size, tx, height_ - (y + ascent));
            return;
        }
        std::vector<std::string_view> lines;
        for (std::size_t at = 0;;) {
            std::size_t end = text.find('\n', at);
            std::string_view line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            lines.push_back(line);
            if (end == std::string_view::npos)
                break;
            at = end + 1;
        }
        double widest = 0;
        for (std::string_view line : lines)
            widest = std::max(widest, setter_.set(primary, line).em * f.size);
        double tx = align == Align::Right    ? x + w - widest
                    : align == Align::Center ? x + (w - widest) / 2
                                             : x;
        double step = (primary.ascender - primary.descender) * f.size / primary.upem;
        for (std::size_t i = 0; i < lines.size(); ++i)
            queueLine(setter_.set(primary, lines[i]), f.size, tx,
                      height_ - (y + ascent + static_cast<double>(i) * step));
    }

    void queueLine(const pdf::SetText& set, double size, double x, double y) {
        std::int64_t milli = toMilli(size);
        for (const pdf::Piece& piece : set.pieces) {
            // A run draws a glyph at least: "Tj" needs its string.
            if (piece.shows) {
                std::size_t font = 0;
                while (font < fonts_.size() &&
                       (fonts_[font].face != piece.face || fonts_[font].size != milli))
                    ++font;
                if (font == fonts_.size())
                    fonts_.push_back({piece.face, milli});
                runs_.push_back({font, x, y, glyphs_.size(), piece.glyphs.size()});
                glyphs_.insert(glyphs_.end(), piece.glyphs.begin(), piece.glyphs.end());
            }
            x += static_cast<double>(piece.units) * size / piece.face->upem;
        }
    }

    // The page's texts after its graphics, one font and size at a time in
    // the order they first appear: a few text operators a page.
    void writeTexts() {
        if (runs_.empty())
            return;
        std::stable_sort(runs_.begin(), runs_.end(),
                         [](const Run& a, const Run& b) { return a.font < b.font; });
        content_ += "BT\n";
        std::int64_t lx = 0, ly = 0;  // the line's start, thousandths of a point
        std::size_t font = fonts_.size();
        for (const Run& run : runs_) {
            if (run.font != font) {
                font = run.font;
                content_ += '/';
                content_ += fonts_[font].face->resource;
                content_ += ' ';
                appendMilli(content_, fonts_[font].size);
                content_ += " Tf\n";
            }
            std::int64_t x = toMilli(run.x), y = toMilli(run.y);
            appendMilli(content_, x - lx);
            content_ += ' ';
            appendMilli(content_, y - ly);
            content_ += " Td ";
            lx = x;
            ly = y;
            glyphRun(run);
        }
        content_ += "ET\n";
    }

    // Glyphs at the font's widths, adjusted where the text sets them
    // otherwise (kerning, a number's blanks).
    void glyphRun(const Run& run) {
        const pdf::Face& face = *fonts_[run.font].face;
        std::size_t start = content_.size();
        content_ += '[';
        bool adjusted = false, open = false;
        double pending = 0;  // thousandths of the size, to move left
        for (std::size_t i = run.first; i < run.first + run.count; ++i) {
            const pdf::Glyph& g = glyphs_[i];
            if (!g.shown) {
                pending -= g.advance;
                continue;
            }
            pending -= g.dx;
            if (pending != 0) {
                if (open)
                    content_ += '>';
                appendNumber(content_, pending * 1000.0 / face.upem);
                adjusted = true;
                open = false;
            }
            if (!open)
                content_ += '<';
            open = true;
            appendHex4(content_, g.id);
            pending = g.width - g.advance + g.dx;
        }
        if (open)
            content_ += '>';
        if (!adjusted) {
            // One string: "<...> Tj".
            content_.erase(start, 1);
            content_ += " Tj\n";
        } else {
            content_ += "] TJ\n";
        }
    }

    pdf::TextSetter setter_;
    pdf::Deflater deflater_;
    std::vector<std::pair<Font, const pdf::Face*>> faces_;
    std::size_t last_ = 0;
    std::string content_;
    std::vector<Run> runs_;
    std::vector<PageFont> fonts_;
    std::vector<pdf::Glyph> glyphs_;
    std::int64_t lineWidth_ = -1;
    double height_ = 0;
};

// The fonts of a layout's texts.
std::vector<Font> fontsOf(const Layout& layout) {
    std::vector<Font> fonts;
    auto add = [&](const Band& band) {
        for (const Control& c : band.controls)
            if (c.kind != Kind::Line && c.kind != Kind::Box && !c.hidden && !c.offPage &&
                std::find(fonts.begin(), fonts.end(), c.font) == fonts.end())
                fonts.push_back(c.font);
    };
    for (const Band* band : {&layout.pageForm, &layout.pageHeader, &layout.pageFooter})
        add(*band);
    for (const Group& group : layout.groups) {
        add(group.header);
        add(group.footer);
    }
    for (const Band& band : layout.details)
        add(band);
    add(layout.reportFooter);
    return fonts;
}

// Pages are drawn on up to four threads, each taking the next page waiting;
// the engine's thread puts the drawn pages into the file in report order,
// so the same report gives the same file. A page waits in memory only until
// it is written, so memory stays flat however long the report. The first
// `onOneThread` pages are drawn by the first thread alone.
class PdfGenerator : public Generator {
  public:
    PdfGenerator(std::string path, int onOneThread)
        : path_(std::move(path)), onOneThread_(std::max(1, onOneThread)) {
        unsigned cores = std::thread::hardware_concurrency();
        workerCount_ = std::clamp<unsigned>(cores > 1 ? cores - 1 : 1, 1, 4);
    }
    ~PdfGenerator() override { abort(); }

    void begin(const Layout& layout, const DocumentInfo& info) override {
        file_ = std::make_unique<OutputFile>(path_);
        fonts_ = fontsOf(layout);
        PaperSize paper = paperSize(layout.paper, layout.orientation);
        height_ = paper.heightMm * kPointsPerMm;
        mediaBox_ = "[ 0 0 ";
        appendNumber(mediaBox_, paper.widthMm * kPointsPerMm);
        mediaBox_ += ' ';
        appendNumber(mediaBox_, height_);
        mediaBox_ += " ]";
        // The first drawing thread finds and loads the fonts while the
        // engine reads the first pages.
        startWorker();
        write("%PDF-1.5\n%\xB5\xED\xAE\xFB\n");
        offsets_.assign(4, 0);  // 1: the page tree, 2: the resources, 3: the information
        std::string fields = "<< /Producer (SA)";
        auto field = [&](const char* key, const std::string& value) {
            if (!value.empty())
                fields += std::string(" /") + key + " " + pdf::textString(value);
        };
        field("Title", info.title.empty() ? layout.title : info.title);
        field("Author", info.author);
        field("Subject", info.subject);
        field("Keywords", info.keywords);
        field("Creator", info.creator);
        // The run's date (--today), so that the same report gives the same file.
        std::string date = isoDate(today());
        date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
        fields += " /CreationDate (D:" + date + "000000) >>\n";
        object(3, fields);
    }

    void page(const Page& page) override {
        std::unique_ptr<Drawing> drawing;
        {
            std::unique_lock lock(mutex_);
            // Pages in flight: drawn, waiting to be drawn or to be written.
            while (handed_ - written_ >= static_cast<long>(kInFlight * workerCount_)) {
                lock.unlock();
                writeDrawn(true);
                lock.lock();
            }
            if (!spare_.empty()) {
                drawing = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        if (!drawing)
            drawing = std::make_unique<Drawing>();
        drawing->assign(page);
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({handed_, std::move(drawing)});
            slots_.emplace_back();
        }
        wake_.notify_one();
        ++handed_;
        if (handed_ == onOneThread_)
            while (workers_.size() < workerCount_)
                startWorker();
        writeDrawn(false);
    }

    void finish() override {
        while (written_ < handed_)
            writeDrawn(true);
        stopWorkers();
        pdf::GlyphUse use;
        for (auto& worker : workers_)
            use.merge(worker->writer.use());
        workers_.clear();
        pdf::Deflater deflater;
        std::string resources = "<< /Font <<";
        for (auto [face, used] : use.faces()) {
            long first = static_cast<long>(offsets_.size());
            std::vector<std::string> objects;
            try {
                objects = pdf::fontObjects(*face, *used, first, deflater);
            } catch (const ReportError& e) {
                throw ReportError("Cannot write " + path_ + ": " + e.what());
            }
            resources += " /" + face->resource + " " + std::to_string(first) + " 0 R";
            for (std::string& o : objects)
                object(static_cast<long>(offsets_.size()), o);
        }
        resources += " >> >>\n";
        object(2, resources);
        // The tree and the table are written in pieces: a long report's
        // would be megabytes at once.
        offsets_[1] = written_bytes_;
        std::string piece =
            "1 0 obj\n<< /Type /Pages /Count " + std::to_string(kids_.size()) + "\n   /Kids [";
        for (long kid : kids_) {
            piece += ' ';
            piece += std::to_string(kid);
            piece += " 0 R";
            flushPiece(piece);
        }
        piece += " ]\n>>\nendobj\n";
        write(piece);
        long root = static_cast<long>(offsets_.size());
        object(root, "<< /Type /Catalog /Pages 1 0 R >>\n");
        long xref = written_bytes_;
        std::string table =
            "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
        char entry[32];
        for (std::size_t i = 1; i < offsets_.size(); ++i) {
            std::snprintf(entry, sizeof entry, "%010ld 00000 n \n", offsets_[i]);
            table += entry;
            flushPiece(table);
        }
        table += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " +
                 std::to_string(root) + " 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) +
                 "\n%%EOF\n";
        write(table);
        file_->commit();
        file_.reset();
    }

    void abort() noexcept override {
        stopWorkers();
        workers_.clear();
        jobs_.clear();
        slots_.clear();
        if (file_)
            file_->discard();
        file_.reset();
    }

  private:
    // Pages in flight a thread: a few milliseconds of drawing.
    static constexpr unsigned kInFlight = 8;

    struct Job {
        long number;  // from 0, in report order
        std::unique_ptr<Drawing> page;
    };
    struct Slot {
        bool done = false;
        std::string stream;  // the content stream object's body, compressed
        std::string error;
    };
    struct Worker {
        std::thread thread;
        PageWriter writer;
    };

    void startWorker() {
        auto worker = std::make_unique<Worker>();
        Worker* self = worker.get();
        workers_.push_back(std::move(worker));
        self->thread = std::thread([this, self] { work(*self); });
    }

    void work(Worker& self) {
        std::string error;
        try {
            for (const Font& f : fonts_)
                pdf::faceFor(f);
        } catch (const std::exception& e) {
            error = e.what();
        }
        std::string compressed, stream;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            std::string failed = error;
            if (failed.empty()) {
                try {
                    self.writer.draw(*job.page, height_, compressed);
                    stream = pdf::streamBody(compressed);
                } catch (const std::exception& e) {
                    failed = e.what();
                }
            }
            lock.lock();
            Slot& slot = slots_[static_cast<std::size_t>(job.number - written_)];
            slot.stream.swap(stream);
            slot.error = std::move(failed);
            slot.done = true;
            spare_.push_back(std::move(job.page));
            drawn_.notify_all();
        }
    }

    // Writes the drawn pages that come next; with `wait`, waits for the next one first.
    void writeDrawn(bool wait) {
        for (;;) {
            Slot slot;
            {
                std::unique_lock lock(mutex_);
                if (wait)
                    drawn_.wait(lock, [&] { return slots_.empty() || slots_.front().done; });
                wait = false;
                if (slots_.empty() || !slots_.front().done)
                    return;
                slot = std::move(slots_.front());
                slots_.pop_front();
                ++written_;
            }
            if (!slot.error.empty())
                throw ReportError("Cannot write " + path_ + ": " + slot.error);
            long content = static_cast<long>(offsets_.size());
            object(content, slot.stream);
            long page = content + 1;
            kids_.push_back(page);
            object(page, "<< /Type /Page /Parent 1 0 R /MediaBox " + mediaBox_ + " /Contents " +
                             std::to_string(content) + " 0 R /Resources 2 0 R >>\n");
        }
    }

    // A page being drawn is finished first; waiting ones are dropped.
    void stopWorkers() noexcept {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& worker : workers_)
            if (worker->thread.joinable())
                worker->thread.join();
        stopping_ = false;
    }

    void object(long number, std::string_view body) {
        if (static_cast<std::size_t>(number) >= offsets_.size())
            offsets_.resize(static_cast<std::size_t>(number) + 1, 0);
        offsets_[static_cast<std::size_t>(number)] = written_bytes_;
        write(std::to_string(number) + " 0 obj\n");
        write(body);
        write("endobj\n");
    }

    void flushPiece(std::string& piece) {
        if (piece.size() < 16384)
            return;
        write(piece);
        piece.clear();
    }

    void write(std::string_view bytes) {
        file_->write(bytes.data(), bytes.size());
        written_bytes_ += static_cast<long>(bytes.size());
    }

    std::string path_;
    long onOneThread_;
    std::size_t workerCount_ = 1;
    std::vector<Font> fonts_;  // the layout's, for the first thread to load
    double height_ = 0;        // points
    std::string mediaBox_;
    std::unique_ptr<OutputFile> file_;
    long written_bytes_ = 0;
    // By object number, and the pages in order: a deque grows without
    // copying, so a long report's never stands twice in memory.
    std::deque<long> offsets_;
    std::deque<long> kids_;
    long handed_ = 0;  // pages given to the threads
    std::vector<std::unique_ptr<Worker>> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, drawn_;
    // Under mutex_: the pages to draw, the pages from the next to write on,
    // the pages written, drawings for reuse, the stop.
    std::deque<Job> jobs_;
    std::deque<Slot> slots_;
    long written_ = 0;
    std::vector<std::unique_ptr<Drawing>> spare_;
    bool stopping_ = false;
};

// The PDF into a private temporary file, sent to CUPS once complete.
class PrinterGenerator : public Generator {
  public:
    explicit PrinterGenerator(PrintOptions options) : options_(std::move(options)) {}
    ~PrinterGenerator() override { abort(); }

    void begin(const Layout& layout, const DocumentInfo& info) override {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = tmp && *tmp ? tmp : "/tmp";
        std::string pattern = folder + "/sa-print-XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0)
            OutputFile::fail(folder, errno);
        ::close(fd);
        temp_ = pattern;
        pdf_ = std::make_unique<PdfGenerator>(temp_ + ".pdf", kPagesOnOneThread);
        pdf_->begin(layout, info);
    }
    void page(const Page& page) override { pdf_->page(page); }
    void finish() override {
        pdf_->finish();
        pdf_.reset();
        try {
            printPdf(temp_ + ".pdf", options_);
        } catch (...) {
            cleanup();
            throw;
        }
        cleanup();
    }
    void abort() noexcept override {
        if (pdf_)
            pdf_->abort();
        pdf_.reset();
        cleanup();
    }

  private:
    void cleanup() noexcept {
        if (temp_.empty())
            return;
        ::unlink((temp_ + ".pdf").c_str());
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    PrintOptions options_;
    std::string temp_;
    std::unique_ptr<PdfGenerator> pdf_;
};

}  // namespace

std::unique_ptr<Generator> makePdf(std::string path, int onOneThread) {
    return std::make_unique<PdfGenerator>(std::move(path), onOneThread);
}
std::unique_ptr<Generator> makePrinter(PrintOptions options) {
    return std::make_unique<PrinterGenerator>(std::move(options));
}

}  // namespace sa::report
