// HTML: a folder of pages, each written as it comes, with the navigation of
// the suite's generator. The page count is only known at the end, so the
// "Last" link and the page list come from a small script written last.
#include <cstdio>

#include "platform/report/output_file.h"
#include "platform/report/outputs.h"

namespace sa::report {
namespace {

constexpr const char* kDocumentName = "Tessera Report";
// The script in finish() spells this prefix out in its pattern and links, and page() does the same
// with "_Files", so a change to either constant must be made there too.
constexpr const char* kPagePrefix = "Page_";
constexpr const char* kImages = "_Images";
constexpr const char* kFiles = "_Files";

// The single quote passes unchanged, so the result fits element text and double-quoted attributes.
// Other bytes are copied one by one, which keeps UTF-8 sequences whole.
std::string escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Gives a CSS length with two decimals: 91 becomes "91.00mm".
std::string mm(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fmm", v);
    return buf;
}

std::string pageFile(int n) {
    return std::string(kPagePrefix) + std::to_string(n) + ".html";
}

// Calls must come as begin(), page() for each page, then finish(): begin() creates the
// OutputFolder, and the other two use folder_ without testing it. Everything goes into that
// object's temporary folder until commit() moves it to path_. Dropping folder_ before a commit
// deletes the temporary folder, which is how abort() and the destructor discard a run.
class HtmlGenerator : public Generator {
  public:
    explicit HtmlGenerator(std::string folder) : path_(std::move(folder)) {}
    ~HtmlGenerator() override { abort(); }

    void begin(const Layout&, const DocumentInfo& info) override {
        folder_ = std::make_unique<OutputFolder>(path_);
        // writeFile creates no parent folders, so "_Files" must exist before the style sheet goes
        // into it.
        folder_->makeFolder(kImages);
        folder_->makeFolder(kFiles);
        title_ = kDocumentName;
        (void)info;
        // The relative "page" box makes the absolute positions inside it count from the sheet's
        // corner. "t" keeps runs of blanks and lets text run past its width. "g" starts with a
        // border width of 0, so each line or box switches on just the sides it needs.
        folder_->writeFile(std::string(kFiles) + "/report.css",
                           "body{background:#ddd;margin:0;font-family:'Liberation Sans',Arial,"
                           "sans-serif}\n"
                           ".nav{padding:4px;background:#eee}\n"
                           ".page{position:relative;background:#fff;margin:8px auto}\n"
                           ".t{position:absolute;white-space:pre;overflow:visible}\n"
                           ".g{position:absolute;border:0 solid #000}\n");
        pages_ = 0;
    }

    void page(const Page& page) override {
        // Taken from the page rather than counted, so finish() gets the number of the last page
        // seen. The links rely on pages numbered 1, 2, 3 without gaps.
        pages_ = page.number;
        double unit = page.unitMm;
        double m = page.marginMm;
        std::string h;
        h.reserve(16384);
        int n = page.number;
        h += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
        h += escape(title_) + " - Page " + std::to_string(n);
        h += "</title>\n<link rel=\"stylesheet\" href=\"_Files/report.css\">\n"
             "<script src=\"_Files/pages.js\"></script>\n</head>\n<body>\n<div class=\"nav\">";
        h += "<a href=\"" + pageFile(1) + "\">First</a> ";
        h += "<a href=\"" + pageFile(n > 1 ? n - 1 : 1) + "\">Prior</a> ";
        // Next and Last are provisional, as it is not yet known whether a page follows: page 3
        // names page 4 as next and itself as last. The script finds both links by id and corrects
        // them when the page loads.
        h += "<a id=\"next\" href=\"" + pageFile(n + 1) + "\">Next</a> ";
        h += "<a id=\"last\" href=\"" + pageFile(n) + "\">Last</a> ";
        h += "<label>Select Page <select id=\"pick\"></select></label> ";
        h += "<button onclick=\"loadPage()\">Load Page</button>";
        h += "</div>\n<div class=\"page\" style=\"width:" + mm(page.paper.widthMm) +
             ";height:" + mm(page.paper.heightMm) + "\">\n";
        // Positioned elements without a z-index paint in document order, so a filled box has to
        // come before the text that stands on it.
        for (const PrintedBand& band : page.bands)
            for (const PrintedItem& item : band.items) {
                if (!item.drawn)
                    continue;
                // Items are placed in units inside the margin, the sheet in millimetres: with a
                // margin of 6 and a unit of 1 mm, left 85 gives 91.00mm.
                double x = m + item.left * unit, y = m + item.top * unit;
                double w = item.width * unit, ht = item.height * unit;
                if (item.kind == Kind::Line) {
                    // A height of exactly 0 makes the line horizontal, drawn as a top border;
                    // otherwise it is a left border as tall as the item, and the width is not
                    // used.
                    bool across = item.height == 0;
                    h += "<div class=\"g\" style=\"left:" + mm(x) + ";top:" + mm(y) +
                         (across ? ";width:" + mm(w) + ";border-top-width:0.2mm"
                                 : ";height:" + mm(ht) + ";border-left-width:0.2mm") +
                         "\"></div>\n";
                    continue;
                }
                if (item.kind == Kind::Box) {
                    static constexpr const char* kFill[] = {"", "#000", "#444", "#888", "#ccc"};
                    // Shades above 4 count as 4, the end of kFill. Shade 0 writes no background,
                    // so whatever lies beneath shows through.
                    int shade = std::min(item.control->shade, 4);
                    h += "<div class=\"g\" style=\"left:" + mm(x) + ";top:" + mm(y) +
                         ";width:" + mm(w) + ";height:" + mm(ht) + ";border-width:0.2mm" +
                         (shade > 0 ? std::string(";background:") + kFill[shade] : "") +
                         "\"></div>\n";
                    continue;
                }
                std::string text = item.text;
                // The mark is added before the test for empty text, so a check box or radio button
                // without a caption is still drawn.
                if (item.kind == Kind::Check)
                    text = std::string(item.checked ? "[X] " : "[_] ") + text;
                else if (item.kind == Kind::Radio)
                    text = std::string(item.checked ? "(*) " : "(_) ") + text;
                if (text.empty())
                    continue;
                // Size, weight and slant are written per item; the family comes from the style
                // sheet's body rule.
                const Font& f = item.control->font;
                const char* align = item.align == Align::Right    ? "right"
                                    : item.align == Align::Center ? "center"
                                                                  : "left";
                char font[96];
                std::snprintf(font, sizeof font, "font-size:%.1fpt%s%s", f.size,
                              f.bold ? ";font-weight:bold" : "",
                              f.italic ? ";font-style:italic" : "");
                h += "<div class=\"t\" style=\"left:" + mm(x) + ";top:" + mm(y) +
                     ";width:" + mm(w) + ";text-align:" + align + ";" + font + "\">" +
                     escape(text) + "</div>\n";
            }
        h += "</div>\n</body>\n</html>\n";
        folder_->writeFile(pageFile(n), h);
        // What a browser opens first in the folder; its links lead to the
        // pages beside it.
        if (n == 1)
            folder_->writeFile("index.html", h);
    }

    // The script can be written only now, when pages_ holds the final count. Its pattern does not
    // match index.html, so the script takes that file as page 1, which it is a copy of.
    void finish() override {
        std::string js = "var pageCount = " + std::to_string(pages_) + ";\n";
        js +=
            "window.addEventListener('load', function () {\n"
            "  var m = /Page_(\\d+)\\.html/.exec(location.pathname);\n"
            "  var here = m ? parseInt(m[1], 10) : 1;\n"
            "  var pick = document.getElementById('pick');\n"
            "  for (var i = 1; i <= pageCount; i++) {\n"
            "    var o = document.createElement('option');\n"
            "    o.value = i; o.text = i; if (i === here) o.selected = true;\n"
            "    pick.appendChild(o);\n"
            "  }\n"
            "  document.getElementById('last').href = 'Page_' + pageCount + '.html';\n"
            "  if (here >= pageCount) document.getElementById('next').href = "
            "'Page_' + pageCount + '.html';\n"
            "});\n"
            "function loadPage() {\n"
            "  location.href = 'Page_' + document.getElementById('pick').value + '.html';\n"
            "}\n";
        folder_->writeFile(std::string(kFiles) + "/pages.js", js);
        // folder_ is released only after commit() returns. If that throws, the object still owns
        // the temporary folder, and abort() or the destructor removes it.
        folder_->commit();
        folder_.reset();
    }

    void abort() noexcept override { folder_.reset(); }

  private:
    std::string path_;
    std::string title_;
    std::unique_ptr<OutputFolder> folder_;
    int pages_ = 0;
};

}  // namespace

std::unique_ptr<Generator> makeHtml(std::string folder) {
    return std::make_unique<HtmlGenerator>(std::move(folder));
}

}  // namespace sa::report
