#pragma once
// Reading report files back as a reader would: the CSV's fields and the XLSX
// sheet's cells (from the zip's own XML), row by row, the XML output's bands
// in print order, and a table cell against the text the page printed.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "support/csv.h"

namespace sa::report::testing {

using TableRow = std::vector<std::string>;

using sa::test::readCsv;

inline std::string zipEntry(const std::string& path, const char* name) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (z == nullptr)
        return {};
    std::string data;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        data.resize(st.size);
        zip_file_t* f = zip_fopen(z, name, 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
    }
    zip_close(z);
    return data;
}

inline std::string unescapeXml(std::string s) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities)
        for (std::size_t at = s.find(entity); at != std::string::npos; at = s.find(entity, at + 1))
            s.replace(at, std::string(entity).size(), plain);
    return s;
}

// The sheet's rows, each cell at its column ("B" is 1); blank where none.
inline std::vector<TableRow> readXlsx(const std::string& path) {
    std::string xml = zipEntry(path, "xl/worksheets/sheet1.xml");
    static const std::regex row(R"(<row [^>]*>([\s\S]*?)</row>)");
    static const std::regex cell(R"(<c r="([A-Z]+)\d+"[^>]*>([\s\S]*?)</c>)");
    static const std::regex value(R"(<(?:v|t)[^>]*>([^<]*)</(?:v|t)>)");
    std::vector<TableRow> rows;
    for (auto r = std::sregex_iterator(xml.begin(), xml.end(), row); r != std::sregex_iterator();
         ++r) {
        TableRow cells;
        std::string inner = (*r)[1];
        for (auto c = std::sregex_iterator(inner.begin(), inner.end(), cell);
             c != std::sregex_iterator(); ++c) {
            std::size_t column = 0;
            for (char letter : (*c)[1].str())
                column = column * 26 + static_cast<std::size_t>(letter - 'A' + 1);
            std::smatch v;
            std::string body = (*c)[2];
            if (column > cells.size())
                cells.resize(column);
            if (std::regex_search(body, v, value))
                cells[column - 1] = unescapeXml(v[1]);
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// One band of the XML output (one per line): its name and its labelled texts.
struct PrintedBand {
    std::string name;
    std::map<std::string, std::string> values;
};

inline std::vector<PrintedBand> readXmlBands(const std::string& xml) {
    static const std::regex band(R"(^\s*<([A-Za-z0-9]+)>(.*)</\1>\r?$)");
    static const std::regex child(R"(<([A-Za-z0-9:_]+)>([^<]*)</\1>)");
    std::vector<PrintedBand> bands;
    std::istringstream in(xml);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, band))
            continue;
        PrintedBand b{m[1], {}};
        std::string inner = m[2];
        for (auto c = std::sregex_iterator(inner.begin(), inner.end(), child);
             c != std::sregex_iterator(); ++c)
            b.values[(*c)[1]] = unescapeXml((*c)[2]);
        bands.push_back(std::move(b));
    }
    return bands;
}

// "$-1,276.02" -> "-1276.02"; "2.18965%" -> "2.18965".
inline std::string plainNumber(const std::string& printed) {
    std::string plain;
    for (char c : printed)
        if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            plain += c;
    return plain;
}

// A table cell holds the exact number that the page printed rounded: a blank
// (zero) as 0, a percentage as its fraction.
inline void expectCellShows(const std::string& cell, const std::string& printed) {
    if (printed.find('#') != std::string::npos)
        return;  // too wide for its picture: nothing printed to compare with
    ASSERT_FALSE(cell.empty()) << "printed " << printed;
    Decimal value = Decimal::parse(cell);
    if (printed.empty()) {
        EXPECT_TRUE(value.isZero()) << cell;
        return;
    }
    if (printed.find('%') != std::string::npos)
        value = value * Decimal(100);
    std::string plain = plainNumber(printed);
    auto dot = plain.find('.');
    int places = dot == std::string::npos ? 0 : static_cast<int>(plain.size() - dot - 1);
    EXPECT_EQ(value.toString(places), plain) << "cell " << cell << ", printed " << printed;
}

// The cell of `row` under `heading` in the table's first row.
inline std::string cellUnder(const std::vector<TableRow>& table, const TableRow& row,
                             const std::string& heading) {
    const TableRow& headings = table.at(0);
    auto at = std::find(headings.begin(), headings.end(), heading);
    EXPECT_NE(at, headings.end()) << "no column " << heading;
    auto i = static_cast<std::size_t>(at - headings.begin());
    return i < row.size() ? row[i] : std::string();
}

}  // namespace sa::report::testing
