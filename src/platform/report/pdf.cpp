// PDF, PNG pages and the printer: the same drawing on a cairo surface.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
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

// What a page draws, in one block: its rules and boxes first, so that text
// stays on top of shading, then its texts, each a slice of one buffer. A
// page waiting for its drawing thread holds no more than this.
struct Drawing {
    struct Item {
        const Control* control = nullptr;
        double left = 0, top = 0, width = 0, height = 0;  // units, from the page's top left
        std::uint32_t textAt = 0, textSize = 0;
        Kind kind = Kind::Text;
        Align align = Align::Left;
        bool checked = false;
    };
    double marginMm = 0;
    double unitMm = 1;
    std::vector<Item> items;
    std::string text;

    // Reuses this drawing's room: no allocation once it has held a page as full.
    void assign(const Page& page) {
        marginMm = page.marginMm;
        unitMm = page.unitMm;
        items.clear();
        text.clear();
        for (bool graphics : {true, false})
            for (const PrintedBand& band : page.bands)
                for (const PrintedItem& item : band.items) {
                    bool graphic = item.kind == Kind::Line || item.kind == Kind::Box;
                    if (!item.drawn || graphic != graphics)
                        continue;
                    items.push_back({.control = item.control,
                                     .left = item.left,
                                     .top = item.top,
                                     .width = item.width,
                                     .height = item.height,
                                     .textAt = static_cast<std::uint32_t>(text.size()),
                                     .textSize = static_cast<std::uint32_t>(item.text.size()),
                                     .kind = item.kind,
                                     .align = item.align,
                                     .checked = item.checked});
                    text += item.text;
                }
    }
    std::string_view textOf(const Item& item) const {
        return std::string_view(text).substr(item.textAt, item.textSize);
    }
};

// FreeType faces for the painters' own fonts: one library, whose faces are
// made and dropped under a lock (cairo may drop a font on another thread).
std::mutex& faceLock() {
    static std::mutex lock;
    return lock;
}
FT_Library faceLibrary() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

// A font file's bytes, read once for the process: every thread's face reads
// the one copy (FreeType only reads it), where a face of the file's own
// would map it again a thread. Null when it cannot be read. Under faceLock().
const std::string* fontBytes(const char* path) {
    static std::unordered_map<std::string, std::string> files;
    auto found = files.find(path);
    if (found != files.end())
        return &found->second;
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr)
        return nullptr;
    std::string bytes;
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0)
        bytes.append(block, got);
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed || bytes.empty())
        return nullptr;
    return &files.emplace(path, std::move(bytes)).first->second;
}

// The file and face index of pango's font `font`, when a face of its own
// from them is the same font (not a synthetic bold or slant, not a font but
// from a file).
bool fontFile(PangoFont* font, std::string& path, int& index) {
    if (!PANGO_IS_FC_FONT(font))
        return false;
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
    FcChar8* file = nullptr;
    FcBool embolden = FcFalse;
    FcMatrix* matrix = nullptr;
    if (pattern == nullptr || FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch ||
        (FcPatternGetBool(pattern, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden) ||
        FcPatternGetMatrix(pattern, FC_MATRIX, 0, &matrix) == FcResultMatch)
        return false;
    index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    path = reinterpret_cast<const char*>(file);
    return true;
}

// A face of its own of the font file's face `index`; null when it cannot be
// read.
cairo_font_face_t* ownFace(const std::string& path, int index) {
    FT_Face face = nullptr;
    {
        std::lock_guard lock(faceLock());
        const std::string* bytes = fontBytes(path.c_str());
        if (faceLibrary() == nullptr || bytes == nullptr ||
            FT_New_Memory_Face(faceLibrary(), reinterpret_cast<const FT_Byte*>(bytes->data()),
                               static_cast<FT_Long>(bytes->size()), index, &face) != 0)
            return nullptr;
    }
    static cairo_user_data_key_t faceKey;
    cairo_font_face_t* made = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_set_user_data(made, &faceKey, face, [](void* done) {
            std::lock_guard lock(faceLock());
            FT_Done_Face(static_cast<FT_Face>(done));
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(made);
        std::lock_guard lock(faceLock());
        FT_Done_Face(face);
        return nullptr;
    }
    return made;
}

// `shared`'s size and options on `face`: the same glyphs and advances.
cairo_scaled_font_t* sameOn(cairo_font_face_t* face, cairo_scaled_font_t* shared) {
    cairo_matrix_t size, ctm;
    cairo_scaled_font_get_font_matrix(shared, &size);
    cairo_scaled_font_get_ctm(shared, &ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_get_font_options(shared, options);
    cairo_scaled_font_t* made = cairo_scaled_font_create(face, &size, &ctm, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(made) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(made);
        return nullptr;
    }
    return made;
}

// Draws pages on any cairo context whose user units are points.
class Painter {
  public:
    // `layouts`: how many shaped texts are kept for reuse.
    explicit Painter(std::size_t layouts = 4096) : layoutLimit_(layouts) {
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
        for (Owned& o : owned_) {
            cairo_scaled_font_destroy(o.own);
            cairo_scaled_font_destroy(o.shared);
        }
        for (auto& [file, face] : faces_)
            cairo_font_face_destroy(face);
        g_object_unref(context_);
        g_object_unref(map_);
    }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Finds and loads `f` ahead of the first text in it.
    void prepare(const Font& f) { font(f); }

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
        // The page's texts, one glyph run per font: far fewer text operators
        // in the document than one run per text.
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
    static constexpr std::size_t kShapes = 256;  // some 150 KiB
    struct Pending {
        cairo_scaled_font_t* font;  // referenced until drawn
        std::vector<cairo_glyph_t> glyphs;
    };
    struct Owned {
        cairo_scaled_font_t* shared;  // referenced, so that its address is never another font's
        cairo_scaled_font_t* own;
    };

    // The painter's own copy of pango's font: cairo locks a font for its
    // glyphs while it writes a page, and pango's fonts are cairo's one font
    // per file and size, so painters on several threads waited on each other
    // (1.7 times the futex calls on the customer monthly report).
    cairo_scaled_font_t* scaledFont(PangoFont* font) {
        cairo_scaled_font_t* shared = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
        if (shared == nullptr)
            return nullptr;
        for (const Owned& o : owned_)
            if (o.shared == shared)
                return o.own;
        cairo_scaled_font_t* own = nullptr;
        std::string path;
        int index = 0;
        if (fontFile(font, path, index)) {
            // One face a file, as pango's: the PDF then holds one subset of
            // the file for all its sizes.
            std::string key = path + '\n' + std::to_string(index);
            auto at = faces_.find(key);
            if (at == faces_.end())
                if (cairo_font_face_t* face = ownFace(path, index))
                    at = faces_.emplace(key, face).first;
            if (at != faces_.end())
                own = sameOn(at->second, shared);
        }
        owned_.push_back({cairo_scaled_font_reference(shared),
                          own != nullptr ? own : cairo_scaled_font_reference(shared)});
        return owned_.back().own;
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
    PangoLayout* layoutFor(std::size_t fontIndex, std::string_view text) {
        key_.assign(1, static_cast<char>(fontIndex));
        key_ += text;
        auto it = layouts_.find(key_);
        if (it != layouts_.end())
            return it->second;
        if (layouts_.size() >= layoutLimit_)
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
    std::size_t layoutLimit_;
    std::vector<Pending> pending_;
    std::vector<Owned> owned_;
    std::unordered_map<std::string, cairo_font_face_t*> faces_;  // by file and face index
    PangoGlyphString* shaped_ = pango_glyph_string_new();
    std::unordered_map<std::string, PangoLayout*> layouts_;
    std::unordered_map<std::string, Shape> shapes_;
    std::string key_;
};

// The document information every part of a PDF carries.
struct PdfSetup {
    PaperSize paper;
    std::string title, author, subject, keywords, creator, date;
};

// A PDF document in memory, drawn page by page.
class Document {
  public:
    explicit Document(const PdfSetup& setup) {
        surface_ = cairo_pdf_surface_create_for_stream(
            [](void* closure, const unsigned char* data, unsigned length) {
                static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data),
                                                           length);
                return CAIRO_STATUS_SUCCESS;
            },
            &bytes_, setup.paper.widthMm * kPointsPerMm, setup.paper.heightMm * kPointsPerMm);
        auto meta = [&](cairo_pdf_metadata_t key, const std::string& value) {
            if (!value.empty())
                cairo_pdf_surface_set_metadata(surface_, key, value.c_str());
        };
        meta(CAIRO_PDF_METADATA_TITLE, setup.title);
        meta(CAIRO_PDF_METADATA_AUTHOR, setup.author);
        meta(CAIRO_PDF_METADATA_SUBJECT, setup.subject);
        meta(CAIRO_PDF_METADATA_KEYWORDS, setup.keywords);
        meta(CAIRO_PDF_METADATA_CREATOR, setup.creator);
        meta(CAIRO_PDF_METADATA_CREATE_DATE, setup.date);
        cr_ = cairo_create(surface_);
    }
    ~Document() {
        if (cr_ != nullptr)
            cairo_destroy(cr_);
        if (surface_ != nullptr)
            cairo_surface_destroy(surface_);
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    void add(const Drawing& page, Painter& painter) {
        painter.paint(cr_, page);
        cairo_show_page(cr_);
    }

    // The whole document; throws ReportError with cairo's reason.
    std::string finish() {
        cairo_status_t status = cairo_status(cr_);
        cairo_destroy(cr_);
        cr_ = nullptr;
        cairo_surface_finish(surface_);
        if (status == CAIRO_STATUS_SUCCESS)
            status = cairo_surface_status(surface_);
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        if (status != CAIRO_STATUS_SUCCESS)
            throw ReportError(cairo_status_to_string(status));
        bytes_.shrink_to_fit();  // it may wait a while to be joined
        return std::move(bytes_);
    }

  private:
    std::string bytes_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// Joins PDF documents, as cairo writes them (one cross-reference table,
// objects one after another), into one document: their objects renumbered,
// their pages under one page tree in the order the caller gives.
class PdfJoiner {
  public:
    explicit PdfJoiner(std::FILE* out) : out_(out) {
        write("%PDF-1.5\n%\xB5\xED\xAE\xFB\n");
        offsets_.assign(2, 0);  // object 1 is the joint page tree
    }

    // Writes the document's objects; returns its pages' new object numbers,
    // for page() to place.
    std::vector<long> add(const std::string& pdf) {
        Xref x = readXref(pdf);
        // Old number -> new; the part's page tree becomes the joint one, its
        // catalog and information go.
        std::vector<long> number(x.offsets.size(), 0);
        long next = static_cast<long>(offsets_.size());
        for (std::size_t i = 1; i < x.offsets.size(); ++i) {
            if (static_cast<long>(i) == x.pages)
                number[i] = 1;
            else if (static_cast<long>(i) != x.root && static_cast<long>(i) != x.info)
                number[i] = next++;
        }
        if (info_.empty() && x.info > 0)
            info_ = body(pdf, x, x.info);
        std::vector<long> pages;
        for (long kid : kids(body(pdf, x, x.pages)))
            pages.push_back(number.at(static_cast<std::size_t>(kid)));
        offsets_.resize(static_cast<std::size_t>(next), 0);
        for (std::size_t i = 1; i < x.offsets.size(); ++i) {
            if (number[i] <= 1)
                continue;
            std::string_view object = body(pdf, x, static_cast<long>(i));
            // References stand only before a stream's data.
            std::size_t data = object.find("stream\n");
            offsets_[static_cast<std::size_t>(number[i])] = written_;
            write(std::to_string(number[i]) + " 0 obj\n");
            write(renumbered(object.substr(0, data), number));
            if (data != std::string_view::npos)
                write(object.substr(data));
            write("endobj\n");
        }
        return pages;
    }

    // The next page of the joint document: a number add() returned.
    void page(long object) { kids_.push_back(object); }

    void finish() {
        offsets_[1] = written_;
        // The tree and the table are written in pieces: a long report's
        // would be megabytes at once.
        std::string piece = "1 0 obj\n<< /Type /Pages\n   /Kids [";
        for (long kid : kids_) {
            piece += " " + std::to_string(kid) + " 0 R";
            flushPiece(piece);
        }
        piece += " ]\n   /Count " + std::to_string(kids_.size()) + "\n>>\nendobj\n";
        write(piece);
        piece.clear();
        long info = 0;
        if (!info_.empty()) {
            info = static_cast<long>(offsets_.size());
            offsets_.push_back(written_);
            write(std::to_string(info) + " 0 obj\n" + info_ + "endobj\n");
        }
        long root = static_cast<long>(offsets_.size());
        offsets_.push_back(written_);
        write(std::to_string(root) + " 0 obj\n<< /Type /Catalog\n   /Pages 1 0 R\n>>\nendobj\n");
        long xref = written_;
        std::string table =
            "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
        char entry[32];
        for (std::size_t i = 1; i < offsets_.size(); ++i) {
            std::snprintf(entry, sizeof entry, "%010ld 00000 n \n", offsets_[i]);
            table += entry;
            flushPiece(table);
        }
        table += "trailer\n<< /Size " + std::to_string(offsets_.size()) + "\n   /Root " +
                 std::to_string(root) + " 0 R\n";
        if (info > 0)
            table += "   /Info " + std::to_string(info) + " 0 R\n";
        table += ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        write(table);
    }

    bool failed() const { return failed_; }

  private:
    struct Xref {
        std::vector<long> offsets;  // by object number; 0: none
        long start = 0;             // of the table: the end of the last object
        long root = 0, info = 0, pages = 0;
    };

    static long numberAfter(std::string_view text, std::string_view key) {
        std::size_t at = text.find(key);
        if (at == std::string_view::npos)
            return 0;
        at += key.size();
        while (at < text.size() && text[at] == ' ')
            ++at;
        long value = 0;
        std::from_chars(text.data() + at, text.data() + text.size(), value);
        return value;
    }

    static Xref readXref(const std::string& pdf) {
        Xref x;
        std::size_t tail = pdf.rfind("startxref");
        if (tail == std::string::npos)
            throw ReportError("a part of the PDF has no cross-reference table");
        x.start = numberAfter(std::string_view(pdf).substr(tail), "startxref\n");
        std::string_view table = std::string_view(pdf).substr(static_cast<std::size_t>(x.start));
        long count = numberAfter(table, "xref\n0");
        std::size_t line = table.find('\n', table.find('\n') + 1) + 1;
        x.offsets.assign(static_cast<std::size_t>(count), 0);
        for (long i = 0; i < count; ++i, line += 20) {
            std::string_view entry = table.substr(line, 20);
            long offset = 0;
            std::from_chars(entry.data(), entry.data() + 10, offset);
            if (entry.size() > 17 && entry[17] == 'n')
                x.offsets[static_cast<std::size_t>(i)] = offset;
        }
        std::string_view trailer = table.substr(line);
        x.root = numberAfter(trailer, "/Root");
        x.info = numberAfter(trailer, "/Info");
        x.pages = numberAfter(body(pdf, x, x.root), "/Pages");
        return x;
    }

    // An object between "N 0 obj\n" and "endobj": objects stand one after
    // another, the last before the table.
    static std::string_view body(const std::string& pdf, const Xref& x, long n) {
        long start = x.offsets.at(static_cast<std::size_t>(n));
        long end = x.start;
        for (long offset : x.offsets)
            if (offset > start && offset < end)
                end = offset;
        std::string_view object(pdf.data() + start, static_cast<std::size_t>(end - start));
        object.remove_prefix(object.find('\n') + 1);
        std::size_t close = object.rfind("endobj");
        return object.substr(0, close);
    }

    static std::vector<long> kids(std::string_view tree) {
        std::vector<long> list;
        std::size_t at = tree.find("/Kids");
        std::size_t end = tree.find(']', at);
        std::string_view refs = tree.substr(at + 5, end - at - 5);
        const char* p = refs.data();
        const char* stop = refs.data() + refs.size();
        while (p < stop) {
            while (p < stop && (*p < '0' || *p > '9'))
                ++p;
            long n = 0;
            auto [after, ec] = std::from_chars(p, stop, n);
            if (ec != std::errc())
                break;
            list.push_back(n);
            p = after;
            while (p < stop && *p != 'R')  // past " 0 R"
                ++p;
            ++p;
        }
        return list;
    }

    // "N 0 R" with N's new number.
    static std::string renumbered(std::string_view text, const std::vector<long>& number) {
        std::string out;
        out.reserve(text.size() + 16);
        std::size_t i = 0;
        while (i < text.size()) {
            char c = text[i];
            bool starts =
                c >= '0' && c <= '9' &&
                (i == 0 || text[i - 1] == ' ' || text[i - 1] == '[' || text[i - 1] == '\n');
            if (starts) {
                long n = 0;
                auto [after, ec] = std::from_chars(text.data() + i, text.data() + text.size(), n);
                std::size_t used = static_cast<std::size_t>(after - (text.data() + i));
                if (text.substr(i + used, 4) == " 0 R" && n > 0 &&
                    static_cast<std::size_t>(n) < number.size()) {
                    out += std::to_string(number[static_cast<std::size_t>(n)]);
                    i += used;
                    continue;
                }
            }
            out += c;
            ++i;
        }
        return out;
    }

    void flushPiece(std::string& piece) {
        if (piece.size() < 16384)
            return;
        write(piece);
        piece.clear();
    }

    void write(std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size())
            failed_ = true;
        written_ += static_cast<long>(bytes.size());
    }

    std::FILE* out_;
    long written_ = 0;
    bool failed_ = false;
    // By object number, and the pages in order: a deque grows without
    // copying, so a long report's never stands twice in memory.
    std::deque<long> offsets_;
    std::deque<long> kids_;
    std::string info_;
};

// Long reports are drawn on several threads. Page k goes to thread
// k mod T, which draws it at once into a document of its own; once each
// thread has drawn `pagesPerPart` pages, their T documents are joined, the
// pages put back in report order, while the threads go on with the next
// ones. A page waits in memory only until its thread takes it, so memory
// stays flat however long the report. A report of a few pages is drawn by
// the first thread alone and written as cairo made it.
class PdfGenerator : public Generator {
  public:
    PdfGenerator(std::string path, int pagesPerPart)
        : path_(std::move(path)), pagesPerPart_(std::max(1, pagesPerPart)) {
        // Four drawing threads come near the engine's pace on the longest
        // reports; each costs some 3.5 MiB (painter, its faces and shaped
        // texts, heap, pages), which the largest PDFs can spare under 64 MiB
        // now that a page's content is half what it was.
        unsigned cores = std::thread::hardware_concurrency();
        workerCount_ = std::clamp<unsigned>(cores > 1 ? cores - 1 : 1, 1, 4);
    }
    ~PdfGenerator() override { abort(); }

    void begin(const Layout& layout, const DocumentInfo& info) override {
        file_ = std::make_unique<OutputFile>(path_);
        fonts_ = fontsOf(layout);
        setup_.paper = paperSize(layout.paper, layout.orientation);
        setup_.title = info.title.empty() ? layout.title : info.title;
        setup_.author = info.author;
        setup_.subject = info.subject;
        setup_.keywords = info.keywords;
        setup_.creator = info.creator;
        // The run's date (--today), so that the same report gives the same file.
        setup_.date = isoDate(today()) + "T00:00:00";
        startFirstWorker();
    }

    void page(const Page& page) override {
        if (!joiner_) {
            if (static_cast<int>(first_.size()) < std::min(pagesPerPart_, kDirectPages)) {
                first_.emplace_back().assign(page);
                return;
            }
            startWorkers();
            for (Drawing& early : first_)
                hand(std::make_unique<Drawing>(std::move(early)));
            first_.clear();
        }
        std::unique_ptr<Drawing> copy;
        {
            std::lock_guard lock(mutex_);
            if (!spare_.empty()) {
                copy = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        if (!copy)
            copy = std::make_unique<Drawing>();
        copy->assign(page);
        hand(std::move(copy));
    }

    void finish() override {
        if (!joiner_) {
            // One document, as cairo made it, from the first thread.
            Stretch whole(workerCount_);
            whole.whole = true;
            whole.pages = static_cast<long>(first_.size());
            {
                std::lock_guard lock(mutex_);
                for (Drawing& page : first_)
                    jobs_[0].push_back({std::make_unique<Drawing>(std::move(page)), nullptr});
                jobs_[0].push_back({nullptr, &whole});
            }
            wakes_[0].notify_one();
            {
                std::unique_lock lock(mutex_);
                doneChanged_.wait(lock, [&] { return whole.done == 1; });
            }
            stopWorkers();
            first_.clear();
            if (!whole.error.empty())
                throw ReportError("Cannot write " + path_ + ": " + whole.error);
            const std::string& pdf = whole.pdfs[0];
            if (std::fwrite(pdf.data(), 1, pdf.size(), file_->stream()) != pdf.size())
                OutputFile::fail(path_, errno ? errno : EIO);
        } else {
            if (handed_ % stretchPages() != 0)
                closeStretch();
            while (!stretches_.empty())
                joinOldest();
            stopWorkers();
            joiner_->finish();
            if (joiner_->failed())
                OutputFile::fail(path_, errno ? errno : EIO);
        }
        file_->commit();
        file_.reset();
    }

    void abort() noexcept override {
        stopWorkers();
        stretches_.clear();
        first_.clear();
        joiner_.reset();
        if (file_)
            file_->discard();
        file_.reset();
    }

  private:
    // Pages a thread may have waiting besides the one it draws: a few
    // milliseconds of drawing.
    static constexpr std::size_t kWaiting = 6;
    static constexpr int kDirectPages = 8;

    // The documents of one run of pages, one a thread.
    struct Stretch {
        explicit Stretch(std::size_t threads) : pdfs(threads) {}
        long pages = 0;  // page k drawn by thread k mod T
        std::vector<std::string> pdfs;
        std::string error;
        std::size_t done = 0;  // threads whose document is in `pdfs`
        bool closed = false;   // every thread told to end its document
        bool whole = false;    // the first thread's document of every page, even of none
    };
    // A page to draw, or (no page) the end of the thread's document of `stretch`.
    struct Job {
        std::unique_ptr<Drawing> page;
        Stretch* stretch = nullptr;
    };

    long stretchPages() const { return static_cast<long>(workerCount_) * pagesPerPart_; }

    // The fonts of a layout's texts.
    static std::vector<Font> fontsOf(const Layout& layout) {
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

    // The first drawing thread starts with the report: finding and loading
    // the fonts (fontconfig's set-up, pango's matching) takes it some
    // milliseconds, while the engine reads the first pages.
    void startFirstWorker() {
        jobs_ = std::vector<std::deque<Job>>(workerCount_);
        wakes_ = std::vector<std::condition_variable>(workerCount_);
        threads_.reserve(workerCount_);
        threads_.emplace_back([this] { work(0); });
    }

    void startWorkers() {
        joiner_ = std::make_unique<PdfJoiner>(file_->stream());
        for (std::size_t i = threads_.size(); i < workerCount_; ++i)
            threads_.emplace_back([this, i] { work(i); });
    }

    // Each thread keeps its painter (fonts, shaped texts) from document to
    // document; a few hundred laid-out texts each are enough, as plain ASCII
    // ones are shaped without a layout.
    void work(std::size_t self) {
        Painter painter(256);
        for (const Font& f : fonts_)
            painter.prepare(f);
        std::unique_ptr<Document> document;
        std::string error;
        std::unique_lock lock(mutex_);
        for (;;) {
            wakes_[self].wait(lock, [&] { return stopping_ || !jobs_[self].empty(); });
            if (stopping_)
                return;
            Job job = std::move(jobs_[self].front());
            jobs_[self].pop_front();
            room_.notify_one();
            lock.unlock();
            if (job.page) {
                // After a failure the pages are passed over; the stretch reports it.
                if (error.empty()) {
                    try {
                        if (!document)
                            document = std::make_unique<Document>(setup_);
                        document->add(*job.page, painter);
                    } catch (const std::exception& e) {
                        error = e.what();
                        document.reset();
                    }
                }
                lock.lock();
                spare_.push_back(std::move(job.page));
                continue;
            }
            std::string pdf;
            if (!document && error.empty() && job.stretch->whole) {
                try {
                    document = std::make_unique<Document>(setup_);
                } catch (const std::exception& e) {
                    error = e.what();
                }
            }
            if (document && error.empty()) {
                try {
                    pdf = document->finish();
                } catch (const std::exception& e) {
                    error = e.what();
                }
            }
            document.reset();
            lock.lock();
            job.stretch->pdfs[self] = std::move(pdf);
            if (job.stretch->error.empty())
                job.stretch->error = std::move(error);
            error.clear();
            ++job.stretch->done;
            doneChanged_.notify_all();
        }
    }

    // In turn, so that the same report gives the same file; the pages a
    // thread may have waiting let the others go on while the system holds
    // one up.
    void hand(std::unique_ptr<Drawing> page) {
        joinDone();
        if (handed_ % stretchPages() == 0)
            stretches_.push_back(std::make_unique<Stretch>(workerCount_));
        std::size_t to = static_cast<std::size_t>(handed_ % static_cast<long>(workerCount_));
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return jobs_[to].size() < kWaiting; });
            jobs_[to].push_back({std::move(page), nullptr});
        }
        wakes_[to].notify_one();
        ++stretches_.back()->pages;
        ++handed_;
        if (handed_ % stretchPages() == 0)
            closeStretch();
    }

    // Every thread ends its document of the last stretch.
    void closeStretch() {
        Stretch* last = stretches_.back().get();
        {
            std::lock_guard lock(mutex_);
            for (auto& jobs : jobs_)
                jobs.push_back({nullptr, last});
        }
        for (auto& wake : wakes_)
            wake.notify_one();
        last->closed = true;
    }

    // Joins the stretches whose documents are done, as soon as they are,
    // and waits for one when two are closed before it: their documents are
    // what memory holds besides the pages.
    void joinDone() {
        while (!stretches_.empty() && stretches_.front()->closed) {
            bool ready = false;
            {
                std::lock_guard lock(mutex_);
                ready = stretches_.front()->done == workerCount_;
            }
            if (!ready && stretches_.size() <= 2)
                break;
            joinOldest();
        }
    }

    void joinOldest() {
        std::unique_ptr<Stretch> stretch = std::move(stretches_.front());
        stretches_.pop_front();
        {
            std::unique_lock lock(mutex_);
            doneChanged_.wait(lock, [&] { return stretch->done == workerCount_; });
        }
        if (!stretch->error.empty())
            throw ReportError("Cannot write " + path_ + ": " + stretch->error);
        std::vector<std::vector<long>> pages(workerCount_);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (!stretch->pdfs[i].empty())
                pages[i] = joiner_->add(stretch->pdfs[i]);
            std::string().swap(stretch->pdfs[i]);
        }
        for (long k = 0; k < stretch->pages; ++k) {
            auto at = static_cast<std::size_t>(k);
            joiner_->page(pages[at % workerCount_].at(at / workerCount_));
        }
        if (joiner_->failed())
            OutputFile::fail(path_, errno ? errno : EIO);
    }

    // A page being drawn is finished first; waiting ones are dropped.
    void stopWorkers() noexcept {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        for (auto& wake : wakes_)
            wake.notify_all();
        for (auto& thread : threads_)
            thread.join();
        threads_.clear();
        jobs_.clear();
        wakes_.clear();
        spare_.clear();
        stopping_ = false;
    }

    std::string path_;
    int pagesPerPart_;
    std::size_t workerCount_ = 1;
    PdfSetup setup_;
    std::vector<Font> fonts_;  // the layout's, for the threads to load first
    std::unique_ptr<OutputFile> file_;
    std::vector<Drawing> first_;                      // until the report is long enough for threads
    long handed_ = 0;                                 // pages given to the threads
    std::deque<std::unique_ptr<Stretch>> stretches_;  // in page order
    std::unique_ptr<PdfJoiner> joiner_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    // Under mutex_: each thread's jobs, the drawn pages for reuse, the stop.
    std::vector<std::deque<Job>> jobs_;
    std::vector<std::condition_variable> wakes_;
    std::condition_variable room_, doneChanged_;
    std::vector<std::unique_ptr<Drawing>> spare_;
    bool stopping_ = false;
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
        pdf_ = std::make_unique<PdfGenerator>(temp_ + ".pdf", kPagesPerPart);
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

std::unique_ptr<Generator> makePdf(std::string path, int pagesPerPart) {
    return std::make_unique<PdfGenerator>(std::move(path), pagesPerPart);
}
std::unique_ptr<Generator> makePng(std::string folder, double dpi) {
    return std::make_unique<PngGenerator>(std::move(folder), dpi);
}
std::unique_ptr<Generator> makePrinter(PrintOptions options) {
    return std::make_unique<PrinterGenerator>(std::move(options));
}

}  // namespace sa::report
