// The sample printed to every file format, read back value by value.
#include <cairo.h>
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/report/output_file.h"
#include "report/sample.h"
#include "report/table_reader.h"
#include "support/files.h"

namespace sa::report {
namespace {

namespace fs = std::filesystem;
using testing::runSample;
using testing::sampleLayout;
using testing::zipEntry;

using ::sa::test::readFile;

// Gives each test a temporary folder and its own copy of the sample layout, which a test may
// change before it calls run. The page count of the last run stays in pages_ for the checks that
// follow.
class Outputs : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/sa-report-XXXXXX";
        // mkdtemp writes the folder's real name over the X's, so the pattern must be an array that
        // can be changed, not a literal.
        dir_ = mkdtemp(pattern);
        // A fixed date, so that a date printed from it is the same on each run and the results can
        // be compared with stored files.
        setToday(dayNumber(2024, 6, 30));
    }
    void TearDown() override {
        fs::remove_all(dir_);
        // The date is set for the whole process; withdrawing it keeps it from reaching the tests
        // that run afterwards.
        setToday(std::nullopt);
    }
    // Prints layout_ as it stands at the moment of the call. The generator is gone by the time the
    // path is returned, so the caller reads a closed file.
    fs::path run(Format format, const std::string& name) {
        fs::path out = dir_ / name;
        auto gen = makeGenerator(format, out.string());
        Result r =
            runSample(layout_, *gen, {.info = documentInfo("TQ Report", "Rpt_InvLaser", "SACA")});
        EXPECT_EQ(r.outcome, Outcome::Done);
        pages_ = r.pages;
        return out;
    }
    // A PDF of `layout` with one detail line a text, its field "Text".
    fs::path pdfOfTexts(const Layout& layout, const std::vector<std::string>& texts,
                        const std::string& name) {
        fs::path out = dir_ / name;
        auto gen = makePdf(out.string());
        // The engine writes through the generator, so it is declared after it and destroyed before
        // it.
        Engine engine(layout, *gen);
        for (const std::string& text : texts)
            engine.detail(engine.record().set("Text", text));
        EXPECT_EQ(engine.finish().outcome, Outcome::Done);
        return out;
    }
    // Only the output itself is left in the folder: no temporary file.
    void onlyOutputs(std::size_t n) {
        // Counts the entries at the top of the folder, so an output that is itself a folder counts
        // as one whatever it holds. A name that begins with a dot is taken for a temporary file
        // left behind.
        std::size_t count = 0;
        for (auto& e : fs::directory_iterator(dir_)) {
            ++count;
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
        }
        EXPECT_EQ(count, n);
    }
    fs::path dir_;
    Layout layout_ = sampleLayout();
    int pages_ = 0;
};

// An attribute that is not there reads as an empty text. libxml2 hands out an allocated copy,
// which has to be given back with xmlFree once it is in the string.
std::string attr(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, BAD_CAST name);
    std::string s = v ? reinterpret_cast<char*>(v) : "";
    xmlFree(v);
    return s;
}

// The text of the element and of everything inside it, with references such as &amp; already
// resolved.
std::string content(xmlNode* n) {
    xmlChar* v = xmlNodeGetContent(n);
    std::string s = v ? reinterpret_cast<char*>(v) : "";
    xmlFree(v);
    return s;
}

// The child elements in document order; the blanks and line ends between tags are nodes too and
// are passed over. Without a name it takes every element. The pointers belong to the document and
// must not be used after xmlFreeDoc.
std::vector<xmlNode*> children(xmlNode* n, const char* name = nullptr) {
    std::vector<xmlNode*> out;
    for (xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE &&
            (name == nullptr || std::string(reinterpret_cast<const char*>(c->name)) == name))
            out.push_back(c);
    return out;
}

std::string nameOf(xmlNode* n) {
    return reinterpret_cast<const char*>(n->name);
}

TEST_F(Outputs, XmlHoldsEveryLabelledControlByBand) {
    fs::path out = run(Format::Xml, "report.xml");
    onlyOutputs(1);
    std::string text = readFile(out);
    ASSERT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u) << text;
    // Every line ends in CR/LF.
    for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
        ASSERT_EQ(text[i - 1], '\r') << "at " << i;
    // A colon in a tag is part of the control's name and not a namespace prefix, so no namespace
    // may be declared for it.
    EXPECT_EQ(text.find("xmlns"), std::string::npos);

    // Read as the format asks: namespaces off (tags such as CTL:CONAME stand as they are).
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "report.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // The tree is walked without further checks, so a document that cannot be parsed has to stop
    // the test here.
    ASSERT_NE(doc, nullptr);
    xmlNode* root = xmlDocGetRootElement(doc);
    EXPECT_EQ(nameOf(root), "Tessera_60_XML_Document");
    auto bands = children(root);
    std::vector<std::string> order;
    for (xmlNode* b : bands)
        order.push_back(nameOf(b));
    // No page elements; the page form has no labels and is left out.
    for (const std::string& n : order) {
        EXPECT_NE(n, "Page");
        EXPECT_NE(n, "PageForm");
    }
    // The first page's header opens the document and the last page's footer closes it, so the
    // report footer has to come before that last one.
    EXPECT_EQ(order.front(), "PageHeader");
    EXPECT_EQ(order.back(), "PageFooter");

    auto header = children(bands[0]);
    std::vector<std::string> tags;
    for (xmlNode* c : header)
        tags.push_back(nameOf(c));
    std::vector<std::string> expected = {"STRING1",       "CTL:CONAME", "String4",
                                         "StrCODE",       "StrTOTAL:2", "StrQUANTITY",
                                         "StrQUANTITY:2", "StrPRICE",   "StrTOTAL"};
    // The items follow the order of the controls in the layout, off-page text included. The checks
    // by position below depend on it: 1 is the company name and 2 the text that lies off the page.
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(content(header[2]), "SYSTEM DATE");
    EXPECT_EQ(content(header[1]), "Sample Company Ltd");

    // Details, value by value, in input order of the printed lines.
    auto details = children(root, "Detail");
    // The cases reach up to index 23, so the count must be right before they are looked up.
    ASSERT_EQ(details.size(), 24u);
    // Finds the first element with the tag. The marker text tells a control that is missing from
    // one that printed an empty text.
    auto field = [&](xmlNode* band, const char* tag) {
        for (xmlNode* c : children(band))
            if (nameOf(c) == tag)
                return content(c);
        return std::string("<missing>");
    };
    struct Case {
        int line;
        const char* tag;
        const char* text;
    };
    // Lines count from 0 over both printed customers. The first has fourteen, so index 18 is 14 +
    // 4, the fifth line of the second one, and 23 is the last line of the report.
    const Case cases[] = {
        {0, "PRO:LONGDESC", "Product P100"},
        {0, "MtdQty", "1"},
        {0, "MtdNet", "$100.00"},
        {0, "MtdTax", "$15.00"},
        {0, "MTDMarginPercent", "100.0000%"},
        {0, "TotalYTDNetPercent", "1.00000%"},
        {3, "MtdNet", "$1,234.56"},
        {3, "MTDMarginPercent", "##########"},
        {4, "MtdNet", "$0.01"},
        {4, "MTDMarginPercent", "-99.9800%"},
        {18, "MtdNet", "$100.00"},  // customer 3, fifth line: cost 0.01
        {18, "MTDMarginPercent", "##########"},
        {23, "MtdQty", "19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " " + c.tag);
        EXPECT_EQ(field(details[c.line], c.tag), c.text);
    }
    for (xmlNode* d : details)
        EXPECT_EQ(field(d, "MtdCos"), "<missing>");  // hidden: never exported

    auto footers = children(root, "GroupFooter1");
    ASSERT_EQ(footers.size(), 2u);
    EXPECT_EQ(field(footers[0], "TotalCustomerPercent"), "25.00000%");
    EXPECT_EQ(field(footers[0], "MtdNet:3"), "$3,980.62");
    EXPECT_EQ(field(footers[1], "TotalCustomerPercent"), "9.00000%");
    auto totals = children(root, "ReportFooter");
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(field(totals[0], "MtdQty:3"), "205");
    // This control's picture has no decimals: the exact sum of 7,280.75 is rounded to $7,281 for
    // printing.
    EXPECT_EQ(field(totals[0], "MtdNet:2"), "$7,281");
    EXPECT_EQ(children(root, "PageFooter").size(), static_cast<std::size_t>(pages_));
    // Frees all the nodes collected above, so it comes after the last check that reads one.
    xmlFreeDoc(doc);
}

// A repeated field of a file keeps one colon in its name: the document stays readable.
// The reference the XML output keeps to: libxml2's text writer, one band a
// line, every line end made CR/LF.
class LibxmlWriterReference : public Generator {
  public:
    // The writer sends its output through append into text_. It keeps the address of that string,
    // so this object must stay where it is until finish. There is nothing to close at the end,
    // hence the null close callback.
    void begin(const Layout&, const DocumentInfo&) override {
        writer_ = xmlNewTextWriter(xmlOutputBufferCreateIO(&append, nullptr, &text_, nullptr));
        xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", nullptr);
        xmlTextWriterStartElement(writer_, BAD_CAST "Tessera_60_XML_Document");
    }
    // Leaves out the same bands as the file format does: the page form, and a band without a
    // single exported item, which would otherwise stand as an empty element.
    void page(const Page& page) override {
        for (const PrintedBand& band : page.bands) {
            if (band.role == Role::PageForm ||
                std::none_of(band.items.begin(), band.items.end(),
                             [](const PrintedItem& item) { return item.exported; }))
                continue;
            // The line break and indent are written by hand because the writer's own indenting
            // would put each item on a line of its own, not each band.
            xmlTextWriterWriteRaw(writer_, BAD_CAST "\n  ");
            xmlTextWriterStartElement(writer_, BAD_CAST band.element.c_str());
            for (const PrintedItem& item : band.items) {
                if (item.exported)
                    xmlTextWriterWriteElement(writer_, BAD_CAST item.control->tag.c_str(),
                                              BAD_CAST item.text.c_str());
            }
            xmlTextWriterEndElement(writer_);
        }
    }
    void finish() override {
        xmlTextWriterWriteRaw(writer_, BAD_CAST "\n");
        // Closes the root element that begin left open.
        xmlTextWriterEndDocument(writer_);
        // Freeing the writer also flushes and frees its output buffer, so text() is complete only
        // after finish.
        xmlFreeTextWriter(writer_);
        writer_ = nullptr;
    }
    void abort() noexcept override {}
    const std::string& text() const { return text_; }

  private:
    // Turns each line feed into CR/LF. A carriage return inside a text has already been escaped as
    // &#13; by the writer, so it is not doubled here.
    static int append(void* context, const char* buffer, int length) {
        auto& text = *static_cast<std::string*>(context);
        for (int i = 0; i < length; ++i)
            text += buffer[i] == '\n' ? std::string("\r\n") : std::string(1, buffer[i]);
        // The answer is the number of bytes taken from the writer, not the longer number added to
        // the string: libxml2 measures its progress by it.
        return length;
    }
    xmlTextWriterPtr writer_ = nullptr;
    std::string text_;
};

// Written in pieces well past the point where the disk is told to start
// writing, the file reads back whole and in order.
TEST_F(Outputs, ALargeOutputWrittenInPiecesReadsBackWhole) {
    // The pieces grow by one byte each, from 16,384 to 17,083, and change their letter, so a piece
    // that is lost, repeated or out of order alters the text. Together they come to 11,713,450
    // bytes.
    const fs::path target = dir_ / "large.txt";
    std::string expected;
    {
        // The block ends the file object's life before the file is read back.
        OutputFile out(target.string());
        for (int piece = 0; piece < 700; ++piece) {
            const std::string text(16 * 1024 + piece, static_cast<char>('a' + piece % 26));
            out.write(text);
            expected += text;
        }
        out.commit();
    }
    EXPECT_EQ(readFile(target), expected);
    onlyOutputs(1);
}

// Pages gathered into batches: a text below the batch stays to grow, one
// that reaches it is written and emptied, and what is left is written last.
TEST_F(Outputs, PagesGatheredIntoBatchesReadBackWhole) {
    const fs::path target = dir_ / "batches.txt";
    // The sizes walk along the edge of a batch of K bytes: 1 and then K - 1 are held back, the
    // third page makes exactly K and is written, and the fourth starts again with 1. A page of
    // three whole batches has to go out at once.
    const std::size_t sizes[] = {1, OutputFile::kBatch - 2, 1, 1, 70000, OutputFile::kBatch * 3, 5};
    std::string expected, pending;
    {
        OutputFile out(target.string());
        // The test's own account of what should still be waiting, kept apart from pending so that
        // it can check the size after each call.
        std::size_t unwritten = 0;
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            const std::string page(sizes[i], static_cast<char>('a' + i));
            pending += page;
            expected += page;
            unwritten += page.size();
            out.writeBatch(pending);
            if (unwritten >= OutputFile::kBatch)
                unwritten = 0;
            EXPECT_EQ(pending.size(), unwritten) << "page " << i;
        }
        // A text below the batch size stays in the caller's hands, so whatever is left has to be
        // written before the commit or the end of the file would be lost.
        out.write(pending);
        out.commit();
    }
    EXPECT_EQ(readFile(target), expected);
    onlyOutputs(1);
}

TEST_F(Outputs, XmlIsByteForByteWhatLibxmlsWriterGives) {
    // Texts with every character libxml2 escapes, line ends, UTF-8 and blanks,
    // and a report of no lines at all (the root only).
    const char* tricky[] = {"<a & b> \"c\" 'd'", "line\r\nnext\nlast\r", "Café ✓ \t end ", ""};
    // run prints layout_, so each round starts again from this copy; otherwise the changes of one
    // round would carry into the next.
    const Layout sample = layout_;
    for (const char* text : tricky) {
        SCOPED_TRACE(text);
        layout_ = sample;
        layout_.pageHeader.controls.front().text = text;
        const std::string written = readFile(run(Format::Xml, "report.xml"));
        // The same layout and records go through the engine a second time, into the reference, so
        // the two texts can differ only in how the XML is written.
        LibxmlWriterReference reference;
        runSample(layout_, reference);
        EXPECT_EQ(written, reference.text());
    }
    // With header, footer and report footer taken away and no detail line given, the one page has
    // nothing to export and only the root element is left.
    Layout empty = sample;
    empty.pageHeader = {};
    empty.pageFooter = {};
    empty.reportFooter = {};
    const fs::path out = dir_ / "empty.xml";
    auto generator = makeGenerator(Format::Xml, out.string());
    Engine nothing(empty, *generator, {});
    nothing.finish();
    LibxmlWriterReference reference;
    Engine again(empty, reference, {});
    again.finish();
    EXPECT_EQ(readFile(out), reference.text());
}

TEST_F(Outputs, XmlNamesKeepOneColon) {
    // A name in XML may hold one colon when namespaces are read. The first colon stays and the
    // later ones become underscores; CONAME:2 has just one and is left as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"CTL:CONAME:2", "CTL:CONAME_2"},
        {"CTL:CONAME:2:1", "CTL:CONAME_2_1"},
        {"CONAME:2", "CONAME:2"},
    };
    const Layout sample = layout_;
    for (const auto& [tag, written] : cases) {
        SCOPED_TRACE(tag);
        layout_ = sample;
        for (Control& c : layout_.pageHeader.controls) {
            if (c.tag == "CTL:CONAME")
                c.tag = tag;
        }
        std::string text = readFile(run(Format::Xml, "report.xml"));
        xmlDoc* doc =
            xmlReadMemory(text.data(), static_cast<int>(text.size()), "report.xml", nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        // The nodes are reached by position below, so a document that does not parse must stop the
        // round here.
        ASSERT_NE(doc, nullptr);
        std::vector<std::string> tags;
        for (xmlNode* c : children(children(xmlDocGetRootElement(doc))[0]))
            tags.push_back(nameOf(c));
        EXPECT_NE(std::find(tags.begin(), tags.end(), written), tags.end()) << tags.size();
        xmlFreeDoc(doc);
    }
}

TEST_F(Outputs, XmlEscapesTextAndEndsEveryLineWithCrLf) {
    struct Case {
        const char* text;
        const char* written;  // between the element's tags
        const char* parsed;   // what a reader gets back
    };
    // A reader turns a plain CR/LF into a single line feed, so the text's own carriage return is
    // written as &#13; to survive. In the third case one&#13; followed by CR/LF is therefore read
    // back as one, CR, LF, two.
    const Case cases[] = {
        {"a<b>c", "a&lt;b&gt;c", "a<b>c"},
        {"Smith & \"Sons\"", "Smith &amp; &quot;Sons&quot;", "Smith & \"Sons\""},
        {"one\r\ntwo", "one&#13;\r\ntwo", "one\r\ntwo"},
        {"M\xc3\xbcller 'n' ~", "M\xc3\xbcller 'n' ~", "M\xc3\xbcller 'n' ~"},
        {"", "", ""},
    };
    const Layout sample = layout_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        layout_ = sample;
        for (Control& control : layout_.pageHeader.controls) {
            if (control.tag == "STRING1")
                control.text = c.text;
        }
        std::string text = readFile(run(Format::Xml, "report.xml"));
        // Looks at the raw file, because the parser would hide whether a character was escaped or
        // written as it is.
        EXPECT_NE(text.find(std::string("<STRING1>") + c.written + "</STRING1>"),
                  std::string::npos);
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 1))
            ASSERT_EQ(text[at - 1], '\r') << "at " << at;
        xmlDoc* doc =
            xmlReadMemory(text.data(), static_cast<int>(text.size()), "report.xml", nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        ASSERT_NE(doc, nullptr);
        xmlNode* header = children(xmlDocGetRootElement(doc))[0];
        std::vector<xmlNode*> found = children(header, "STRING1");
        // An element with an empty text must still be there, which the last case relies on.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(content(found[0]), c.parsed);
        xmlFreeDoc(doc);
    }
}

// One cell as the tests compare it. The entries for the pane, the filter and the page header use
// the same type and fill the fields their own way.
struct SheetCell {
    std::string type;  // "n" or "inlineStr"
    std::string value;
    std::string format;  // the cell's number format code
};

// The sheet as its own XML says: cells by reference, with their number
// format from the styles; "pane", "autoFilter" and "header" besides.
std::map<std::string, SheetCell> readSheet(const fs::path& path) {
    std::map<std::string, SheetCell> cells;
    std::vector<std::string> formatOfStyle;
    {
        std::string xml = zipEntry(path.string(), "xl/styles.xml");
        xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "styles.xml", nullptr,
                                    XML_PARSE_NONET);
        // Number format 0 is built into the file format and is not listed among the styles, so it
        // is entered by hand.
        std::map<std::string, std::string> codes = {{"0", "General"}};
        // A cell names a style by its position in cellXfs, and that style names a number format by
        // its id. The format codes come before cellXfs in the file, so the map is filled by the
        // time it is needed.
        for (xmlNode* part : children(xmlDocGetRootElement(doc))) {
            if (nameOf(part) == "numFmts")
                for (xmlNode* f : children(part, "numFmt"))
                    codes[attr(f, "numFmtId")] = attr(f, "formatCode");
            if (nameOf(part) == "cellXfs")
                for (xmlNode* xf : children(part, "xf"))
                    formatOfStyle.push_back(codes[attr(xf, "numFmtId")]);
        }
        xmlFreeDoc(doc);
    }
    std::string xml = zipEntry(path.string(), "xl/worksheets/sheet1.xml");
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "sheet1.xml", nullptr,
                                XML_PARSE_NONET);
    for (xmlNode* part : children(xmlDocGetRootElement(doc))) {
        // The pane's state goes into type and its first scrolling cell into value.
        if (nameOf(part) == "sheetViews")
            for (xmlNode* view : children(part))
                for (xmlNode* pane : children(view, "pane"))
                    cells["pane"] = {attr(pane, "state"), attr(pane, "topLeftCell"), ""};
        if (nameOf(part) == "autoFilter")
            cells["autoFilter"] = {"", attr(part, "ref"), ""};
        if (nameOf(part) == "headerFooter")
            for (xmlNode* h : children(part, "oddHeader"))
                cells["header"] = {"", content(h), ""};
        if (nameOf(part) != "sheetData")
            continue;
        for (xmlNode* row : children(part, "row"))
            for (xmlNode* c : children(row, "c")) {
                // A cell without a type attribute is a number, and one without a style attribute
                // uses style 0.
                std::string type = attr(c, "t");
                std::string style = attr(c, "s");
                std::size_t index = style.empty() ? 0 : std::stoul(style);
                std::string value;
                // A number sits in a v element and an inline text in an is element with the text
                // further down; content collects either one.
                for (xmlNode* v : children(c))
                    value = content(v);
                cells[attr(c, "r")] = {type.empty() ? "n" : type, value,
                                       index < formatOfStyle.size() ? formatOfStyle[index] : ""};
            }
    }
    xmlFreeDoc(doc);
    return cells;
}

// Columns: Line, the two groups' keys, then the figures under their headings;
// a footer's sums under their figures, a count and a share under their captions.
const char* const kSampleColumns[] = {"Line",    "Customer", "Code",   "Product",
                                      "Lift  %", "Quantity", "Tax",    "Net",
                                      "Margin",  "Lines",    "% Total"};

TEST_F(Outputs, XlsxIsOneRowPerLineKeyedByItsGroups) {
    fs::path out = run(Format::Xlsx, "report.xlsx");
    onlyOutputs(1);
    auto cells = readSheet(out);
    for (std::size_t c = 0; c < std::size(kSampleColumns); ++c) {
        // A single letter is enough: the eleven headings run from A to K.
        std::string ref = std::string(1, static_cast<char>('A' + c)) + "1";
        EXPECT_EQ(cells[ref].value, kSampleColumns[c]) << ref;
    }
    const std::string money = "$#,##0.00;$-#,##0.00";
    const std::string percent = "0.0000%";
    const std::string share = "0.00000%";
    struct Case {
        const char* cell;
        const char* type;
        const char* value;
        std::string format;
    };
    // Row 1 holds the headings. The first customer's 14 lines and 7 product footers fill rows 2 to
    // 22 and its total is row 23; the second's 10 lines, 4 footers and total are rows 24 to 38,
    // and the report totals close the sheet in row 39.
    const Case cases[] = {
        {"A2", "", "", ""},  // a detail line: no mark
        {"B2", "inlineStr", "000001", "General"},
        {"C2", "inlineStr", "P100", "General"},
        {"D2", "inlineStr", "Product P100", "General"},
        {"E2", "n", "0.01", share},  // 1.00000% as a fraction
        {"F2", "n", "1", "#,##0"},
        {"G2", "n", "15", money},  // the second printed row of the line, on the same row
        {"H2", "n", "100", money},
        {"I2", "n", "1", percent},  // 100.0000%
        {"I3", "n", "4.01", percent},
        {"I5", "n", "-0.6002", percent},          // negative: still a number
        {"A4", "inlineStr", "GroupFooter2", ""},  // the product footer: no total line given
        {"B4", "inlineStr", "000001", "General"},
        {"C4", "inlineStr", "P100", "General"},
        {"H4", "n", "350.5", money},
        {"A23", "inlineStr", "Customer Total", ""},
        {"B23", "inlineStr", "000001", "General"},
        {"F23", "n", "105", "#,##0"},
        {"J23", "n", "14", "#,##0"},
        {"K23", "n", "0.25", share},
        {"B24", "inlineStr", "000003", "General"},  // customer 2 printed nothing
        {"A39", "inlineStr", "Report Totals", ""},
        {"F39", "n", "205", "#,##0"},
        {"H39", "n", "7280.75", "$#,##0;$-#,##0"},  // the exact sum, not its picture's $7,281
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        // An empty type stands for a cell that must not be in the file at all, not for an empty
        // cell.
        if (c.type[0] == '\0') {
            EXPECT_FALSE(cells.count(c.cell));
            continue;
        }
        ASSERT_TRUE(cells.count(c.cell));
        EXPECT_EQ(cells[c.cell].type, c.type);
        // Numbers are compared by value, since 0.25 and 0.250000 are the same figure. The format
        // is checked for numbers alone, so the text cases may leave theirs empty.
        if (c.type == std::string("n")) {
            EXPECT_DOUBLE_EQ(std::atof(cells[c.cell].value.c_str()), std::atof(c.value));
            EXPECT_EQ(cells[c.cell].format, c.format);
        } else {
            EXPECT_EQ(cells[c.cell].value, c.value);
        }
    }
    // Row 39 is the last, so a page break or a page total has not added a row of its own.
    EXPECT_FALSE(cells.count("A40"));
    EXPECT_FALSE(cells.count("B39"));  // the report's totals belong to no group
    // Only the heading row is frozen: scrolling begins at A2.
    EXPECT_EQ(cells["pane"].type, "frozen");
    EXPECT_EQ(cells["pane"].value, "A2");
    EXPECT_EQ(cells["autoFilter"].value, "A1:K39");
    // &L, &C and &R begin the left, middle and right parts of the page header; the right one is
    // empty.
    EXPECT_EQ(cells["header"].value, "&LCustomer Analysis Report&CSample Company Ltd&R");
}

TEST_F(Outputs, CsvIsOneRowPerLineKeyedByItsGroups) {
    fs::path out = run(Format::Csv, "report.csv");
    std::string text = readFile(out);
    std::istringstream in(text);
    std::vector<std::string> lines;
    // The text is split at the line feed alone, so a carriage return before it would stay in the
    // line and make the comparisons fail.
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 39u);
    // The first case points into this string, so it has to be complete before the table is built
    // and must not change afterwards.
    std::string headings;
    for (const char* h : kSampleColumns)
        headings += (headings.empty() ? "" : ",") + std::string(h);
    struct Case {
        std::size_t line;
        const char* text;
    };
    const Case cases[] = {
        {0, headings.c_str()},
        // Exact values; percentages as fractions.
        {1, ",000001,P100,Product P100,0.010000,1,15.00,100.00,1.000000,,"},
        {2, ",000001,P100,Product P100,0.025050,2,37.58,250.50,4.010000,,"},
        {3, "GroupFooter2,000001,P100,,,,,350.50,,,"},
        {4, ",000001,P101,Product P101,0.001999,3,3.00,19.99,-0.600200,,"},
        {22, "Customer Total,000001,,,,105,,3980.62,,14,0.250000"},
        {38, "Report Totals,,,,,205,,7280.75,,,"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines[c.line], c.text) << "line " << c.line;
}

// Text that a spreadsheet would run as a formula stays text; numbers stay numbers.
TEST(Csv, TextThatLooksLikeAFormulaIsWrittenAsText) {
    Layout layout{.width = 100};
    layout.pageHeader = {
        .height = 5,
        .controls = {{.kind = Kind::Text, .left = 0, .width = 40, .text = "Name"},
                     {.kind = Kind::Text, .left = 50, .width = 20, .text = "Net"}}};
    layout.details = {Band{
        .height = 5,
        .controls = {
            {.kind = Kind::Value, .left = 0, .width = 40, .field = "Name", .picture = "s40"},
            {.kind = Kind::Value, .left = 50, .width = 20, .field = "Net", .picture = "N$-12.2"}}}};
    struct Case {
        const char* name;
        const char* net;
        const char* line;
    };
    // A text that begins with =, +, - or @ gets an apostrophe in front, and the usual quoting for
    // commas and quotation marks is put round the result. A negative number stays bare, and so
    // does a text with the sign further in.
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\")", "1.00", ",\"'=HYPERLINK(\"\"http://x\"\")\",1.00"},
        {"+1", "-5.00", ",'+1,-5.00"},
        {"-Alpha, Beta", "0", ",\"'-Alpha, Beta\",0"},
        {"@SUM(A1)", "2.50", ",'@SUM(A1),2.50"},
        {"Plain = fine", "3", ",Plain = fine,3"},
    };
    char pattern[] = "/tmp/sa-csv-XXXXXX";
    fs::path dir = mkdtemp(pattern);
    fs::path out = dir / "guard.csv";
    {
        // The block closes the generator and its file before the file is read.
        auto gen = makeCsv(out.string());
        Engine engine(layout, *gen);
        for (const Case& c : cases) {
            engine.record().set("Name", c.name).set("Net", Decimal::parse(c.net));
            engine.detail(engine.record());
        }
        engine.finish();
    }
    std::istringstream in(readFile(out));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // The folder goes before the assertion, which would leave the test early and the folder
    // behind.
    fs::remove_all(dir);
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    EXPECT_EQ(lines[0], "Line,Name,Net");
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i + 1], cases[i].line) << cases[i].name;
}

// The stored results live in the source tree, whose path is set when the tests are compiled.
fs::path golden(const std::string& name) {
    return fs::path(SA_SOURCE_DIR) / "tests/report/golden" / name;
}

// A value beginning with 1 switches updating on; with the variable unset or anything else in it
// the stored files are left alone.
bool updating() {
    const char* u = std::getenv("SA_UPDATE_GOLDEN");
    return u && *u == '1';
}

TEST_F(Outputs, TextMatchesItsGoldenFile) {
    fs::path out = run(Format::Text, "report.txt");
    onlyOutputs(1);
    std::string text = readFile(out);
    // The new output replaces the stored file before the comparison, which then passes. The change
    // has to be judged by looking at the stored file itself.
    if (updating())
        fs::copy_file(out, golden("sample.txt"), fs::copy_options::overwrite_existing);
    EXPECT_EQ(text, readFile(golden("sample.txt")));
    // Boxes and shades as the text output draws them.
    EXPECT_NE(text.find("/------"), std::string::npos);
    EXPECT_NE(text.find("\u2591\u2591\u2591"), std::string::npos);
    EXPECT_NE(text.find("[X] Taxed"), std::string::npos);
    EXPECT_NE(text.find("[_] Taxed"), std::string::npos);
    // The same text does appear in the XML: being off the page keeps it out of what is drawn, not
    // out of what is exported.
    EXPECT_EQ(text.find("SYSTEM DATE"), std::string::npos);  // off the page
}

// Pixels that differ by more than a little in any channel.
double differingShare(const std::string& a, const std::string& b, std::string& why) {
    // On failure cairo still returns a surface, one that holds the error, so both are checked by
    // status and destroyed on every path.
    cairo_surface_t* x = cairo_image_surface_create_from_png(a.c_str());
    cairo_surface_t* y = cairo_image_surface_create_from_png(b.c_str());
    double share = 1;
    if (cairo_surface_status(x) || cairo_surface_status(y)) {
        why = "unreadable PNG";
    } else if (cairo_image_surface_get_width(x) != cairo_image_surface_get_width(y) ||
               cairo_image_surface_get_height(x) != cairo_image_surface_get_height(y)) {
        why = "sizes differ";
    } else {
        int w = cairo_image_surface_get_width(x), h = cairo_image_surface_get_height(x);
        // A row may be padded in memory, so a pixel is found at row x stride + 4 x column, and the
        // two images may have different strides.
        int sx = cairo_image_surface_get_stride(x), sy = cairo_image_surface_get_stride(y);
        const unsigned char* px = cairo_image_surface_get_data(x);
        const unsigned char* py = cairo_image_surface_get_data(y);
        long differ = 0;
        // Three of a pixel's four bytes are compared, and a gap of up to 64 in 255 is let pass,
        // which covers small differences in smoothed edges. The break counts a pixel once even if
        // several channels differ.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                for (int k = 0; k < 3; ++k)
                    if (std::abs(px[r * sx + 4 * c + k] - py[r * sy + 4 * c + k]) > 64) {
                        ++differ;
                        break;
                    }
        // The product is formed as a double, so a large image cannot overflow an int.
        share = double(differ) / (double(w) * h);
    }
    cairo_surface_destroy(x);
    cairo_surface_destroy(y);
    return share;
}

TEST_F(Outputs, PdfRendersLikeItsReviewedImage) {
    fs::path out = run(Format::Pdf, "report.pdf");
    onlyOutputs(1);
    std::string pdf = readFile(out);
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("TQ Report"), std::string::npos);  // document information
    EXPECT_NE(pdf.find("Rpt_InvLaser"), std::string::npos);
    EXPECT_NE(pdf.find("SACA"), std::string::npos);
    // Needs the pdftoppm tool. Its error messages join the normal output, and a status other than
    // 0 ends the test.
    std::string cmd =
        "pdftoppm -r 60 -png '" + out.string() + "' '" + (dir_ / "page").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (int p = 1; p <= pages_; ++p) {
        SCOPED_TRACE(p);
        // pdftoppm pads page numbers to the width of the last one, so names such as page-1.png fit
        // as long as there are fewer than ten pages.
        std::string name = "page-" + std::to_string(p) + ".png";
        if (updating())
            fs::copy_file(dir_ / name, golden("sample-" + name),
                          fs::copy_options::overwrite_existing);
        std::string why;
        double share = differingShare((dir_ / name).string(), golden("sample-" + name), why);
        // At 60 dpi the landscape A4 page has some 349,000 pixels, so about 700 of them may
        // differ.
        EXPECT_LT(share, 0.002) << why;
    }
}

TEST_F(Outputs, APdfDrawnInPartsIsOneDocumentThatRendersLikeItsReviewedImage) {
    // Parts of one page each, and all pages in one part.
    for (int pagesPerPart : {1, 1000}) {
        SCOPED_TRACE(pagesPerPart);
        fs::path out = dir_ / ("parts-" + std::to_string(pagesPerPart) + ".pdf");
        {
            // The second argument is the number of pages drawn as one part: with 1 the document is
            // joined from as many parts as it has pages, with 1000 it is a single part.
            auto gen = makePdf(out.string(), pagesPerPart);
            Result r = runSample(layout_, *gen,
                                 {.info = documentInfo("TQ Report", "Rpt_InvLaser", "SACA")});
            ASSERT_EQ(r.outcome, Outcome::Done);
            // One page alone would leave nothing to join.
            ASSERT_GE(r.pages, 2);
            pages_ = r.pages;
        }
        std::string info = (dir_ / "info.txt").string();
        // Error messages go into the same file as the fields, so that the check for the word
        // Syntax below sees them.
        std::string cmd = "pdfinfo '" + out.string() + "' > '" + info + "' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << readFile(info);
        std::string fields = readFile(info);
        EXPECT_NE(fields.find("Pages:           " + std::to_string(pages_) + "\n"),
                  std::string::npos)
            << fields;
        EXPECT_NE(fields.find("Title:           TQ Report"), std::string::npos) << fields;
        EXPECT_NE(fields.find("Keywords:        SACA"), std::string::npos) << fields;
        // The tool reports damage to a file's structure in lines that begin with Syntax, and may
        // still succeed; a badly joined file would show up here.
        EXPECT_EQ(fields.find("Syntax"), std::string::npos) << fields;
        std::string prefix = (dir_ / ("parts-" + std::to_string(pagesPerPart))).string();
        cmd = "pdftoppm -r 60 -png '" + out.string() + "' '" + prefix + "' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        for (int p = 1; p <= pages_; ++p) {
            SCOPED_TRACE(p);
            std::string why;
            // Both ways are held against the same stored images as the PDF drawn with the default
            // part size, so the division into parts must not show.
            double share = differingShare(prefix + "-" + std::to_string(p) + ".png",
                                          golden("sample-page-" + std::to_string(p) + ".png"), why);
            EXPECT_LT(share, 0.002) << why;
        }
    }
}

// Each page its number in the header, each line its number ("000001").
Layout numberedLines() {
    // Lines are printed with six digits and page numbers with fewer, which is how the test that
    // reads the text back tells them apart.
    Layout layout;
    layout.pageHeader = {.height = 10,
                         .controls = {{.kind = Kind::PageNumber, .left = 0, .width = 20}}};
    layout.details = {
        {.height = 9,
         .controls = {
             {.kind = Kind::Value, .left = 30, .width = 40, .field = "Line", .picture = "N06"}}}};
    return layout;
}

TEST_F(Outputs, ALongPdfDrawnOnThreadsKeepsItsPagesInOrder) {
    // Numbered lines on many pages: each page its number in the header, the
    // text read back the same whichever way the pages were drawn, and the
    // same file from the same report.
    const Layout layout = numberedLines();
    const int lines = 700;
    std::string single;
    std::vector<std::string> files;
    // The first round, in a single part, gives the text the others must match. The size 3 comes
    // twice so that two files made the same way can be compared byte for byte.
    for (int pagesPerPart : {1000, 1, 3, 3}) {
        SCOPED_TRACE(pagesPerPart);
        fs::path out = dir_ / ("long-" + std::to_string(files.size()) + ".pdf");
        Result r{};
        {
            auto gen = makePdf(out.string(), pagesPerPart);
            Engine engine(layout, *gen);
            for (int line = 1; line <= lines; ++line)
                engine.detail(engine.record().set("Line", Decimal(line)));
            r = engine.finish();
        }
        ASSERT_EQ(r.outcome, Outcome::Done);
        // The 198 units of height less 10 for the header hold twenty lines of 9 each, so 700 lines
        // make 35 pages, enough for many parts.
        ASSERT_GT(r.pages, 30);
        files.push_back(readFile(out));
        fs::path plain = dir_ / "long.txt";
        std::string cmd = "pdftotext -layout '" + out.string() + "' '" + plain.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string text = readFile(plain);
        // Page numbers and lines in sequence: page 1, its lines, page 2, ...
        std::istringstream in(text);
        std::string word;
        int page = 0, line = 0;
        bool ordered = true;
        // Reading word by word also steps over the form feeds that pdftotext puts between pages.
        while (in >> word) {
            int n = std::stoi(word);
            // Both counters run on through the whole file, so a part in the wrong place, missing
            // or repeated breaks one of the sequences.
            if (word.size() == 6)
                ordered = ordered && n == ++line;
            else
                ordered = ordered && n == ++page;
        }
        EXPECT_TRUE(ordered);
        EXPECT_EQ(line, lines);
        // The order alone would also hold for a file cut short, so the totals are checked as well.
        EXPECT_EQ(page, r.pages);
        if (single.empty())
            single = text;
        else
            EXPECT_EQ(text, single);
    }
    // Compared inside EXPECT_TRUE so that a failure does not print two whole PDF files.
    EXPECT_TRUE(files[2] == files[3]);
}

TEST_F(Outputs, ShortAndStripedPdfsAreWholeDocumentsAndTheSameFileEachTime) {
    // Up to two pages (the parts' size here) are drawn by one thread alone,
    // more are striped over the threads: each a whole document of all its
    // pages, the same bytes each run.
    const Layout layout = numberedLines();
    // At twenty lines a page these give 1, 1, 2 and 10 pages: the empty report, a single line, the
    // most that still fits in one part, and a report of several parts.
    for (int lines : {0, 1, 40, 200}) {
        SCOPED_TRACE(lines);
        std::vector<std::string> files;
        int pages = 0;
        for (int run = 0; run < 2; ++run) {
            fs::path out = dir_ / ("short-" + std::to_string(run) + ".pdf");
            {
                auto gen = makePdf(out.string(), 2);
                Engine engine(layout, *gen);
                for (int line = 1; line <= lines; ++line)
                    engine.detail(engine.record().set("Line", Decimal(line)));
                Result r = engine.finish();
                ASSERT_EQ(r.outcome, Outcome::Done);
                pages = r.pages;
            }
            files.push_back(readFile(out));
            std::string info = (dir_ / "info.txt").string();
            std::string cmd = "pdfinfo '" + out.string() + "' > '" + info + "' 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << readFile(info);
            // The count comes from the engine, so the PDF must hold the page of an empty report as
            // well.
            EXPECT_NE(readFile(info).find("Pages:           " + std::to_string(pages) + "\n"),
                      std::string::npos)
                << readFile(info);
        }
        // A time of writing or an order that depends on the threads would make the two files
        // differ.
        EXPECT_TRUE(files[0] == files[1]);
    }
}

TEST_F(Outputs, APdfsTextsReadBackAsPrintedFromTheFontsItEmbeds) {
    // Kerned pairs, accents, Greek, a character the report's font lacks
    // (drawn from a font that has it), bold and italic, a number with blanks.
    const std::vector<std::string> texts = {"AVAWAY To Ltd", "Müller & Søn, Zürich", "Ελληνικά",
                                            "Tick \u2713 done", "-1,234.56 %"};
    Layout layout;
    // The same field is printed twice side by side, plain and then bold italic, so that each text
    // is read back from two fonts.
    Band detail{.height = 9};
    detail.controls.push_back({.kind = Kind::Value, .left = 10, .width = 120, .field = "Text"});
    detail.controls.push_back({.kind = Kind::Value,
                               .left = 140,
                               .width = 120,
                               .field = "Text",
                               .font = {.bold = true, .italic = true}});
    layout.details = {detail};
    const fs::path out = pdfOfTexts(layout, texts, "texts.pdf");
    fs::path plain = dir_ / "texts.txt";
    std::string cmd = "pdftotext -layout '" + out.string() + "' '" + plain.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::istringstream lines(readFile(plain));
    std::vector<std::string> read;
    for (std::string line; std::getline(lines, line);) {
        // Drops the blanks and the form feed of a new page from the front. A line of nothing else
        // has no first character to find, and the erase then empties it.
        line.erase(0, line.find_first_not_of(" \f"));
        if (!line.empty())
            read.push_back(line);
    }
    ASSERT_EQ(read.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Both columns, each as printed.
        std::string twice = read[i];
        // The -layout option keeps the columns apart with a run of blanks. The texts have single
        // blanks inside, so the first three in a row mark the gap.
        std::size_t gap = twice.find("   ");
        ASSERT_NE(gap, std::string::npos) << twice;
        EXPECT_EQ(twice.substr(0, gap), texts[i]);
        EXPECT_EQ(twice.substr(twice.find_first_not_of(' ', gap)), texts[i]);
    }
    fs::path fonts = dir_ / "fonts.txt";
    cmd = "pdffonts '" + out.string() + "' > '" + fonts.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::istringstream rows(readFile(fonts));
    int embedded = 0;
    for (std::string row; std::getline(rows, row);) {
        // An embedded subset is listed with a tag and a plus sign before the font's name; the
        // heading rows of the table have neither and are passed over.
        if (row.find("+Liberation") == std::string::npos &&
            row.find("+DejaVu") == std::string::npos)
            continue;
        EXPECT_NE(row.find("yes yes yes"), std::string::npos) << row;  // embedded, subset, mapped
        ++embedded;
    }
    // The character missing from the report's font has to bring in another font, which makes the
    // third.
    EXPECT_GE(embedded, 3);  // regular, bold italic, and the stand-in for U+2713
}

TEST_F(Outputs, ABlankOrEmptyLineOfTextLeavesThePdfWellFormed) {
    // Blanks only (a blank number), an empty line between two, an empty text:
    // no glyph to draw, so no text operator either.
    const std::vector<std::string> texts = {"   ", "Top\n\nBottom", "", "Last"};
    Layout layout;
    Band detail{.height = 20};
    detail.controls.push_back({.kind = Kind::Value, .left = 10, .width = 120, .field = "Text"});
    layout.details = {detail};
    const fs::path out = pdfOfTexts(layout, texts, "blanks.pdf");
    fs::path plain = dir_ / "blanks.txt", errors = dir_ / "blanks.err";
    // The messages go to a file of their own: pdftotext may succeed on a damaged page and merely
    // complain, so that file must be empty.
    std::string cmd =
        "pdftotext '" + out.string() + "' '" + plain.string() + "' 2>'" + errors.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(readFile(errors), "");
    const std::string read = readFile(plain);
    // The lines round the blank ones must still be printed: skipping an empty line may not take
    // its neighbours with it.
    for (const char* word : {"Top", "Bottom", "Last"})
        EXPECT_NE(read.find(word), std::string::npos) << word << " in " << read;
}

TEST_F(Outputs, PngPagesForThePreview) {
    fs::path out = run(Format::Png, "preview");
    onlyOutputs(1);
    ASSERT_GE(pages_, 2);
    for (int p = 1; p <= pages_; ++p) {
        // The pages are numbered from 1 without padding.
        fs::path page = out / ("Page_" + std::to_string(p) + ".png");
        ASSERT_TRUE(fs::exists(page)) << page;
        cairo_surface_t* s = cairo_image_surface_create_from_png(page.c_str());
        // The whole sheet with its margins, rounded: 297 / 25.4 x 96 = 1122.5 becomes 1123, and
        // 210 mm give 793.7, which becomes 794.
        EXPECT_EQ(cairo_image_surface_get_width(s), 1123);  // 297 mm at 96 dpi
        EXPECT_EQ(cairo_image_surface_get_height(s), 794);
        cairo_surface_destroy(s);
    }
    // The folder ends with the last page the engine counted.
    EXPECT_FALSE(fs::exists(out / ("Page_" + std::to_string(pages_ + 1) + ".png")));
}

TEST_F(Outputs, HtmlPagesWithTheirNavigation) {
    fs::path out = run(Format::Html, "report");
    onlyOutputs(1);
    EXPECT_TRUE(fs::is_directory(out / "_Images"));
    EXPECT_TRUE(fs::is_directory(out / "_Files"));
    for (int p = 1; p <= pages_; ++p) {
        SCOPED_TRACE(p);
        std::string page = readFile(out / ("Page_" + std::to_string(p) + ".html"));
        for (const char* text : {"Tessera Report", ">First<", ">Prior<", ">Next<", ">Last<",
                                 "Select Page", ">Load Page<"})
            EXPECT_NE(page.find(text), std::string::npos) << text;
        EXPECT_EQ(page.find("SYSTEM DATE"), std::string::npos);
    }
    // A browser opening the folder starts on the first page, with its navigation.
    EXPECT_EQ(readFile(out / "index.html"), readFile(out / "Page_1.html"));
    std::string first = readFile(out / "Page_2.html");
    // The customer's name is on the second page and its ampersand must be escaped.
    EXPECT_NE(first.find("Crane &amp; Sons"), std::string::npos);
    // The script is told the same number of pages as the engine counted.
    EXPECT_NE(readFile(out / "_Files/pages.js").find("var pageCount = " + std::to_string(pages_)),
              std::string::npos);
}

TEST_F(Outputs, ParseFormatKnowsEveryName) {
    for (const char* name : {"pdf", "png", "print", "html", "xml", "text", "xlsx", "csv"})
        EXPECT_TRUE(parseFormat(name).has_value()) << name;
    EXPECT_FALSE(parseFormat("doc").has_value());
}

}  // namespace
}  // namespace sa::report

namespace sa::report {
namespace {

// Boxes, shades, check boxes and radio buttons on the character grid.
TEST(TextGrid, BoxesShadesAndButtons) {
    // With a column and a row of one unit each and no margin, the measures below are character
    // positions.
    Layout layout{.width = 30, .marginMm = 0};
    layout.text = {.columnWidth = 1, .rowHeight = 1, .pageLength = 6};
    Band band{.height = 6};
    // A box of width 4 and height 2 takes five columns and three rows, since both of its edges are
    // drawn. Steps of 5 therefore put the boxes side by side without overlap, and shade 1 is the
    // darkest.
    for (int shade = 1; shade <= 4; ++shade)
        band.controls.push_back({.kind = Kind::Box,
                                 .left = 5.0 * (shade - 1),
                                 .width = 4,
                                 .height = 2,
                                 .shade = shade});
    band.controls.push_back(
        {.kind = Kind::Check, .left = 0, .top = 3, .text = "On", .field = "on"});
    // Without a text the button stands alone, with no blank after it.
    band.controls.push_back({.kind = Kind::Check, .left = 8, .top = 3, .field = "off"});
    band.controls.push_back(
        {.kind = Kind::Radio, .left = 12, .top = 3, .text = "A", .field = "on"});
    band.controls.push_back({.kind = Kind::Radio, .left = 18, .top = 3, .field = "off"});
    band.controls.push_back({.kind = Kind::Line, .left = 0, .top = 4, .width = 6});
    // A height and no width makes an upright line: column 25 in rows 0 and 1.
    band.controls.push_back({.kind = Kind::Line, .left = 25, .top = 0, .height = 2});
    layout.details = {band};
    char pattern[] = "/tmp/sa-report-grid-XXXXXX";
    fs::path dir = mkdtemp(pattern);
    {
        auto out = makeText((dir / "grid.txt").string());
        Engine engine(layout, *out);
        Record& r = engine.record();
        // One field serves both kinds of button: 1 marks it and 0 leaves it open.
        r.set("on", Decimal(1)).set("off", Decimal(0));
        engine.detail(r);
        engine.finish();
    }
    std::string text = readFile(dir / "grid.txt");
    fs::remove_all(dir);
    // Rows end at their last mark, without trailing blanks, and the sixth is printed empty because
    // the page length is six rows.
    EXPECT_EQ(
        text,
        "/---\\/---\\/---\\/---\\     |\n"
        "|\u2588\u2588\u2588||\u2593\u2593\u2593||\u2592\u2592\u2592||\u2591\u2591\u2591|     |\n"
        "\\---/\\---/\\---/\\---/     |\n"
        "[X] On  [_] (*) A (_)\n"
        "------\n"
        "\n");
}

}  // namespace
}  // namespace sa::report

namespace sa::report {
namespace {

// A rule never prints over a value: it moves to the empty row on its side,
// or onto a line of its own there; a fixed page length stays fixed. A
// caption may sit on its rule.
TEST(TextGrid, RulesKeepOffTheValues) {
    struct Case {
        const char* name;
        double ruleTop;
        std::vector<double> valueTops;
        const char* page;
    };
    // A rule at 1.6 lies just above the value in row 2 and one at 2.4 just below it, so they give
    // way in different directions. With row 1 empty the first moves there; with row 1 taken it
    // gets a line of its own, and an empty row at the foot of the page is dropped to keep six.
    const Case cases[] = {
        {"the row above is empty", 1.6, {2, 3}, "\n----------\n  7\n  7\n\n\n"},
        {"a line of its own above", 1.6, {1, 2, 3}, "\n  7\n----------\n  7\n  7\n\n"},
        {"a line of its own below", 2.4, {1, 2, 3}, "\n  7\n  7\n----------\n  7\n\n"},
        {"a caption on its rule", 4, {1}, "\n  7\n\n\n---MTD----\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout{.width = 10, .marginMm = 0};
        layout.text = {.columnWidth = 1, .rowHeight = 1, .pageLength = 6};
        Band band{.height = 6};
        for (double top : c.valueTops)
            band.controls.push_back(
                {.kind = Kind::Value, .left = 0, .top = top, .width = 3, .field = "n"});
        band.controls.push_back({.kind = Kind::Line, .left = 0, .top = c.ruleTop, .width = 10});
        // Only the last case has a caption, in the same row as its rule. It replaces the dashes in
        // columns 3 to 5 and the rule stays where it is.
        if (c.ruleTop == 4)
            band.controls.push_back({.kind = Kind::Text, .left = 3, .top = 4, .text = "MTD"});
        layout.details = {band};
        char pattern[] = "/tmp/sa-report-rule-XXXXXX";
        fs::path dir = mkdtemp(pattern);
        {
            auto out = makeText((dir / "rule.txt").string());
            Engine engine(layout, *out);
            // The value is set to the right in its three columns, hence the two blanks before the
            // 7.
            engine.record().set("n", Decimal(7));
            engine.detail(engine.record());
            engine.finish();
        }
        std::string text = readFile(dir / "rule.txt");
        // Removed before the comparison, so the folder is gone whatever the result.
        fs::remove_all(dir);
        EXPECT_EQ(text, c.page);
    }
}

}  // namespace
}  // namespace sa::report
