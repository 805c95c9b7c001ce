/*
 * Resolves a report's fonts to loaded faces, turns text into positioned glyphs and writes the PDF
 * objects that embed those glyphs. faceFor yields a Face from a registry shared by the process;
 * TextSetter::set turns text into pieces and marks their glyphs in its own GlyphUse.
 * GlyphUse::merge joins such records, faces lists them in a stable order, and fontObjects builds a
 * font's objects from one record. Text has to be set and records merged before fontObjects runs,
 * since the subset, widths and text map hold what was marked by then.
 */
#include "platform/report/pdf_fonts.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/core/utf8.h"
#include "platform/report/drawing.h"
#include "platform/report/generator.h"
#include "platform/report/pdf_syntax.h"

namespace sa::report::pdf {
namespace {

// Faces live for the process: a report reuses the faces of the one before.
struct Registry {
    // Held by faceFor and standIn through matching and loading, so two threads asking together
    // load a face once. It is not recursive: load must not call either of them.
    std::mutex lock;
    // A Face keeps its address when the map rehashes, and entries are not removed; the other maps,
    // GlyphUse and the cache keys of TextSetter rely on those addresses.
    std::unordered_map<std::string, std::unique_ptr<Face>> byFile;  // path, index
    std::unordered_map<std::string, const Face*> byFont;            // family, weight, slant
    std::map<std::pair<const Face*, char32_t>, const Face*> standIns;
    std::set<std::string> resources;
};
Registry& registry() {
    static Registry* made = new Registry;  // never destroyed: threads may still draw at exit
    return *made;
}

// A PDF name of the regular characters of `text`.
std::string nameOf(std::string_view text) {
    // Each other byte becomes an underscore, so "Foo Bar" gives Foo_Bar and a two-byte character
    // gives two. No delimiter or '#' gets through, so the result can follow a slash unescaped.
    std::string name;
    for (char c : text)
        name += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_' || c == '+' || c == '.'
                    ? c
                    : '_';
    return name.empty() ? "F" : name;
}

// The face in `match`'s file, loaded when new; null when it cannot be read.
// Under the registry's lock.
const Face* load(Registry& r, FcPattern* match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch)
        return nullptr;
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    std::string path = reinterpret_cast<const char*>(file);
    // Faces of one collection share the path and differ by index, so both make the key.
    std::string key = path + '\n' + std::to_string(index);
    auto found = r.byFile.find(key);
    if (found != r.byFile.end())
        return found->second.get();
    auto face = std::make_unique<Face>();
    face->path = path;
    // The file mapped; the face keeps the blob, and with it the mapping.
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (blob == nullptr)
        return nullptr;
    face->face = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
    // hb_face_create does not return null: data it cannot read as a font gives a face without
    // glyphs. Face has no destructor, so the handle is released by hand here.
    if (hb_face_get_glyph_count(face->face) == 0) {
        hb_face_destroy(face->face);
        return nullptr;
    }
    face->font = hb_font_create(face->face);
    hb_font_make_immutable(face->font);
    face->upem = static_cast<int>(hb_face_get_upem(face->face));
    hb_font_extents_t extents{};
    hb_font_get_h_extents(face->font, &extents);
    face->ascender = extents.ascender;
    face->descender = extents.descender;
    for (unsigned c = 0x20; c < 0x7f; ++c) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(face->font, c, &glyph) && glyph <= 0xFFFF) {
            face->ascii[c] = static_cast<std::uint16_t>(glyph);
            face->advance[c] = hb_font_get_glyph_h_advance(face->font, glyph);
        }
    }
    char name[128];
    unsigned size = sizeof name;
    if (hb_ot_name_get_utf8(face->face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size,
                            name) == 0)
        size = 0;
    std::string resource = nameOf(std::string_view(name, size));
    // Two files may carry one PostScript name: the second becomes Name-2, the third Name-3. Names
    // must differ, as faces sorts on them.
    for (int n = 2; r.resources.count(resource) != 0; ++n)
        resource = nameOf(std::string_view(name, size)) + "-" + std::to_string(n);
    r.resources.insert(resource);
    face->resource = resource;
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
        face->family = reinterpret_cast<const char*>(family);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &face->weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &face->slant);
    return r.byFile.emplace(key, std::move(face)).first->second.get();
}

// Fontconfig's best match for a family, weight and slant, with a character
// it must have when `c` is not 0.
FcPattern* match(const std::string& family, int weight, int slant, char32_t c) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, slant);
    if (c != 0) {
        FcCharSet* set = FcCharSetCreate();
        FcCharSetAddChar(set, c);
        // The charset weighs in the ranking but does not bind: the match may still lack the
        // character, which is why standIn looks it up again.
        FcPatternAddCharSet(pattern, FC_CHARSET, set);
        FcCharSetDestroy(set);
    }
    // FcFontMatch expects both substitutions first: the configuration's rules, then defaults for
    // what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return found;
}

// A face that has `c`, to stand in for `face`, which lacks it; `face`
// itself when none has.
const Face& standIn(const Face& face, char32_t c) {
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    auto found = r.standIns.find({&face, c});
    if (found != r.standIns.end())
        return *found->second;
    const Face* other = nullptr;
    if (FcPattern* m = match(face.family, face.weight, face.slant, c)) {
        other = load(r, m);
        FcPatternDestroy(m);
    }
    hb_codepoint_t glyph = 0;
    // The nearest match can lack the character too. Falling back to the face itself lets the text
    // be set anyway, with the face's glyph for missing characters.
    if (other == nullptr || !hb_font_get_nominal_glyph(other->font, c, &glyph) || glyph > 0xFFFF)
        other = &face;
    r.standIns.emplace(std::pair{&face, c}, other);
    return *other;
}

}  // namespace

const Face& faceFor(const Font& font) {
    std::string family = familyFor(font.family);
    int weight = font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_NORMAL;
    int slant = font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
    std::string key = family + '\n' + std::to_string(weight) + '\n' + std::to_string(slant);
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    auto found = r.byFont.find(key);
    if (found != r.byFont.end())
        return *found->second;
    const Face* face = nullptr;
    if (FcPattern* m = match(family, weight, slant, 0)) {
        face = load(r, m);
        FcPatternDestroy(m);
    }
    // A failure is not stored, so the next call for this font searches again.
    if (face == nullptr)
        throw ReportError("no font file can be read for " + family);
    r.byFont.emplace(key, face);
    return *face;
}

// A repeat of the last face skips the lookup. The kept pointer stays valid as used_ grows, since
// unordered_map does not move its elements. Asking is enough to list a face, even when no glyph is
// marked after.
GlyphUse::Used& GlyphUse::of(const Face& face) {
    if (last_ != &face) {
        lastUsed_ = &used_[&face];
        last_ = &face;
    }
    return *lastUsed_;
}

// With "fi" stored, "f" replaces it, being shorter; with "b" stored, "a" replaces it and "c" does
// not. The outcome is the least of the texts seen, in whatever order they come.
void GlyphUse::text(Used& used, std::uint16_t id, std::string_view text) {
    auto [at, added] = used.texts.try_emplace(id, text);
    if (!added && (text.size() < at->second.size() ||
                   (text.size() == at->second.size() && text < at->second)))
        at->second = text;
}

void GlyphUse::merge(const GlyphUse& other) {
    for (const auto& [face, theirs] : other.used_) {
        Used& mine = of(*face);
        if (mine.glyphs.size() < theirs.glyphs.size())
            mine.glyphs.resize(theirs.glyphs.size(), 0);
        for (std::size_t i = 0; i < theirs.glyphs.size(); ++i)
            mine.glyphs[i] |= theirs.glyphs[i];
        for (const auto& [id, text] : theirs.texts)
            GlyphUse::text(mine, id, text);
    }
}

std::vector<std::pair<const Face*, const GlyphUse::Used*>> GlyphUse::faces() const {
    std::vector<std::pair<const Face*, const Used*>> list;
    for (const auto& [face, used] : used_)
        list.emplace_back(face, &used);
    // The map is keyed by address, so its order can change from run to run; resource names are
    // unique and leave no ties. The list points into this object and must not outlive it.
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a.first->resource < b.first->resource; });
    return list;
}

TextSetter::TextSetter() : buffer_(hb_buffer_create()) {}
TextSetter::~TextSetter() {
    hb_buffer_destroy(buffer_);
}

// Text that numeric accepts is read from the face's ASCII tables into scratch_, without shaping or
// cache. Other text, or a number with a character the face lacks, comes from shaped_, which shape
// fills on a miss.
const SetText& TextSetter::set(const Face& face, std::string_view text) {
    if (numeric(text)) {
        // A number in the face's own advances, its blanks only moving on.
        scratch_.pieces.resize(1);
        Piece& piece = scratch_.pieces[0];
        piece.face = &face;
        piece.glyphs.clear();
        piece.shows = false;
        std::int64_t units = 0;
        bool whole = true;
        GlyphUse::Used& used = use_.of(face);
        for (char c : text) {
            auto at = static_cast<unsigned char>(c);
            // The tables have 128 entries and the index is not checked, so numeric must accept
            // ASCII alone.
            std::uint16_t id = face.ascii[at];
            // A blank is not drawn and needs no glyph; for another character 0 means the face
            // lacks it, and the text goes on to be shaped.
            whole = whole && (id != 0 || c == ' ');
            piece.glyphs.push_back({id, c != ' ', face.advance[at], face.advance[at], 0});
            units += face.advance[at];
            if (c != ' ') {
                use_.mark(used, id);
                piece.shows = true;
            }
        }
        piece.units = units;
        // Three digits of 556 units at 1000 units per em add up to 1668 units, so 1.668.
        scratch_.em = static_cast<double>(units) / face.upem;
        if (whole)
            return scratch_;
    }
    // The face's address names it.
    auto named = reinterpret_cast<std::uintptr_t>(&face);
    // The address comes first and has a fixed size, so two different pairs of face and text cannot
    // give the same key.
    key_.assign(reinterpret_cast<const char*>(&named), sizeof named);
    key_ += text;
    // A hit marks nothing: the shaping that filled the entry has marked its glyphs in use_, which
    // must keep them as long as the cache lives.
    auto found = shaped_.find(key_);
    if (found != shaped_.end())
        return found->second;
    // Enough for a page's headings and the names of its groups; some
    // 0.7 MiB a thread at most.
    if (shaped_.size() >= 1024)
        shaped_.clear();
    SetText& made = shaped_[key_];
    shape(face, text, made);
    return made;
}

void TextSetter::shape(const Face& face, std::string_view text, SetText& out) {
    out.pieces.clear();
    out.em = 0;
    shapeRun(face, text, 0, text.size(), out);
    bool missing = false;
    // Glyph 0 is what harfbuzz gives for a character the face lacks. back() is there even for
    // empty text, as shapeRun adds a piece each time.
    for (const Glyph& g : out.pieces.back().glyphs)
        missing = missing || g.id == 0;
    if (!missing)
        return;
    // Runs of the characters the face has and of those a stand-in has.
    out.pieces.clear();
    // shapeRun adds to em, so the first attempt's width has to go with its pieces.
    out.em = 0;
    std::size_t start = 0;
    const Face* runFace = nullptr;
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
        char32_t c = decodeAt(text, at, length);
        hb_codepoint_t glyph = 0;
        const Face* f =
            hb_font_get_nominal_glyph(face.font, c, &glyph) || c < 0x20 ? &face : &standIn(face, c);
        if (runFace != nullptr && f != runFace) {
            shapeRun(*runFace, text, start, at - start, out);
            start = at;
        }
        runFace = f;
    }
    if (runFace != nullptr)
        shapeRun(*runFace, text, start, text.size() - start, out);
}

void TextSetter::shapeRun(const Face& face, std::string_view text, std::size_t start,
                          std::size_t length, SetText& out) {
    hb_buffer_clear_contents(buffer_);
    // The whole text is passed with the run's place in it, so harfbuzz sees the neighbours for
    // contextual shaping, and cluster values count bytes from the start of the text, not of the
    // run.
    hb_buffer_add_utf8(buffer_, text.data(), static_cast<int>(text.size()),
                       static_cast<unsigned>(start), static_cast<int>(length));
    hb_buffer_guess_segment_properties(buffer_);
    hb_shape(face.font, buffer_, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer_, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer_, &count);
    Piece& piece = out.pieces.emplace_back();
    piece.face = &face;
    GlyphUse::Used& used = use_.of(face);
    std::int64_t units = 0;
    for (unsigned i = 0; i < count; ++i) {
        auto id = static_cast<std::uint16_t>(infos[i].codepoint);
        piece.glyphs.push_back({id, true, positions[i].x_advance,
                                hb_font_get_glyph_h_advance(face.font, id), positions[i].x_offset});
        units += positions[i].x_advance;
        use_.mark(used, id);
        // The text of the glyph's cluster, on its first glyph.
        unsigned cluster = infos[i].cluster;
        if (i > 0 && infos[i - 1].cluster == cluster)
            continue;
        // The cluster ends where the next greater one begins, or at the run's end. In "office"
        // with an ffi ligature the clusters are 0, 1, 4 and 5, so the ligature gets bytes 1 to 3.
        // The search covers the whole run because right-to-left text has its clusters in falling
        // order.
        std::size_t end = start + length;
        for (unsigned k = 0; k < count; ++k)
            if (infos[k].cluster > cluster && infos[k].cluster < end)
                end = infos[k].cluster;
        GlyphUse::text(used, id, text.substr(cluster, end - cluster));
    }
    piece.units = units;
    piece.shows = count > 0;
    out.em += static_cast<double>(units) / face.upem;
}

namespace {

// Reads a big-endian signed value, as font tables store them: FF 38 gives -200. Past the end, as
// in an absent table, it gives 0.
std::int16_t int16At(hb_blob_t* blob, unsigned at) {
    unsigned size = 0;
    const char* data = hb_blob_get_data(blob, &size);
    if (at + 2 > size)
        return 0;
    return static_cast<std::int16_t>((static_cast<unsigned char>(data[at]) << 8) |
                                     static_cast<unsigned char>(data[at + 1]));
}

}  // namespace

namespace {

// Design units in thousandths of the size, as PDF's font dictionaries give them.
std::string scaled(const Face& face, double units) {
    std::string out;
    appendNumber(out, units * 1000.0 / face.upem);
    return out;
}

// The font file of `used`'s glyphs, keeping the glyph ids the page streams name.
std::string subsetProgram(const Face& face, const GlyphUse::Used& used) {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input == nullptr)
        throw ReportError("cannot subset " + face.path);
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (std::size_t id = 0; id < used.glyphs.size(); ++id)
        if (used.glyphs[id])
            hb_set_add(glyphs, static_cast<hb_codepoint_t>(id));
    // Page codes are glyph ids, through Identity-H and the identity CIDToGIDMap, so renumbered
    // glyphs would print as others.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    // Layout tables serve shaping, which is done by now.
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                         HB_TAG('G', 'D', 'E', 'F'), HB_TAG('k', 'e', 'r', 'n')})
        hb_set_add(drop, tag);
    hb_face_t* subset = hb_subset_or_fail(face.face, input);
    hb_subset_input_destroy(input);
    if (subset == nullptr)
        throw ReportError("cannot subset " + face.path);
    hb_blob_t* blob = hb_face_reference_blob(subset);
    hb_face_destroy(subset);
    unsigned size = 0;
    const char* data = hb_blob_get_data(blob, &size);
    std::string program(data, size);
    hb_blob_destroy(blob);
    return program;
}

// The subset's tag names its font and glyphs, so that the same glyphs give
// the same file.
std::string subsetTag(const Face& face, const GlyphUse::Used& used) {
    std::uint32_t hash = 2166136261u;
    for (char c : face.resource)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    for (std::size_t id = 0; id < used.glyphs.size(); ++id)
        if (used.glyphs[id])
            hash = (hash ^ static_cast<std::uint32_t>(id)) * 16777619u;
    std::string tag;
    // Six capitals, the form PDF asks for before the plus sign, lowest base-26 digit first: 27
    // gives BBAAAA.
    for (int i = 0; i < 6; ++i, hash /= 26)
        tag += static_cast<char>('A' + hash % 26);
    return tag;
}

// The used glyphs' widths, in runs of consecutive glyphs.
std::string widthsOf(const Face& face, const GlyphUse::Used& used) {
    std::string widths = "[";
    for (std::size_t id = 0; id < used.glyphs.size(); ++id) {
        // Skips unused glyphs and those already written with the first glyph of their run. Glyphs
        // 3, 4 and 7 give [ 3 [ w3 w4 ] 7 [ w7 ] ].
        if (!used.glyphs[id] || (id > 0 && used.glyphs[id - 1]))
            continue;
        widths += " " + std::to_string(id) + " [";
        for (std::size_t k = id; k < used.glyphs.size() && used.glyphs[k]; ++k)
            widths += " " + scaled(face, hb_font_get_glyph_h_advance(
                                             face.font, static_cast<hb_codepoint_t>(k)));
        widths += " ]";
    }
    return widths + " ]";
}

std::string descriptor(const Face& face, const std::string& name, const std::string& file) {
    hb_blob_t* head = hb_face_reference_table(face.face, HB_TAG('h', 'e', 'a', 'd'));
    hb_blob_t* post = hb_face_reference_table(face.face, HB_TAG('p', 'o', 's', 't'));
    std::string box = "[ " + scaled(face, int16At(head, 36)) + " " +
                      scaled(face, int16At(head, 38)) + " " + scaled(face, int16At(head, 40)) +
                      " " + scaled(face, int16At(head, 42)) + " ]";
    // A 16.16 fixed-point angle: a signed whole part and an unsigned fraction. -12.5 is stored as
    // -13 and 32768, so the low half must not be read as signed.
    double italic = int16At(post, 4) + static_cast<std::uint16_t>(int16At(post, 6)) / 65536.0;
    hb_blob_destroy(head);
    hb_blob_destroy(post);
    hb_position_t cap = 0;
    if (!hb_ot_metrics_get_position(face.font, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap))
        cap = face.ascender;
    std::string angle;
    appendNumber(angle, italic);
    return "<< /Type /FontDescriptor /FontName " + name + " /Flags " + (italic != 0 ? "96" : "32") +
           " /FontBBox " + box + " /ItalicAngle " + angle + " /Ascent " +
           scaled(face, face.ascender) + " /Descent " + scaled(face, face.descender) +
           " /CapHeight " + scaled(face, cap) + " /StemV 80 /FontFile2 " + file + " >>\n";
}

// Each glyph's text; a number's glyphs are met in the face's ASCII table.
std::string toUnicode(const Face& face, const GlyphUse::Used& used) {
    std::vector<std::pair<std::uint16_t, std::string>> texts;
    for (std::size_t id = 1; id < used.glyphs.size(); ++id) {
        if (!used.glyphs[id])
            continue;
        auto glyph = static_cast<std::uint16_t>(id);
        auto found = used.texts.find(glyph);
        if (found != used.texts.end()) {
            if (!found->second.empty())
                texts.emplace_back(glyph, found->second);
            continue;
        }
        // When two characters share a glyph the lower one is taken. A glyph found neither here nor
        // in texts gets no entry.
        for (unsigned c = 0x20; c < 0x7f; ++c)
            if (face.ascii[c] == glyph) {
                texts.emplace_back(glyph, std::string(1, static_cast<char>(c)));
                break;
            }
    }
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A bfchar block may hold 100 entries at most, so 250 texts make blocks of 100, 100 and 50.
    for (std::size_t at = 0; at < texts.size(); at += 100) {
        std::size_t end = std::min(texts.size(), at + 100);
        cmap += std::to_string(end - at) + " beginbfchar\n";
        for (std::size_t k = at; k < end; ++k) {
            cmap += '<';
            appendHex4(cmap, texts[k].first);
            cmap += "> <";
            appendUtf16(cmap, texts[k].second);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace

// The order of the pushes is the numbering: with first at 10, the descriptor is 12, the font file
// 13 and the text map 14. A moved or added object needs the ref calls changed with it.
std::vector<std::string> fontObjects(const Face& face, const GlyphUse::Used& used, long first,
                                     Deflater& deflater) {
    std::string name = "/" + subsetTag(face, used) + "+" + face.resource;
    auto ref = [&](long k) { return std::to_string(first + k) + " 0 R"; };
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                      " /Encoding /Identity-H /DescendantFonts [ " + ref(1) + " ] /ToUnicode " +
                      ref(4) + " >>\n");
    objects.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                      " /FontDescriptor " +
                      ref(2) + " /CIDToGIDMap /Identity /W " + widthsOf(face, used) + " >>\n");
    objects.push_back(descriptor(face, name, ref(3)));
    std::string program = subsetProgram(face, used);
    std::string packed;
    deflater.compress(program, packed);
    // /Length1 is the size before compression, so it comes from program and not from packed.
    objects.push_back(streamBody(packed, "/Length1 " + std::to_string(program.size())));
    deflater.compress(toUnicode(face, used), packed);
    objects.push_back(streamBody(packed));
    return objects;
}

}  // namespace sa::report::pdf
