// Plain text: each page laid on a character grid, zero margins, UTF-8.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/core/utf8.h"
#include "platform/report/output_file.h"
#include "platform/report/outputs.h"

namespace sa::report {
namespace {

// Densest first: full block, dark, medium and light shade, blank.
constexpr char32_t kShades[] = {U'\u2588', U'\u2593', U'\u2592', U'\u2591', U' '};

// The number of bytes follows from the size of the code point: one below 0x80, two below 0x800,
// three below 0x10000, else four. The full block U+2588 comes out as E2 96 88.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Replaces what `out` held, so one buffer can serve text after text. The index moves on by
// `length`, which is 1 for ASCII and otherwise whatever decodeAt reports for the sequence at `i`.
void decodeUtf8(std::string_view s, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0, length = 0; i < s.size(); i += length) {
        // Most of a report is ASCII: no call for it.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            out += static_cast<char32_t>(s[i]);
            length = 1;
        } else {
            out += decodeAt(s, i, length);
        }
    }
}

// Calls come in the order begin, page for each page, finish. The grid's buffers outlive a page, so
// page() leaves them blank for the next one; text gathers in out_ and goes to the file from there.
class TextGenerator : public Generator {
  public:
    explicit TextGenerator(std::string path) : path_(std::move(path)) {}
    // After finish() file_ is already empty and this does nothing; otherwise the file is dropped
    // without a commit.
    ~TextGenerator() override { abort(); }

    void begin(const Layout& layout, const DocumentInfo&) override {
        grid_ = layout.text;
        // Positions are divided by these two sizes, so zero or a negative size gives way to a
        // default.
        if (grid_.columnWidth <= 0)
            grid_.columnWidth = 1.5;
        if (grid_.rowHeight <= 0)
            grid_.rowHeight = 4;
        file_ = std::make_unique<OutputFile>(path_);
    }

    void page(const Page& page) override {
        // The extra column and row give an item on the far edge a cell of its own: 300 units at
        // 1.5 a column make 201 columns, and x = 300 falls in column 200, the last.
        int cols = static_cast<int>(std::ceil(page.widthUnits / grid_.columnWidth)) + 1;
        int rows = static_cast<int>(std::ceil(page.heightUnits / grid_.rowHeight)) + 1;
        // The buffers are made anew only when the page size changes. Otherwise they are as the
        // previous page left them, cleared at its end.
        if (cols != cols_ || rows != rows_) {
            cols_ = cols;
            rows_ = rows;
            cells_.assign(static_cast<std::size_t>(rows_) * cols_, ' ');
            rowEnd_.assign(static_cast<std::size_t>(rows_), 0);
            wide_.assign(static_cast<std::size_t>(rows_), 0);
            textTop_.assign(static_cast<std::size_t>(rows_), kNoText);
            before_.assign(static_cast<std::size_t>(rows_), std::string());
            after_.assign(static_cast<std::size_t>(rows_), std::string());
        }
        // Has to come before the drawing: graphic() asks which rows hold values and where the body
        // ends.
        markTextRows(page);
        // Lines and boxes of all bands go first, so that text drawn afterwards replaces them where
        // they share a cell.
        for (const PrintedBand& band : page.bands)
            for (const PrintedItem& item : band.items)
                if (item.drawn && (item.kind == Kind::Line || item.kind == Kind::Box))
                    graphic(item, band.role == Role::PageForm);
        for (const PrintedBand& band : page.bands)
            for (const PrintedItem& item : band.items)
                if (item.drawn && item.kind != Kind::Line && item.kind != Kind::Box)
                    text(item);
        // Only the rows written to are encoded, and then cleared for the next page.
        for (int r = 0; r < rows_; ++r)
            while (rowEnd_[r] > 0 && at(r, rowEnd_[r] - 1) == ' ')
                --rowEnd_[r];
        // Each row with rules above or below it adds one printed line per side, beyond the grid's
        // own rows.
        int inserted = 0;
        for (const auto& rules : {&before_, &after_})
            for (int r = 0; r < rows_; ++r)
                inserted += (*rules)[r].empty() ? 0 : 1;
        int last = rows_;
        if (grid_.pageLength > 0 || grid_.pageLength == TextGrid::kSheetLength) {
            // Rules on lines of their own take the place of blank lines at the foot.
            last = grid_.pageLength > 0 ? grid_.pageLength : rows_;
            // With a page length of 66, a grid at least that long and two inserted rules, two
            // blank rows at the foot are given up: 64 rows and 2 rules again make 66 lines. It
            // stops at the first row with content, and `last <= rows_` keeps the index inside the
            // row buffers.
            while (inserted > 0 && last > 0 && last <= rows_ && rowEnd_[last - 1] == 0 &&
                   before_[last - 1].empty() && after_[last - 1].empty()) {
                --last;
                --inserted;
            }
        } else {
            // Without a fixed length the page ends at its last row with content; a page with none
            // adds no lines.
            while (last > 0 && rowEnd_[last - 1] == 0 && before_[last - 1].empty() &&
                   after_[last - 1].empty())
                --last;
        }
        // A page length beyond the grid is filled up with empty lines; rows from `last` on are not
        // printed.
        for (int r = 0; r < last; ++r) {
            if (r < rows_ && !before_[r].empty())
                out_ += before_[r] + '\n';
            int end = r < rows_ ? rowEnd_[r] : 0;
            // A row without wide characters is appended in one piece; the others go cell by cell,
            // as each mark must be replaced by its character.
            if (end > 0 && !wide_[r]) {
                out_.append(&at(r, 0), static_cast<std::size_t>(end));
            } else if (end > 0) {
                for (int c = 0; c < end; ++c) {
                    char ch = at(r, c);
                    if (ch == kWide)
                        appendUtf8(out_, wideCells_[static_cast<std::size_t>(r) * cols_ + c]);
                    else
                        out_ += ch;
                }
            }
            out_ += '\n';
            if (r < rows_ && !after_[r].empty())
                out_ += after_[r] + '\n';
        }
        // Cells from rowEnd_ on are blank already, as trimming only passed over blanks, so
        // clearing up to it restores the whole row.
        for (int r = 0; r < rows_; ++r) {
            std::memset(&at(r, 0), ' ', static_cast<std::size_t>(rowEnd_[r]));
            rowEnd_[r] = 0;
            wide_[r] = 0;
            textTop_[r] = kNoText;
            before_[r].clear();
            after_[r].clear();
        }
        wideCells_.clear();
        file_->writeBatch(out_);
    }

    void finish() override {
        // What out_ still holds must reach the file before the commit. Resetting file_ afterwards
        // leaves the destructor nothing to abort.
        file_->write(out_);
        out_.clear();
        file_->commit();
        file_.reset();
    }
    void abort() noexcept override { file_.reset(); }

  private:
    char& at(int r, int c) { return cells_[static_cast<std::size_t>(r) * cols_ + c]; }
    // Cells off the grid are ignored, so callers may draw past the edges without checking.
    void put(int r, int c, char32_t ch) {
        if (r >= 0 && r < rows_ && c >= 0 && c < cols_) {
            // Control characters become blanks; a '\x01' from a text would otherwise be taken for
            // the kWide mark.
            if (ch < 0x20)
                ch = U' ';
            if (ch < 0x80) {
                at(r, c) = static_cast<char>(ch);
            } else {
                at(r, c) = kWide;
                wideCells_[static_cast<std::size_t>(r) * cols_ + c] = ch;
                wide_[r] = 1;
            }
            if (c >= rowEnd_[r])
                rowEnd_[r] = c + 1;
        }
    }
    // The cast cuts towards zero, so half is added away from it: 2.5 gives 3 and -2.5 gives -3.
    static int nearest(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }
    int col(double x) const { return nearest(x / grid_.columnWidth); }
    int row(double y) const { return nearest(y / grid_.rowHeight); }

    // Where values print, by row, and the last row that a band other than the
    // page form and footer prints on: the form's bars stop there.
    void markTextRows(const Page& page) {
        // Stays -1 when no body band draws anything, and then the form's bars starting on the grid
        // are not drawn at all.
        bodyEnd_ = -1;
        for (const PrintedBand& band : page.bands) {
            bool body = band.role != Role::PageForm && band.role != Role::PageFooter;
            for (const PrintedItem& item : band.items) {
                if (!item.drawn)
                    continue;
                bool rule = item.kind == Kind::Line || item.kind == Kind::Box;
                // A line or box counts down to its bottom edge, other items only by the row of
                // their top.
                if (body)
                    bodyEnd_ = std::max(bodyEnd_, row(item.top + (rule ? item.height : 0)));
                // A caption may sit on its rule ("----MTD----"); a value may not.
                bool shows = (item.kind == Kind::Value || item.kind == Kind::PageNumber) &&
                             !item.text.empty();
                int r = row(item.top);
                if (shows && r >= 0 && r < rows_)
                    textTop_[r] = std::min(textTop_[r], item.top);
            }
        }
    }
    bool hasText(int r) const { return r >= 0 && r < rows_ && textTop_[r] != kNoText; }

    // A rule across a row that holds a value moves to the row on its side of
    // the value when that holds none, else onto a line of its own there.
    void rule(const PrintedItem& item, int r, int c0, int c1) {
        bool above = item.top < textTop_[r];
        int side = above ? r - 1 : r + 1;
        if (side >= 0 && side < rows_ && !hasText(side)) {
            for (int c = c0; c < c1; ++c)
                put(side, c, U'-');
            return;
        }
        // Several rules on the same side of a row share this line, which only ever grows; the gaps
        // between them stay blank.
        std::string& line = (above ? before_ : after_)[r];
        if (line.size() < static_cast<std::size_t>(c1))
            line.resize(static_cast<std::size_t>(c1), ' ');
        for (int c = std::max(c0, 0); c < c1; ++c)
            line[static_cast<std::size_t>(c)] = '-';
    }

    void graphic(const PrintedItem& item, bool pageForm) {
        int c0 = col(item.left), c1 = col(item.left + item.width);
        int r0 = row(item.top), r1 = row(item.top + item.height);
        if (item.kind == Kind::Line) {
            // A line with neither height nor width near zero, a slanting one, draws nothing.
            if (std::abs(item.height) < 1e-9) {
                // At least one dash wide, and cut at the grid's edge here because rule() may write
                // into a string, where put() does not check the column.
                int end = std::min(std::max(c1, c0 + 1), cols_);
                if (hasText(r0))
                    rule(item, r0, c0, end);
                else
                    for (int c = c0; c < end; ++c)
                        put(r0, c, U'-');
            } else if (std::abs(item.width) < 1e-9) {
                // The page form's bars run only as far as the page's content.
                int end = pageForm ? std::min(r1, bodyEnd_) : r1;
                for (int r = r0; r <= end; ++r)
                    put(r, c0, U'|');
            }
            return;
        }
        // A box spans at least one step each way, so its four corners fall on different cells.
        if (c1 <= c0)
            c1 = c0 + 1;
        if (r1 <= r0)
            r1 = r0 + 1;
        // The shade fills only the inside: 1 is the full block, 5 and above the blank. The frame
        // is drawn after it.
        int shade = item.control->shade;
        if (shade > 0)
            for (int r = r0 + 1; r < r1; ++r)
                for (int c = c0 + 1; c < c1; ++c)
                    put(r, c, kShades[std::min(shade, 5) - 1]);
        for (int c = c0 + 1; c < c1; ++c) {
            put(r0, c, U'-');
            put(r1, c, U'-');
        }
        for (int r = r0 + 1; r < r1; ++r) {
            put(r, c0, U'|');
            put(r, c1, U'|');
        }
        put(r0, c0, U'/');
        put(r0, c1, U'\\');
        put(r1, c0, U'\\');
        put(r1, c1, U'/');
    }

    void text(const PrintedItem& item) {
        // Stays empty for anything but check boxes and radio buttons, whose mark prints even
        // without a caption.
        std::string& s = prefix_;
        s.clear();
        if (item.kind == Kind::Check)
            s = std::string(item.checked ? "[X]" : "[_]") + (item.text.empty() ? "" : " ");
        else if (item.kind == Kind::Radio)
            s = std::string(item.checked ? "(*)" : "(_)") + (item.text.empty() ? "" : " ");
        if (!s.empty())
            s += item.text;
        else if (item.text.empty())
            return;
        const std::string& t = s.empty() ? item.text : s;
        // Decides between copying bytes and decoding; control characters take the slower way so
        // that put() can blank them.
        bool ascii = true;  // and free of control characters
        for (char ch : t)
            ascii = ascii && static_cast<unsigned char>(ch) < 0x80 && ch >= 0x20;
        if (!ascii)
            decodeUtf8(t, chars_);
        // Counts characters, not bytes, so that right-aligned and centred text lands correctly
        // beyond ASCII too.
        int n = static_cast<int>(ascii ? t.size() : chars_.size());
        int r = row(item.top);
        int start = col(item.left);
        // The right edge is exclusive: 8 characters ending at column 40 start at 32 and fill 32 to
        // 39. Centred on column 20, 7 characters start at 17.
        if (item.align == Align::Right)
            start = col(item.left + item.width) - n;
        else if (item.align == Align::Center)
            start = col(item.left + item.width / 2) - n / 2;
        if (r < 0 || r >= rows_)
            return;
        // Text over an edge is clipped: 10 characters starting at -2 lose their first two and fill
        // columns 0 to 7.
        int from = std::max(start, 0), to = std::min(start + n, cols_);
        if (from >= to)
            return;
        if (ascii) {
            // Goes past put(), so rowEnd_ is kept up here. A wide mark overwritten this way leaves
            // its entry in wideCells_, which is no longer looked up.
            std::memcpy(&at(r, from), t.data() + (from - start),
                        static_cast<std::size_t>(to - from));
            rowEnd_[r] = std::max(rowEnd_[r], to);
        } else {
            for (int i = from; i < to; ++i)
                put(r, i, chars_[i - start]);
        }
    }

    std::string path_;
    TextGrid grid_;
    std::unique_ptr<OutputFile> file_;
    // ASCII in place; other characters marked, and kept aside by cell.
    static constexpr char kWide = '\x01';
    // Row after row, cols_ cells each; wideCells_ uses the same index as its key.
    std::vector<char> cells_;
    std::unordered_map<std::size_t, char32_t> wideCells_;
    std::vector<int> rowEnd_;          // per row: one past the last column written
    std::vector<unsigned char> wide_;  // per row: holds a character beyond ASCII
    static constexpr double kNoText = 1e300;
    std::vector<double> textTop_;      // per row: the top of its highest value
    std::vector<std::string> before_;  // per row: a line of rules printed above it
    std::vector<std::string> after_;   // and below it
    int bodyEnd_ = -1;
    // This and prefix_ are scratch buffers of text(), kept as members so their storage is reused
    // from item to item.
    std::u32string chars_;
    std::string prefix_;
    std::string out_;
    int rows_ = 0, cols_ = 0;
};

}  // namespace

// The output file is not opened here but in begin().
std::unique_ptr<Generator> makeText(std::string path) {
    return std::make_unique<TextGenerator>(std::move(path));
}

}  // namespace sa::report
