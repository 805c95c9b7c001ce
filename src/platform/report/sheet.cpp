// XLSX and CSV: the report as a table for analysis. One row per printed
// detail band, group footer and report-footer caption; a first "Line" column
// marks the total rows, the groups' key columns follow, then one column per
// figure, so every row can be sorted, filtered and pivoted on its own.
//
// A figure's column is named by its control's heading; without one it takes
// the heading of the detail control showing the same field (a footer's sum
// lands under its figure), else the page-header texts at its left edge (the
// k-th from the top for the band's k-th control there), else the caption
// printed left of it on its line, else its field.
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/report/output_file.h"
#include "platform/report/outputs.h"

namespace sa::report {
namespace {

constexpr double kSameEdge = 1.5;  // units: left edges this close share a column
constexpr double kSameLine = 1;    // units: tops this close share a line

bool percent(const Control& c) {
    return c.picture.find('%') != std::string::npos;
}

bool figure(const Control& c) {
    return c.kind == Kind::Value && !c.offPage && !c.hidden;
}

// A percentage printed as 35.5067% is the fraction 0.355067.
Decimal asFraction(const Decimal& d) {
    return Decimal::fromParts(d.mantissa(), std::min(d.scale() + 2, Decimal::kMaxScale));
}

struct Cell {
    const PrintedItem* item = nullptr;
    std::optional<Decimal> number;  // as written: a percentage as its fraction
};

struct Row {
    std::string line;  // blank for a detail line
    const std::vector<std::string>* keys = nullptr;
    std::vector<Cell> cells;  // one per figure column
};

class Table {
  public:
    void begin(const Layout& layout) {
        headings_ = {"Line"};
        keyCount_ = 0;
        std::set<std::string> keyFields;
        for (const Group& g : layout.groups)
            for (const KeyColumn& k : g.keys) {
                headings_.push_back(k.heading);
                keyFields.insert(k.field);
                ++keyCount_;
            }
        totalLines_.clear();
        for (const Group& g : layout.groups)
            totalLines_.push_back(g.totalLine);

        const Band& header = layout.pageHeader;
        std::map<std::string, std::string> byField;  // a detail figure's heading
        auto place = [&](const Band& band, bool detail) {
            std::vector<const Control*> figures;
            for (const Control& c : band.controls)
                if (figure(c) && !keyFields.count(c.field))
                    figures.push_back(&c);
            std::stable_sort(
                figures.begin(), figures.end(), [](const Control* a, const Control* b) {
                    return a->left + kSameEdge < b->left ||
                           (std::abs(a->left - b->left) <= kSameEdge && a->top < b->top);
                });
            std::set<std::string> taken;  // a heading found, not given, is the band's own
            for (const Control* c : figures) {
                std::string heading = c->heading;
                if (heading.empty() && !detail && c->total != Total::Count &&
                    byField.count(c->field))
                    heading = byField[c->field];
                if (heading.empty()) {
                    heading = headerHeading(header, band, *c);
                    if (heading.empty())
                        heading = caption(band, *c);
                    if (heading.empty() || taken.count(heading))
                        heading = heading.empty() ? c->field : heading + " (" + c->field + ")";
                }
                taken.insert(heading);
                if (detail)
                    byField.emplace(c->field, heading);
                auto [it, added] = columnOf_.emplace(heading, headings_.size() - 1 - keyCount_);
                if (added)
                    headings_.push_back(heading);
                controlColumn_[c] = it->second;
            }
        };
        for (const Band& b : layout.details)
            place(b, true);
        for (const Group& g : layout.groups)
            place(g.footer, false);
        place(layout.reportFooter, false);
        row_.cells.assign(headings_.size() - 1 - keyCount_, Cell{});
        blankKeys_.assign(keyCount_, "");
    }

    // Line, the key columns, the figures.
    const std::vector<std::string>& headings() const { return headings_; }
    std::size_t keyCount() const { return keyCount_; }

    // The rows of a page's table bands, in print order.
    template <typename F>
    void rows(const Page& page, F&& emit) {
        for (const PrintedBand& band : page.bands) {
            if (band.role == Role::Detail) {
                start(band, "");
                for (const PrintedItem& item : band.items)
                    put(item);
                emit(row_);
            } else if (band.role == Role::GroupFooter) {
                const std::string& total = static_cast<std::size_t>(band.level) < totalLines_.size()
                                               ? totalLines_[band.level]
                                               : std::string();
                start(band, total.empty() ? band.element : total);
                bool any = false;
                for (const PrintedItem& item : band.items)
                    any = put(item) || any;
                if (any)
                    emit(row_);
            } else if (band.role == Role::ReportFooter) {
                reportFooter(band, emit);
            }
        }
    }

  private:
    // The page-header texts at the control's edge, paired by order from the
    // top with the band's figures at that edge.
    static std::string headerHeading(const Band& header, const Band& band, const Control& c) {
        std::vector<const Control*> texts;
        for (const Control& h : header.controls)
            if (h.kind == Kind::Text && !h.offPage && !h.hidden && !h.text.empty() &&
                std::abs(h.left - c.left) <= kSameEdge)
                texts.push_back(&h);
        if (texts.empty())
            return {};
        std::stable_sort(texts.begin(), texts.end(),
                         [](const Control* a, const Control* b) { return a->top < b->top; });
        std::size_t above = 0;
        for (const Control& o : band.controls)
            if (figure(o) && &o != &c && std::abs(o.left - c.left) <= kSameEdge && o.top < c.top)
                ++above;
        return texts[std::min(above, texts.size() - 1)]->text;
    }

    // The nearest text printed left of the control on its line.
    static std::string caption(const Band& band, const Control& c) {
        const Control* best = nullptr;
        for (const Control& t : band.controls)
            if (t.kind == Kind::Text && !t.offPage && !t.hidden && !t.text.empty() &&
                std::abs(t.top - c.top) <= kSameLine && t.left < c.left &&
                (best == nullptr || t.left > best->left))
                best = &t;
        return best ? best->text : std::string();
    }

    void start(const PrintedBand& band, const std::string& line) {
        row_.line = line;
        row_.keys = band.keys.size() == keyCount_ ? &band.keys : &blankKeys_;
        for (Cell& cell : row_.cells)
            cell = Cell{};
    }

    bool put(const PrintedItem& item) {
        if (item.kind != Kind::Value || !item.drawn)
            return false;
        auto it = controlColumn_.find(item.control);
        if (it == controlColumn_.end())
            return false;
        Cell& cell = row_.cells[it->second];
        cell.item = &item;
        if (item.number)
            cell.number = percent(*item.control) ? asFraction(*item.number) : *item.number;
        return true;
    }

    // One row per caption at the band's left (Report Totals, Control Totals),
    // holding the figures from its line down to the next caption's.
    template <typename F>
    void reportFooter(const PrintedBand& band, F&& emit) {
        double firstFigure = 1e9;
        for (const PrintedItem& item : band.items)
            if (item.kind == Kind::Value && item.drawn)
                firstFigure = std::min(firstFigure, item.left);
        std::vector<const PrintedItem*> captions;
        for (const PrintedItem& item : band.items)
            if (item.kind == Kind::Text && item.drawn && !item.text.empty() &&
                item.left < firstFigure)
                captions.push_back(&item);
        std::stable_sort(
            captions.begin(), captions.end(),
            [](const PrintedItem* a, const PrintedItem* b) { return a->top < b->top; });
        std::size_t segments = std::max<std::size_t>(captions.size(), 1);
        for (std::size_t s = 0; s < segments; ++s) {
            double from = s == 0 ? -1e9 : captions[s]->top - kSameLine;
            double to = s + 1 < captions.size() ? captions[s + 1]->top - kSameLine : 1e9;
            start(band, captions.empty() ? band.element : captions[s]->text);
            bool any = false;
            for (const PrintedItem& item : band.items)
                if (item.top >= from && item.top < to)
                    any = put(item) || any;
            if (any)
                emit(row_);
        }
    }

    std::vector<std::string> headings_;
    std::size_t keyCount_ = 0;
    std::vector<std::string> totalLines_;
    std::map<std::string, std::size_t> columnOf_;
    std::unordered_map<const Control*, std::size_t> controlColumn_;
    std::vector<std::string> blankKeys_;
    Row row_;
};

// The cell format of a figure: its picture's places; currency with the sign
// after the "$" as the printed pages have it; percentages as percentages.
std::string numberFormat(const PrintedItem& item) {
    std::string places =
        item.places > 0 ? "." + std::string(static_cast<std::size_t>(item.places), '0') : "";
    const std::string& picture = item.control->picture;
    if (percent(*item.control))
        return "0" + places + "%";
    std::string f = "#,##0" + places;
    if (picture.find('$') != std::string::npos)
        return "$" + f + ";$-" + f;
    return f;
}

// The sheet header's "&" starts a code: a literal one is doubled.
std::string headerText(std::string_view s) {
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

class XlsxGenerator : public Generator {
  public:
    explicit XlsxGenerator(std::string path) : path_(std::move(path)) {}
    ~XlsxGenerator() override { abort(); }

    void begin(const Layout& layout, const DocumentInfo&) override {
        file_ = std::make_unique<OutputFile>(path_);
        file_->closeStream();
        table_.begin(layout);
        title_ = layout.title;
        headerSet_ = false;
        tmpdir_ = parentFolder(path_);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;  // rows go to disk as written
        options.tmpdir = tmpdir_.data();
        book_ = workbook_new_opt(file_->tempPath().c_str(), &options);
        if (book_ == nullptr)
            throw ReportError("Cannot write " + path_ + ": the workbook could not be created");
        sheet_ = workbook_add_worksheet(book_, "Report");
        bold_ = workbook_add_format(book_);
        format_set_bold(bold_);
        format_set_text_wrap(bold_);
        const auto& headings = table_.headings();
        for (std::size_t c = 0; c < headings.size(); ++c) {
            auto col = static_cast<lxw_col_t>(c);
            bool wide = c > 0 && c <= table_.keyCount();
            worksheet_set_column(sheet_, col, col, c == 0 ? 16 : wide ? 24 : 14, nullptr);
            check(worksheet_write_string(sheet_, 0, col, headings[c].c_str(), bold_));
        }
        worksheet_freeze_panes(sheet_, 1, 0);
        row_ = 1;
    }

    void page(const Page& page) override {
        if (!headerSet_)
            setHeader(page);
        table_.rows(page, [&](const Row& row) {
            lxw_col_t col = 0;
            if (!row.line.empty())
                check(worksheet_write_string(sheet_, row_, col, row.line.c_str(), nullptr));
            for (const std::string& key : *row.keys) {
                ++col;
                if (!key.empty())
                    check(worksheet_write_string(sheet_, row_, col, key.c_str(), nullptr));
            }
            for (const Cell& cell : row.cells) {
                ++col;
                if (cell.number)
                    check(worksheet_write_number(sheet_, row_, col, cell.number->toDouble(),
                                                 format(*cell.item)));
                else if (cell.item && !cell.item->text.empty())
                    check(worksheet_write_string(sheet_, row_, col, cell.item->text.c_str(),
                                                 nullptr));
            }
            ++row_;
        });
    }

    void finish() override {
        auto lastCol = static_cast<lxw_col_t>(table_.headings().size() - 1);
        check(worksheet_autofilter(sheet_, 0, 0, row_ - 1, lastCol));
        errno = 0;
        lxw_error e = workbook_close(book_);
        int why = errno;
        book_ = nullptr;
        if (e != LXW_NO_ERROR)
            throw ReportError("Cannot write " + path_ + ": " +
                              (why != 0 ? std::strerror(why) : lxw_strerror(e)));
        file_->commitClosed();
        file_.reset();
    }

    void abort() noexcept override {
        if (book_ != nullptr)
            lxw_workbook_free(book_);
        book_ = nullptr;
        file_.reset();
    }

  private:
    void check(lxw_error e) const {
        if (e != LXW_NO_ERROR)
            throw ReportError("Cannot write " + path_ + ": " + lxw_strerror(e));
    }

    // Title at the left; the page header's values in the centre (the
    // company) and, those that carry a heading, at the right (the period).
    void setHeader(const Page& page) {
        headerSet_ = true;
        std::string company, period;
        for (const PrintedBand& band : page.bands) {
            if (band.role != Role::PageHeader)
                continue;
            for (const PrintedItem& item : band.items) {
                if (item.kind != Kind::Value || !item.drawn || item.text.empty())
                    continue;
                const std::string& heading = item.control->heading;
                std::string& to = heading.empty() ? company : period;
                if (!to.empty())
                    to += "  ";
                to += headerText(heading.empty() ? item.text : heading + " " + item.text);
            }
        }
        std::string header = "&L" + headerText(title_) + "&C" + company + "&R" + period;
        if (header.size() > 255)  // the format's limit
            header.resize(255);
        check(worksheet_set_header(sheet_, header.c_str()));
    }

    lxw_format* format(const PrintedItem& item) {
        std::string f = numberFormat(item);
        auto it = formats_.find(f);
        if (it != formats_.end())
            return it->second;
        lxw_format* fmt = workbook_add_format(book_);
        format_set_num_format(fmt, f.c_str());
        formats_.emplace(f, fmt);
        return fmt;
    }

    std::string path_;
    std::string tmpdir_;
    std::string title_;
    bool headerSet_ = false;
    std::unique_ptr<OutputFile> file_;
    Table table_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    std::map<std::string, lxw_format*> formats_;
    lxw_row_t row_ = 0;
};

// A text cell that a spreadsheet would take for a formula is written with a
// leading apostrophe, which it shows as plain text. Appended in place: a
// report's table is a few cells a line, many lines.
void appendCsv(std::string& out, std::string_view s) {
    const bool formula = !s.empty() && std::strchr("=+-@\t\r", s.front()) != nullptr;
    bool quoted = false;
    for (char c : s)
        quoted = quoted || c == ',' || c == '"' || c == '\n' || c == '\r';
    if (!quoted) {
        if (formula)
            out += '\'';
        out += s;
        return;
    }
    out += '"';
    if (formula)
        out += '\'';
    for (char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

class CsvGenerator : public Generator {
  public:
    explicit CsvGenerator(std::string path) : path_(std::move(path)) {}
    ~CsvGenerator() override { abort(); }

    void begin(const Layout& layout, const DocumentInfo&) override {
        file_ = std::make_unique<OutputFile>(path_);
        table_.begin(layout);
        std::string line;
        for (const std::string& heading : table_.headings()) {
            if (!line.empty())
                line += ',';
            appendCsv(line, heading);
        }
        file_->write(line + "\n");
    }

    // Pages' rows go to the file in batches.
    void page(const Page& page) override {
        table_.rows(page, [&](const Row& row) {
            appendCsv(text_, row.line);
            for (const std::string& key : *row.keys) {
                text_ += ',';
                appendCsv(text_, key);
            }
            for (const Cell& cell : row.cells) {
                text_ += ',';
                if (cell.number)
                    text_ += cell.number->toString();
                else if (cell.item)
                    appendCsv(text_, cell.item->text);
            }
            text_ += '\n';
        });
        file_->writeBatch(text_);
    }

    void finish() override {
        file_->write(text_);
        text_.clear();
        file_->commit();
        file_.reset();
    }
    void abort() noexcept override { file_.reset(); }

  private:
    std::string path_;
    std::unique_ptr<OutputFile> file_;
    Table table_;
    std::string text_;
};

}  // namespace

std::unique_ptr<Generator> makeXlsx(std::string path) {
    return std::make_unique<XlsxGenerator>(std::move(path));
}
std::unique_ptr<Generator> makeCsv(std::string path) {
    return std::make_unique<CsvGenerator>(std::move(path));
}

std::unique_ptr<Generator> makeGenerator(Format format, std::string path, PrintOptions print) {
    switch (format) {
        case Format::Pdf:
            return makePdf(std::move(path));
        case Format::Png:
            return makePng(std::move(path));
        case Format::Printer:
            return makePrinter(std::move(print));
        case Format::Html:
            return makeHtml(std::move(path));
        case Format::Xml:
            return makeXml(std::move(path));
        case Format::Text:
            return makeText(std::move(path));
        case Format::Xlsx:
            return makeXlsx(std::move(path));
        case Format::Csv:
            return makeCsv(std::move(path));
    }
    return nullptr;
}

}  // namespace sa::report
