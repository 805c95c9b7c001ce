#pragma once
// The PDF's fonts: the file fontconfig matches for each of a report's fonts,
// texts set in them as glyphs by harfbuzz, and each font embedded once a
// document as a subset of the glyphs it used.
#include <hb.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/report/model.h"

namespace sa::report::pdf {

class Deflater;

// One face of a font file, loaded once for the process and shared by the
// drawing threads (harfbuzz shapes with an immutable font on any thread).
struct Face {
    std::string path;
    std::string resource;  // its name in a page's resources: the PostScript name
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;  // in design units
    int upem = 1000;
    int ascender = 0, descender = 0;  // design units, the descender below zero
    // For the characters the face lacks: what fontconfig was asked for.
    std::string family;
    int weight = 0, slant = 0;
    // Printable ASCII: its glyph (0: none) and the glyph's advance.
    std::array<std::uint16_t, 128> ascii{};
    std::array<std::int32_t, 128> advance{};
};

// The face `font` prints in, as fontconfig matches its family, weight and
// slant; throws ReportError when no font file can be read.
const Face& faceFor(const Font& font);

struct Glyph {
    std::uint16_t id = 0;
    bool shown = true;         // false: a number's blank, only its advance
    std::int32_t advance = 0;  // design units, as the text sets it (kerning included)
    std::int32_t width = 0;    // design units, the glyph's own advance
    std::int32_t dx = 0;       // design units, where the text moves the glyph
};
// Consecutive glyphs of one face.
struct Piece {
    const Face* face = nullptr;
    std::vector<Glyph> glyphs;
    std::int64_t units = 0;  // the glyphs' advances added up, design units
    bool shows = false;      // a glyph is drawn (not only blanks, not empty)
};
struct SetText {
    std::vector<Piece> pieces;
    double em = 0;  // the width at a size of one point
};

// The glyphs a document used, each with the text it stands for.
class GlyphUse {
  public:
    struct Used {
        std::vector<std::uint8_t> glyphs;  // by glyph id: 1 used
        std::unordered_map<std::uint16_t, std::string> texts;
    };
    Used& of(const Face& face);
    void mark(Used& used, std::uint16_t id) {
        if (id >= used.glyphs.size())
            used.glyphs.resize(id + 1u, 0);
        used.glyphs[id] = 1;
    }
    // A glyph set for two texts keeps the shorter (then the lesser), so
    // that the map does not depend on which thread met which first.
    static void text(Used& used, std::uint16_t id, std::string_view text);
    void merge(const GlyphUse& other);
    // The faces used, by resource name.
    std::vector<std::pair<const Face*, const Used*>> faces() const;

  private:
    std::unordered_map<const Face*, Used> used_;
    const Face* last_ = nullptr;
    Used* lastUsed_ = nullptr;
};

// Sets texts in faces, recording what it used; one a thread. Texts shaped
// once are kept while they recur (headings, names), up to a bound.
class TextSetter {
  public:
    TextSetter();
    ~TextSetter();
    TextSetter(const TextSetter&) = delete;
    TextSetter& operator=(const TextSetter&) = delete;

    // One line of `text` in `face`, the characters it lacks in faces that
    // have them; valid until the next call.
    const SetText& set(const Face& face, std::string_view text);
    GlyphUse& use() { return use_; }

  private:
    void shape(const Face& face, std::string_view text, SetText& out);
    void shapeRun(const Face& face, std::string_view text, std::size_t start, std::size_t length,
                  SetText& out);

    hb_buffer_t* buffer_;
    std::unordered_map<std::string, SetText> shaped_;
    SetText scratch_;
    GlyphUse use_;
    std::string key_;
};

// The objects that embed `face`'s glyphs of `used`, numbered from `first`:
// the font itself (`first`), its CID font, descriptor, font file and
// ToUnicode map. Throws ReportError when the subset cannot be made.
std::vector<std::string> fontObjects(const Face& face, const GlyphUse::Used& used, long first,
                                     Deflater& deflater);

}  // namespace sa::report::pdf
