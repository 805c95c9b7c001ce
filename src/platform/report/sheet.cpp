// XLSX and CSV: the printed detail and total lines as rows of a table.
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/report/output_file.h"
#include "platform/report/outputs.h"

namespace sa::report {
namespace {

constexpr double kSameEdge = 1.5;  // units: left edges this close share a column

bool tableBand(Role role) {
    return role == Role::Detail || role == Role::GroupFooter || role == Role::ReportFooter;
}

bool textual(Kind k) {
    return k == Kind::Text || k == Kind::Value || k == Kind::PageNumber;
}

// The columns: the left edges of the detail and total bands' texts, headed by
// the page header's texts found at those edges.
class Table {
  public:
    void begin(const Layout& layout) {
        std::vector<double> edges;
        auto take = [&](const Band& band) {
            for (const Control& c : band.controls)
                if (textual(c.kind) && !c.offPage && !c.hidden)
                    edges.push_back(c.left);
        };
        for (const Band& b : layout.details)
            take(b);
        for (const Group& g : layout.groups)
            take(g.footer);
        take(layout.reportFooter);
        std::sort(edges.begin(), edges.end());
        for (double e : edges)
            if (edges_.empty() || e - edges_.back() > kSameEdge)
                edges_.push_back(e);
        headings_.assign(edges_.size(), "");
        std::vector<const Control*> heads;
        for (const Control& c : layout.pageHeader.controls)
            if (c.kind == Kind::Text && !c.offPage && !c.hidden && !c.text.empty())
                heads.push_back(&c);
        std::stable_sort(heads.begin(), heads.end(),
                         [](const Control* a, const Control* b) { return a->top < b->top; });
        for (const Control* c : heads) {
            int k = exactColumn(c->left);
            if (k < 0)
                continue;
            if (!headings_[k].empty())
                headings_[k] += " / ";
            headings_[k] += c->text;
        }
    }

    std::size_t columns() const { return edges_.size(); }
    const std::vector<std::string>& headings() const { return headings_; }

    // Rows of a page: one per printed line of its table bands.
    template <typename F>
    void rows(const Page& page, F&& emit) {
        for (const PrintedBand& band : page.bands) {
            if (!tableBand(band.role))
                continue;
            std::map<long, std::vector<const PrintedItem*>> lines;
            for (const PrintedItem& item : band.items)
                if (textual(item.kind) && item.drawn && !item.text.empty())
                    lines[std::lround((item.top - band.top) * 10)].push_back(&item);
            for (auto& [top, items] : lines) {
                row_.assign(edges_.size(), nullptr);
                for (const PrintedItem* item : items)
                    row_[nearestColumn(item->left)] = item;
                emit(row_);
            }
        }
    }

  private:
    int exactColumn(double left) const {
        for (std::size_t i = 0; i < edges_.size(); ++i)
            if (std::abs(edges_[i] - left) <= kSameEdge)
                return static_cast<int>(i);
        return -1;
    }
    std::size_t nearestColumn(double left) const {
        std::size_t best = 0;
        for (std::size_t i = 1; i < edges_.size(); ++i)
            if (std::abs(edges_[i] - left) < std::abs(edges_[best] - left))
                best = i;
        return best;
    }
    std::vector<double> edges_;
    std::vector<std::string> headings_;
    std::vector<const PrintedItem*> row_;
};

// The cell format of a number: the picture's places, its currency sign and
// its percent literal.
std::string numberFormat(const PrintedItem& item) {
    std::string f = "#,##0";
    if (item.places > 0)
        f += "." + std::string(static_cast<std::size_t>(item.places), '0');
    bool currency = item.text.find('$') != std::string::npos;
    bool percent = item.text.find('%') != std::string::npos;
    std::string neg = "-" + std::string(currency ? "$" : "") + f + (percent ? "\"%\"" : "");
    std::string pos = std::string(currency ? "$" : "") + f + (percent ? "\"%\"" : "");
    return currency ? pos + ";" + neg : pos;
}

class XlsxGenerator : public Generator {
  public:
    explicit XlsxGenerator(std::string path) : path_(std::move(path)) {}
    ~XlsxGenerator() override { abort(); }

    void begin(const Layout& layout, const DocumentInfo&) override {
        file_ = std::make_unique<OutputFile>(path_);
        file_->closeStream();
        table_.begin(layout);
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
        for (std::size_t c = 0; c < table_.columns(); ++c) {
            worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 c == 0 ? 30 : 14, nullptr);
            worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c),
                                   table_.headings()[c].c_str(), bold_);
        }
        worksheet_freeze_panes(sheet_, 1, 0);
        row_ = 1;
    }

    void page(const Page& page) override {
        table_.rows(page, [&](const std::vector<const PrintedItem*>& cells) {
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const PrintedItem* item = cells[c];
                if (item == nullptr)
                    continue;
                auto col = static_cast<lxw_col_t>(c);
                lxw_error e;
                if (item->number)
                    e = worksheet_write_number(sheet_, row_, col, item->number->toDouble(),
                                               format(*item));
                else
                    e = worksheet_write_string(sheet_, row_, col, item->text.c_str(), nullptr);
                if (e != LXW_NO_ERROR)
                    throw ReportError("Cannot write " + path_ + ": " + lxw_strerror(e));
            }
            ++row_;
        });
    }

    void finish() override {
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
    std::unique_ptr<OutputFile> file_;
    Table table_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    std::map<std::string, lxw_format*> formats_;
    lxw_row_t row_ = 0;
};

std::string csvField(std::string_view s) {
    if (s.find_first_of(",\"\n\r") == std::string_view::npos)
        return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

class CsvGenerator : public Generator {
  public:
    explicit CsvGenerator(std::string path) : path_(std::move(path)) {}
    ~CsvGenerator() override { abort(); }

    void begin(const Layout& layout, const DocumentInfo&) override {
        file_ = std::make_unique<OutputFile>(path_);
        table_.begin(layout);
        std::string line;
        for (std::size_t c = 0; c < table_.columns(); ++c)
            line += (c ? "," : "") + csvField(table_.headings()[c]);
        file_->write(line + "\n");
    }

    void page(const Page& page) override {
        table_.rows(page, [&](const std::vector<const PrintedItem*>& cells) {
            line_.clear();
            for (std::size_t c = 0; c < cells.size(); ++c) {
                if (c)
                    line_ += ',';
                if (const PrintedItem* item = cells[c])
                    line_ += item->number ? item->number->toString() : csvField(item->text);
            }
            line_ += '\n';
            file_->write(line_);
        });
    }

    void finish() override {
        file_->commit();
        file_.reset();
    }
    void abort() noexcept override { file_.reset(); }

  private:
    std::string path_;
    std::unique_ptr<OutputFile> file_;
    Table table_;
    std::string line_;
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
