// PDF, PNG pages and the printer: the same drawing on a cairo surface.
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/core/date.h"
#include "platform/report/output_file.h"
#include "platform/report/outputs.h"

namespace sa::report {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

// The suite's fonts and the free fonts that stand in for them.
std::string familyFor(const std::string& family) {
    if (family == "Arial" || family == "MS Sans Serif" || family == "Microsoft Sans Serif" ||
        family.empty())
        return "Liberation Sans";
    if (family == "Courier New" || family == "Courier")
        return "Liberation Mono";
    if (family == "Times New Roman")
        return "Liberation Serif";
    return family;
}

// Characters that numbers are printed with: drawn from a per-font glyph
// table rather than shaped text by text.
constexpr std::string_view kNumberChars = "0123456789.,-+$%#() ";

// Draws pages on any cairo context whose user units are points.
class Painter {
  public:
    Painter() {
        map_ = pango_cairo_font_map_new();
        context_ = pango_font_map_create_context(map_);
        pango_cairo_context_set_resolution(context_, 72);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
    }
    ~Painter() {
        clearLayouts();
        for (auto& f : fonts_) {
            pango_font_description_free(f.desc);
            if (f.scaled)
                cairo_scaled_font_destroy(f.scaled);
        }
        g_object_unref(context_);
        g_object_unref(map_);
    }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void paint(cairo_t* cr, const Page& page) {
        double unit = page.unitMm * kPointsPerMm;
        double ox = page.marginMm * kPointsPerMm, oy = ox;
        cairo_save(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Rules and boxes first, so that text stays on top of shading.
        for (const PrintedBand& band : page.bands)
            for (const PrintedItem& item : band.items)
                if (item.drawn && (item.kind == Kind::Line || item.kind == Kind::Box))
                    graphic(cr, item, ox, oy, unit);
        for (const PrintedBand& band : page.bands)
            for (const PrintedItem& item : band.items)
                if (item.drawn && item.kind != Kind::Line && item.kind != Kind::Box)
                    text(cr, item, ox, oy, unit);
        cairo_restore(cr);
    }

  private:
    struct Glyph {
        unsigned index = 0;
        double advance = 0;
    };
    struct FontEntry {
        Font font;
        PangoFontDescription* desc = nullptr;
        cairo_scaled_font_t* scaled = nullptr;  // of the number glyphs; null: no table
        std::array<Glyph, 128> glyphs{};
        double baseline = 0;  // points below the top
    };

    FontEntry& font(const Font& f) {
        for (std::size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i].font == f) {
                lastFont_ = i;
                return fonts_[i];
            }
        FontEntry& e = fonts_.emplace_back();
        lastFont_ = fonts_.size() - 1;
        e.font = f;
        e.desc = pango_font_description_new();
        pango_font_description_set_family(e.desc, familyFor(f.family).c_str());
        pango_font_description_set_size(e.desc, static_cast<int>(f.size * PANGO_SCALE));
        pango_font_description_set_weight(e.desc, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(e.desc,
                                         f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        PangoLayout* layout = pango_layout_new(context_);
        pango_layout_set_font_description(layout, e.desc);
        pango_layout_set_text(layout, "0", -1);
        e.baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
        // The glyph table: each number character shaped once, all from one font.
        PangoFont* primary = nullptr;
        bool ok = true;
        for (char c : kNumberChars) {
            char s[2] = {c, 0};
            pango_layout_set_text(layout, s, 1);
            PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
            if (line == nullptr || line->runs == nullptr) {
                ok = false;
                break;
            }
            auto* run = static_cast<PangoGlyphItem*>(line->runs->data);
            if (run->glyphs->num_glyphs != 1 || line->runs->next != nullptr ||
                (primary != nullptr && run->item->analysis.font != primary)) {
                ok = false;
                break;
            }
            primary = run->item->analysis.font;
            PangoGlyphInfo& g = run->glyphs->glyphs[0];
            if (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                ok = false;
                break;
            }
            e.glyphs[static_cast<unsigned char>(c)] = {g.glyph,
                                                       g.geometry.width / double(PANGO_SCALE)};
        }
        if (ok && primary != nullptr) {
            cairo_scaled_font_t* sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(primary));
            if (sf != nullptr)
                e.scaled = cairo_scaled_font_reference(sf);
        }
        g_object_unref(layout);
        return e;
    }

    static bool numeric(std::string_view text) {
        for (char c : text)
            if (kNumberChars.find(c) == std::string_view::npos)
                return false;
        return true;
    }

    void clearLayouts() {
        for (auto& [key, layout] : layouts_)
            g_object_unref(layout);
        layouts_.clear();
    }

    // Each distinct text is shaped once; the cache is bounded so that a long
    // report of distinct names keeps flat memory.
    PangoLayout* layoutFor(std::size_t fontIndex, const std::string& text) {
        key_.assign(1, static_cast<char>(fontIndex));
        key_ += text;
        auto it = layouts_.find(key_);
        if (it != layouts_.end())
            return it->second;
        if (layouts_.size() >= 4096)
            clearLayouts();
        PangoLayout* layout = pango_layout_new(context_);
        pango_layout_set_font_description(layout, fonts_[fontIndex].desc);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        layouts_.emplace(key_, layout);
        return layout;
    }

    void drawText(cairo_t* cr, const std::string& text, const Font& f, Align align, double x,
                  double y, double w) {
        if (text.empty())
            return;
        FontEntry& e = font(f);
        if (e.scaled != nullptr && numeric(text)) {
            double width = 0;
            for (char c : text)
                width += e.glyphs[static_cast<unsigned char>(c)].advance;
            double gx = align == Align::Right    ? x + w - width
                        : align == Align::Center ? x + (w - width) / 2
                                                 : x;
            glyphs_.clear();
            for (char c : text) {
                const Glyph& g = e.glyphs[static_cast<unsigned char>(c)];
                if (c != ' ')
                    glyphs_.push_back({g.index, gx, y + e.baseline});
                gx += g.advance;
            }
            cairo_set_scaled_font(cr, e.scaled);
            cairo_show_glyphs(cr, glyphs_.data(), static_cast<int>(glyphs_.size()));
            return;
        }
        PangoLayout* layout = layoutFor(lastFont_, text);
        double tx = x;
        if (align != Align::Left) {
            int pw = 0, ph = 0;
            pango_layout_get_size(layout, &pw, &ph);
            double width = pw / double(PANGO_SCALE);
            tx = align == Align::Right ? x + w - width : x + (w - width) / 2;
        }
        cairo_move_to(cr, tx, y);
        pango_cairo_show_layout(cr, layout);
    }

    void text(cairo_t* cr, const PrintedItem& item, double ox, double oy, double unit) {
        double x = ox + item.left * unit, y = oy + item.top * unit;
        double w = item.width * unit;
        const Font& f = item.control->font;
        if (item.kind == Kind::Check || item.kind == Kind::Radio) {
            double s = 0.7 * f.size;  // points
            cairo_set_line_width(cr, 0.5);
            if (item.kind == Kind::Check) {
                cairo_rectangle(cr, x, y + 1, s, s);
                cairo_stroke(cr);
                if (item.checked) {
                    cairo_move_to(cr, x, y + 1);
                    cairo_line_to(cr, x + s, y + 1 + s);
                    cairo_move_to(cr, x + s, y + 1);
                    cairo_line_to(cr, x, y + 1 + s);
                    cairo_stroke(cr);
                }
            } else {
                cairo_arc(cr, x + s / 2, y + 1 + s / 2, s / 2, 0, 2 * M_PI);
                cairo_stroke(cr);
                if (item.checked) {
                    cairo_arc(cr, x + s / 2, y + 1 + s / 2, s / 4, 0, 2 * M_PI);
                    cairo_fill(cr);
                }
            }
            drawText(cr, item.text, f, Align::Left, x + s * 1.5, y, w);
            return;
        }
        drawText(cr, item.text, f, item.align, x, y, w);
    }

    void graphic(cairo_t* cr, const PrintedItem& item, double ox, double oy, double unit) {
        double x = ox + item.left * unit, y = oy + item.top * unit;
        double w = item.width * unit, h = item.height * unit;
        cairo_set_line_width(cr, std::max(item.control->lineWidth * kPointsPerMm, 0.1));
        if (item.kind == Kind::Line) {
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + w, y + h);
            cairo_stroke(cr);
            return;
        }
        if (item.control->shade > 0) {
            static constexpr double kGray[] = {0.0, 0.0, 0.25, 0.5, 0.75};
            cairo_set_source_rgb(cr, kGray[std::min(item.control->shade, 4)],
                                 kGray[std::min(item.control->shade, 4)],
                                 kGray[std::min(item.control->shade, 4)]);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
        }
        cairo_rectangle(cr, x, y, w, h);
        cairo_stroke(cr);
    }

    PangoFontMap* map_ = nullptr;
    PangoContext* context_ = nullptr;
    std::vector<FontEntry> fonts_;
    std::size_t lastFont_ = 0;
    std::unordered_map<std::string, PangoLayout*> layouts_;
    std::string key_;
    std::vector<cairo_glyph_t> glyphs_;
};

class PdfGenerator : public Generator {
  public:
    explicit PdfGenerator(std::string path) : path_(std::move(path)) {}
    ~PdfGenerator() override { abort(); }

    void begin(const Layout& layout, const DocumentInfo& info) override {
        file_ = std::make_unique<OutputFile>(path_);
        PaperSize paper = paperSize(layout.paper, layout.orientation);
        surface_ = cairo_pdf_surface_create_for_stream(&PdfGenerator::write, this,
                                                       paper.widthMm * kPointsPerMm,
                                                       paper.heightMm * kPointsPerMm);
        auto meta = [&](cairo_pdf_metadata_t key, const std::string& value) {
            if (!value.empty())
                cairo_pdf_surface_set_metadata(surface_, key, value.c_str());
        };
        meta(CAIRO_PDF_METADATA_TITLE, info.title.empty() ? layout.title : info.title);
        meta(CAIRO_PDF_METADATA_AUTHOR, info.author);
        meta(CAIRO_PDF_METADATA_SUBJECT, info.subject);
        meta(CAIRO_PDF_METADATA_KEYWORDS, info.keywords);
        meta(CAIRO_PDF_METADATA_CREATOR, info.creator);
        // The run's date (--today), so that the same report gives the same file.
        std::string date = isoDate(today()) + "T00:00:00";
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
        cr_ = cairo_create(surface_);
        check();
    }

    void page(const Page& page) override {
        painter_.paint(cr_, page);
        cairo_show_page(cr_);
        check();
    }

    void finish() override {
        cairo_destroy(cr_);
        cr_ = nullptr;
        cairo_surface_finish(surface_);
        check();
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        file_->commit();
        file_.reset();
    }

    void abort() noexcept override {
        discarding_ = true;
        if (cr_)
            cairo_destroy(cr_);
        cr_ = nullptr;
        if (surface_)
            cairo_surface_destroy(surface_);
        surface_ = nullptr;
        if (file_)
            file_->discard();
        file_.reset();
    }

  private:
    static cairo_status_t write(void* closure, const unsigned char* data, unsigned length) {
        auto* self = static_cast<PdfGenerator*>(closure);
        if (self->discarding_)
            return CAIRO_STATUS_SUCCESS;
        if (self->error_ != 0)
            return CAIRO_STATUS_WRITE_ERROR;
        if (std::fwrite(data, 1, length, self->file_->stream()) != length) {
            self->error_ = errno ? errno : EIO;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    }

    void check() {
        if (error_ != 0)
            OutputFile::fail(path_, error_);
        cairo_status_t s = cr_ ? cairo_status(cr_) : cairo_surface_status(surface_);
        if (s != CAIRO_STATUS_SUCCESS)
            throw ReportError("Cannot write " + path_ + ": " + cairo_status_to_string(s));
    }

    std::string path_;
    std::unique_ptr<OutputFile> file_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    Painter painter_;
    int error_ = 0;
    bool discarding_ = false;
};

class PngGenerator : public Generator {
  public:
    PngGenerator(std::string folder, double dpi) : path_(std::move(folder)), dpi_(dpi) {}
    ~PngGenerator() override { abort(); }

    void begin(const Layout&, const DocumentInfo&) override {
        folder_ = std::make_unique<OutputFolder>(path_);
    }

    void page(const Page& page) override {
        int w = static_cast<int>(std::lround(page.paper.widthMm / 25.4 * dpi_));
        int h = static_cast<int>(std::lround(page.paper.heightMm / 25.4 * dpi_));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, dpi_ / 72.0, dpi_ / 72.0);
        painter_.paint(cr, page);
        cairo_destroy(cr);
        std::string png;
        cairo_status_t s = cairo_surface_write_to_png_stream(
            surface,
            [](void* closure, const unsigned char* data, unsigned length) {
                static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data),
                                                           length);
                return CAIRO_STATUS_SUCCESS;
            },
            &png);
        cairo_surface_destroy(surface);
        std::string name = "Page_" + std::to_string(page.number) + ".png";
        if (s != CAIRO_STATUS_SUCCESS)
            throw ReportError("Cannot write " + path_ + "/" + name + ": " +
                              cairo_status_to_string(s));
        folder_->writeFile(name, png);
    }

    void finish() override {
        folder_->commit();
        folder_.reset();
    }
    void abort() noexcept override { folder_.reset(); }

  private:
    std::string path_;
    double dpi_;
    std::unique_ptr<OutputFolder> folder_;
    Painter painter_;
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
        pdf_ = std::make_unique<PdfGenerator>(temp_ + ".pdf");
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

std::unique_ptr<Generator> makePdf(std::string path) {
    return std::make_unique<PdfGenerator>(std::move(path));
}
std::unique_ptr<Generator> makePng(std::string folder, double dpi) {
    return std::make_unique<PngGenerator>(std::move(folder), dpi);
}
std::unique_ptr<Generator> makePrinter(PrintOptions options) {
    return std::make_unique<PrinterGenerator>(std::move(options));
}

}  // namespace sa::report
