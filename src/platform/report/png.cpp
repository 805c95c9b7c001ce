// The preview's pages: the report's drawing on a cairo image surface,
// text through pango.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/report/drawing.h"
#include "platform/report/output_file.h"
#include "platform/report/outputs.h"

namespace sa::report {
namespace {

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
        // Glyphs at the font's own advances: cairo then writes a run of
        // them as one string, not one position adjustment a glyph.
        pango_context_set_round_glyph_positions(context_, FALSE);
    }
    ~Painter() {
        for (Pending& p : pending_)
            cairo_scaled_font_destroy(p.font);
        clearLayouts();
        pango_glyph_string_free(shaped_);
        for (auto& f : fonts_) {
            pango_font_description_free(f.desc);
            for (PangoItem* item : {f.letters, f.signs})
                if (item != nullptr)
                    pango_item_free(item);
            if (f.scaled)
                cairo_scaled_font_destroy(f.scaled);
        }
        g_object_unref(context_);
        g_object_unref(map_);
    }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void paint(cairo_t* cr, const Drawing& page) {
        double unit = page.unitMm * kPointsPerMm;
        double ox = page.marginMm * kPointsPerMm, oy = ox;
        cairo_save(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (const Drawing::Item& item : page.items) {
            if (item.kind == Kind::Line || item.kind == Kind::Box)
                graphic(cr, item, ox, oy, unit);
            else
                text(cr, item, page.textOf(item), ox, oy, unit);
        }
        // The page's texts, one glyph run per font.
        for (Pending& p : pending_) {
            cairo_set_scaled_font(cr, p.font);
            cairo_show_glyphs(cr, p.glyphs.data(), static_cast<int>(p.glyphs.size()));
            cairo_scaled_font_destroy(p.font);
        }
        pending_.clear();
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
        // How a layout sees a text of that font with letters and one
        // without (its font, script and language), to shape plain ASCII
        // texts without laying them out; null: always lay out.
        PangoItem* letters = nullptr;
        PangoItem* signs = nullptr;
    };
    struct Shape {
        std::vector<PangoGlyphInfo> glyphs;
        double width = 0;      // points
        bool drawable = true;  // no glyph missing
    };
    static constexpr std::size_t kShapes = 256;    // some 150 KiB
    static constexpr std::size_t kLayouts = 4096;  // laid-out texts kept for reuse
    struct Pending {
        cairo_scaled_font_t* font;  // referenced until drawn
        std::vector<cairo_glyph_t> glyphs;
    };

    // Pango's cairo font for `font`, which lives as long as the font.
    static cairo_scaled_font_t* scaledFont(PangoFont* font) {
        return pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
    }

    // The glyphs of `font` waiting for the end of the page.
    std::vector<cairo_glyph_t>& pendingFor(cairo_scaled_font_t* font) {
        for (Pending& p : pending_)
            if (p.font == font)
                return p.glyphs;
        pending_.push_back({cairo_scaled_font_reference(font), {}});
        return pending_.back().glyphs;
    }

    // A one-line layout's glyphs, as pango would draw them with its top
    // left at (x, y); false (nothing queued) for anything else.
    bool queueLayout(PangoLayout* layout, double x, double y) {
        if (pango_layout_get_line_count(layout) != 1)
            return false;
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        for (GSList* r = line->runs; r != nullptr; r = r->next) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            if (run->item->analysis.font == nullptr ||
                scaledFont(run->item->analysis.font) == nullptr)
                return false;
            for (int i = 0; i < run->glyphs->num_glyphs; ++i)
                if (run->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG)
                    return false;
        }
        double gx = x;
        double baseline = y + pango_layout_get_baseline(layout) / double(PANGO_SCALE);
        for (GSList* r = line->runs; r != nullptr; r = r->next) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            auto& glyphs = pendingFor(scaledFont(run->item->analysis.font));
            for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
                const PangoGlyphInfo& g = run->glyphs->glyphs[i];
                if (g.glyph != PANGO_GLYPH_EMPTY)
                    glyphs.push_back({g.glyph, gx + g.geometry.x_offset / double(PANGO_SCALE),
                                      baseline + g.geometry.y_offset / double(PANGO_SCALE)});
                gx += g.geometry.width / double(PANGO_SCALE);
            }
        }
        return true;
    }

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
            e.glyphs[static_cast<unsigned char>(c)] = {g.glyph, 0};
        }
        if (ok && primary != nullptr) {
            cairo_scaled_font_t* sf = scaledFont(primary);
            if (sf != nullptr)
                e.scaled = cairo_scaled_font_reference(sf);
        }
        if (e.scaled != nullptr) {
            // The advances cairo itself expects, so that a number is one string.
            for (char c : kNumberChars) {
                Glyph& g = e.glyphs[static_cast<unsigned char>(c)];
                cairo_glyph_t glyph{g.index, 0, 0};
                cairo_text_extents_t extents;
                cairo_scaled_font_glyph_extents(e.scaled, &glyph, 1, &extents);
                g.advance = extents.x_advance;
            }
            e.letters = soleItem(layout, "a", primary);
            e.signs = soleItem(layout, "0", primary);
        }
        g_object_unref(layout);
        return e;
    }

    // The one item of a one-character layout, when it is in `font`.
    static PangoItem* soleItem(PangoLayout* layout, const char* text, PangoFont* font) {
        pango_layout_set_text(layout, text, -1);
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        if (line == nullptr || line->runs == nullptr || line->runs->next != nullptr)
            return nullptr;
        auto* run = static_cast<PangoGlyphItem*>(line->runs->data);
        return run->item->analysis.font == font ? pango_item_copy(run->item) : nullptr;
    }

    // A printable ASCII text is one item to a layout: shaped here as the
    // layout shapes it, without its itemizing and line building. False,
    // queueing nothing, when a glyph is missing.
    bool queueAscii(std::size_t fontIndex, std::string_view text, Align align, double x, double y,
                    double w) {
        const FontEntry& e = fonts_[fontIndex];
        bool letters = false;
        for (char c : text) {
            if (c < 0x20 || c > 0x7e)
                return false;
            letters = letters || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }
        PangoItem* item = letters ? e.letters : e.signs;
        if (item == nullptr)
            return false;
        const Shape& shape = shapeOf(fontIndex, item, text);
        if (!shape.drawable)
            return false;
        double gx = align == Align::Right    ? x + w - shape.width
                    : align == Align::Center ? x + (w - shape.width) / 2
                                             : x;
        double baseline = y + e.baseline;
        auto& glyphs = pendingFor(e.scaled);
        for (const PangoGlyphInfo& g : shape.glyphs) {
            if (g.glyph != PANGO_GLYPH_EMPTY)
                glyphs.push_back({g.glyph, gx + g.geometry.x_offset / double(PANGO_SCALE),
                                  baseline + g.geometry.y_offset / double(PANGO_SCALE)});
            gx += g.geometry.width / double(PANGO_SCALE);
        }
        return true;
    }

    // A text's glyphs as pango shapes it in `item`'s font, shaped once while
    // it recurs (headings, codes, names of a group on every page); bounded
    // like the layouts.
    const Shape& shapeOf(std::size_t fontIndex, const PangoItem* item, std::string_view text) {
        key_.assign(1, static_cast<char>(fontIndex));
        key_ += item == fonts_[fontIndex].letters ? 'a' : '0';
        key_ += text;
        auto it = shapes_.find(key_);
        if (it != shapes_.end())
            return it->second;
        if (shapes_.size() >= kShapes)
            shapes_.clear();
        int length = static_cast<int>(text.size());
        pango_shape_with_flags(text.data(), length, text.data(), length, &item->analysis, shaped_,
                               PANGO_SHAPE_NONE);
        Shape shape;
        long units = 0;
        shape.glyphs.assign(shaped_->glyphs, shaped_->glyphs + shaped_->num_glyphs);
        for (const PangoGlyphInfo& g : shape.glyphs) {
            shape.drawable = shape.drawable && (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0;
            units += g.geometry.width;
        }
        shape.width = static_cast<double>(units) / PANGO_SCALE;
        return shapes_.emplace(key_, std::move(shape)).first->second;
    }

    void clearLayouts() {
        for (auto& [key, layout] : layouts_)
            g_object_unref(layout);
        layouts_.clear();
    }

    // Each distinct text is shaped once; the cache is bounded so that a long
    // report of distinct names keeps flat memory.
    PangoLayout* layoutFor(std::size_t fontIndex, std::string_view text) {
        key_.assign(1, static_cast<char>(fontIndex));
        key_ += text;
        auto it = layouts_.find(key_);
        if (it != layouts_.end())
            return it->second;
        if (layouts_.size() >= kLayouts)
            clearLayouts();
        PangoLayout* layout = pango_layout_new(context_);
        pango_layout_set_font_description(layout, fonts_[fontIndex].desc);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        layouts_.emplace(key_, layout);
        return layout;
    }

    void drawText(cairo_t* cr, std::string_view text, const Font& f, Align align, double x,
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
            auto& glyphs = pendingFor(e.scaled);
            for (char c : text) {
                const Glyph& g = e.glyphs[static_cast<unsigned char>(c)];
                if (c != ' ')
                    glyphs.push_back({g.index, gx, y + e.baseline});
                gx += g.advance;
            }
            return;
        }
        if (queueAscii(lastFont_, text, align, x, y, w))
            return;
        PangoLayout* layout = layoutFor(lastFont_, text);
        double tx = x;
        if (align != Align::Left) {
            int pw = 0, ph = 0;
            pango_layout_get_size(layout, &pw, &ph);
            double width = pw / double(PANGO_SCALE);
            tx = align == Align::Right ? x + w - width : x + (w - width) / 2;
        }
        if (queueLayout(layout, tx, y))
            return;
        cairo_move_to(cr, tx, y);
        pango_cairo_show_layout(cr, layout);
    }

    void text(cairo_t* cr, const Drawing::Item& item, std::string_view shown, double ox, double oy,
              double unit) {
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
            drawText(cr, shown, f, Align::Left, x + s * 1.5, y, w);
            return;
        }
        drawText(cr, shown, f, item.align, x, y, w);
    }

    void graphic(cairo_t* cr, const Drawing::Item& item, double ox, double oy, double unit) {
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
    std::vector<Pending> pending_;
    PangoGlyphString* shaped_ = pango_glyph_string_new();
    std::unordered_map<std::string, PangoLayout*> layouts_;
    std::unordered_map<std::string, Shape> shapes_;
    std::string key_;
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
        drawing_.assign(page);
        painter_.paint(cr, drawing_);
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
    Drawing drawing_;
    Painter painter_;
};

}  // namespace

std::unique_ptr<Generator> makePng(std::string folder, double dpi) {
    return std::make_unique<PngGenerator>(std::move(folder), dpi);
}

}  // namespace sa::report
