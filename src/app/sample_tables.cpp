/*
 * Expands a short list of table and column names into full column descriptions, with types,
 * lengths, digits and places taken from the data schema. makeTables() looks up each listed table
 * and asks declared() for its columns, unrolling a name that ends in a star into twelve.
 * sampleTables() keeps the result for the rest of the process. A name the schema lacks ends in
 * std::logic_error.
 */
#include <stdexcept>

#include "app/sample_company.h"
#include "data/schema.h"

namespace sa::app {
namespace {

// The columns each file of the sample fills, in the order written; types
// and sizes come from the data files' declarations. "STEM*" stands for the
// twelve buckets STEM01 .. STEM12.
struct Written {
    const char* table;
    std::vector<const char*> columns;
};

// The order of names is the order of the CSV header and of the values each row must supply, so
// moving a name here means moving its value where the rows are written. CsvFile checks type and
// fit only: it cannot notice two swapped columns of the same type and size.
const std::vector<Written> kWritten = {
    {"CONTROL",
     {"CONAME",        "PERIOD",        "SYSDATE",       "EOMDATE",       "YEARSTART",
      "YEAREND",       "TY_SALES_QTY",  "TY_SALES_AMT",  "TY_SALES_NET",  "TY_SALES_DIS",
      "TY_SALES_COS",  "MTD_SALES_QTY", "MTD_SALES_AMT", "MTD_SALES_NET", "MTD_SALES_DIS",
      "MTD_SALES_COS", "TY_PURCH_QTY",  "TY_PURCH_AMT",  "TY_PURCH_NET",  "TY_PURCH_DIS",
      "TY_PURCH_COP",  "MTD_PURCH_QTY", "MTD_PURCH_AMT", "MTD_PURCH_NET", "MTD_PURCH_DIS",
      "MTD_PURCH_COP"}},
    {"CUSGROUP", {"CGRCODE", "DESC"}},
    {"SUPGROUP", {"SGRCODE", "DESC"}},
    {"PROGROUP", {"PGRCODE", "DESC"}},
    {"CUSTOMER",
     {"CUSNO", "ID", "NAME", "ALPHA", "CGRCODE", "BALANCE_1", "BALANCE_2", "BALANCE_3", "BALANCE_4",
      "MTDQTY", "YTDQTY", "YTDAMT", "LYRAMT", "AMT_P*", "NET_P*", "LY_QTY_P*", "LY_AMT_P*"}},
    {"SUPPLIER",
     {"SUPNO", "ID", "NAME", "ALPHA", "SGRCODE", "BALANCE_1", "BALANCE_2", "BALANCE_3", "BALANCE_4",
      "NET_P*", "LY_QTY_P*", "LY_AMT_P*"}},
    {"PRODUCT",
     {"PROCODE", "DESC", "ALPHA", "LONGDESC", "PGRCODE", "PURCH_ANALYSIS", "MTDQTY_SALES",
      "MTDAMT_SALES", "YTDQTY_SALES", "YTDAMT_SALES", "SALES_AMT_P*", "PURCH_AMT_P*",
      "LY_SALES_QTY_P*", "LY_SALES_AMT_P*"}},
    {"INHEAD", {"INHNO", "DOCNO", "DOCTYPE", "CUSNO", "DATE", "TYPE", "READY", "SAUPDATED"}},
    {"INLINE", {"INHNO", "PROCODE", "QTY", "PRICE", "DISCOUNT", "TAX", "COST"}},
    {"SUPPHEAD", {"INHNO", "DOCNO", "DOCTYPE", "SUPNO", "DATE", "READY", "PAUPDATED"}},
    {"SUPPLINE", {"INHNO", "PROCODE", "QTY", "PRICE", "DISCOUNT", "TAX", "COST"}},
};

SampleColumn declared(const data::FileDecl& file, const std::string& name) {
    int index = file.fieldIndex(name);
    if (index < 0)
        throw std::logic_error("sample: the file " + file.name + " declares no field " + name);
    const data::FieldDecl& field = file.fields[static_cast<std::size_t>(index)];
    switch (field.type) {
        case data::FieldType::String:
            return {name, SampleColumnType::String, field.length, 0};
        case data::FieldType::Decimal:
            // Digits travel in size and places in places, which CsvFile turns back into a
            // FieldSpec; the types below leave both at 0.
            return {name, SampleColumnType::Decimal, field.spec.digits, field.spec.places};
        case data::FieldType::Long:
            return {name, SampleColumnType::Long, 0, 0};
        case data::FieldType::Date:
            return {name, SampleColumnType::Date, 0, 0};
        case data::FieldType::Byte:
            return {name, SampleColumnType::Byte, 0, 0};
    }
    // Reached only when the type is none of the five cases; a new schema type needs a case here
    // and a value in SampleColumnType.
    throw std::logic_error("sample: field " + file.fieldName(index) + " of an unknown type");
}

std::vector<SampleTable> makeTables() {
    std::vector<SampleTable> tables;
    for (const Written& written : kWritten) {
        int index = data::fileIndex(written.table);
        if (index < 0)
            throw std::logic_error(std::string("sample: no data file ") + written.table);
        const data::FileDecl& file = data::files()[static_cast<std::size_t>(index)];
        SampleTable table{file.name, file.prefix, {}};
        for (std::string name : written.columns) {
            if (name.back() != '*') {
                table.columns.push_back(declared(file, name));
                continue;
            }
            name.pop_back();
            // Both digits are built by hand to keep the leading zero: for AMT_P*, k = 7 gives
            // AMT_P07 and k = 12 gives AMT_P12.
            for (int k = 1; k <= 12; ++k)
                table.columns.push_back(declared(file, name + static_cast<char>('0' + k / 10) +
                                                           static_cast<char>('0' + k % 10)));
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace

std::span<const SampleTable> sampleTables() {
    // Built once, on the first call, even when several threads arrive together; if makeTables()
    // throws, the next call tries again. CsvFile holds a reference to its table, which stays valid
    // because this vector is not changed after it is built.
    static const std::vector<SampleTable> tables = makeTables();
    return tables;
}

}  // namespace sa::app
