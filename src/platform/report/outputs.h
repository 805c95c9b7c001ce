#pragma once
// The outputs a report can go to. Each writes its file whole or not at all
// (see output_file.h) and throws ReportError naming the path when it cannot.
//
// - PDF: one page per page, fonts through fontconfig; `info` fills the
//   document information.
// - PNG (preview): a folder holding "Page_1.png", "Page_2.png", ...
// - printer: the PDF sent to a CUPS queue (the named one or the default).
// - HTML: a folder holding "Page_1.html", ... with the navigation texts
//   "First", "Prior", "Next", "Last", "Select Page", "Load Page", and the
//   sub-folders "_Images" and "_Files" (the style sheet and page list);
//   "index.html" is the first page again, for a browser to open.
// - XML: root "Tessera_60_XML_Document", an XML header, CR/LF line ends, no
//   namespaces (tags such as "CTL:CONAME" are written as they stand, so read
//   it with namespaces off). One element per printed band that has labelled
//   controls, named after the band: its `name`, else "PageHeader",
//   "PageFooter", "GroupHeader1".."GroupHeaderN" and "GroupFooter1".. (1 the
//   outermost level), "Detail" ("Detail1".. when a layout has several) and
//   "ReportFooter". Inside, one element per labelled control with its
//   printed text, in report order; off-page controls included, hidden ones
//   never. No page elements.
// - text: a character grid (layout.text: column width, row height, page
//   length), zero margins, boxes drawn with / \ - |, shades with the block
//   characters U+2588 U+2593 U+2592 U+2591 in UTF-8, check boxes "[X]" "[_]",
//   radio buttons "(*)" "(_)".
// - XLSX and CSV: a table for analysis (see sheet.cpp). A first "Line"
//   column (blank on detail rows; the group's total line, "Report Totals",
//   "Control Totals" on total rows), the groups' key columns, then one
//   column per figure under its heading. Numbers stay exact numbers,
//   percentages are fractions (XLSX: a percentage format), money keeps the
//   pages' "$-1.00" sign. XLSX: frozen, filtered heading row, the title,
//   company and period in the sheet header. CSV: text cells that a
//   spreadsheet would run as a formula (= + - @) start with an apostrophe.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/generator.h"

namespace sa::report {

enum class Format { Pdf, Png, Printer, Html, Xml, Text, Xlsx, Csv };

// "pdf", "png", "print", "html", "xml", "text", "xlsx", "csv"; nullopt otherwise.
std::optional<Format> parseFormat(std::string_view name);

struct PrintOptions {
    std::string queue{};   // empty: the server's default destination
    std::string server{};  // "host:port" or a socket path; empty: the system's (CUPS_SERVER)
    int timeoutMs = 10000;
    std::string title = "Tessera Report";  // the job's name
    int copies = 1;
};

// A PDF's pages are drawn on several threads once it has more than
// `onOneThread` pages; the first ones by one thread alone.
inline constexpr int kPagesOnOneThread = 8;
std::unique_ptr<Generator> makePdf(std::string path, int onOneThread = kPagesOnOneThread);
std::unique_ptr<Generator> makePng(std::string folder, double dpi = 96);
std::unique_ptr<Generator> makePrinter(PrintOptions options);
std::unique_ptr<Generator> makeHtml(std::string folder);
std::unique_ptr<Generator> makeXml(std::string path);
std::unique_ptr<Generator> makeText(std::string path);
std::unique_ptr<Generator> makeXlsx(std::string path);
std::unique_ptr<Generator> makeCsv(std::string path);
// `path` is the file or folder; the printer uses `print` instead.
std::unique_ptr<Generator> makeGenerator(Format format, std::string path, PrintOptions print = {});

// Sends a finished PDF to CUPS; returns the job id. Throws ReportError with a
// clear text when there is no server, no such queue or no default printer;
// never waits longer than the timeout for the server.
int printPdf(const std::string& pdfPath, const PrintOptions& options);

// The server's print queues, its default first; std::nullopt when no print
// server answers within the timeout (an empty list: it answers, with none).
std::optional<std::vector<std::string>> printQueues(const PrintOptions& options);

}  // namespace sa::report
