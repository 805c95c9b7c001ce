#pragma once
// The suite's data files as data: each file with its prefix, fields (type,
// length or digits and places) and keys (components, uniqueness, direction).
// The database schema, the record buffers, import and export and the report
// views are all made from this one declaration.
//
// Names: a file by its name ("ANALYSIS", "CUSALIAS"); a field or key by its
// file's prefix, a colon and its name ("ANS:EOY", "ANS:ANALYSIS_KEY"). In the
// database a table is named as the file, a column as the field without its
// prefix, an index exactly as the key ("ANS:ANALYSIS_KEY", quoted).
//
// Every table also has the column ROW_ID (INTEGER PRIMARY KEY): the record's
// identity, the last component of every key order. It is not a field.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/decimal.h"

namespace sa::data {

enum class FieldType : std::uint8_t {
    String,   // `length` characters, stored without trailing blanks, byte-wise order
    Decimal,  // `spec` digits.places, stored as an exact scaled integer
    Long,     // 32-bit signed
    Date,     // day number in a long (0 = no date)
    Byte,     // 0..255
};

struct FieldDecl {
    std::string name;  // without prefix: "AMT_P01"
    FieldType type = FieldType::String;
    int length = 0;       // String: characters (UTF-8 code points)
    FieldSpec spec{};     // Decimal: digits and places
    std::string initial;  // value after a clear and for an import without the column,
                          // in the import text form; empty: blank or zero
};

struct KeyDecl {
    std::string name;         // without prefix: "ANALYSIS_KEY"
    std::vector<int> fields;  // field indexes of the owning file, major first
    bool unique = false;
    bool descending = false;  // every component descending (`ANP:EOYD_KEY`)
};

struct FileDecl {
    std::string name;    // "CUSALIAS"
    std::string prefix;  // "CSA"
    std::string table;   // the stored table: the name, or the main file of an alias
    bool alias = false;  // a second buffer over `table`, with its own keys
    // Its records are added into in place again and again (the analysis).
    bool rewritten = false;
    std::vector<FieldDecl> fields;
    std::vector<KeyDecl> keys;

    // -1 when there is no such field or key. Accepts "EOY" or "ANS:EOY"
    // (a wrong prefix gives -1).
    int fieldIndex(std::string_view name) const;
    int keyIndex(std::string_view name) const;
    // "ANS:EOY", "ANS:ANALYSIS_KEY"
    std::string fieldName(int field) const;
    std::string keyName(int key) const;
    // The order of export and of "every record": the first unique key, else
    // the first key, else -1 (row id order).
    int primaryKey() const;
};

// A file's field that matches a field of another file ("ANS:SUPCUSNO" to
// "CUS:CUSNO"): the files a relation manager opens together and the outer
// joins of a view. The related field is the sole component of a unique key.
struct RelationDecl {
    int file = -1;
    int field = -1;
    int related = -1;
    int relatedField = -1;
};

// Every declared file: the 45 files of the module start-up, in that order
// (`CONTROL` ... `SUPALIAS`). Indexes into this list are the file ids used
// everywhere in this layer.
std::span<const FileDecl> files();
std::span<const RelationDecl> relations();

// -1 when unknown. By file name ("CUSTOMER") or by prefix ("CUS").
int fileIndex(std::string_view nameOrPrefix);
// -1 when unknown. By file name in any case ("customer"), as users type it.
int fileIndexAnyCase(std::string_view name);

// The main files (no aliases), each after every file its relations name
// (CUSGROUP before CUSTOMER before INHEAD before INLINE), otherwise in
// declaration order: the order a whole company is imported in.
std::vector<int> dependencyOrder();

// The schema version written into every company file (PRAGMA user_version)
// and the application id that marks a file as an SA company.
inline constexpr int kSchemaVersion = 2;
inline constexpr std::int32_t kApplicationId = 0x53414442;  // "SADB"

}  // namespace sa::data
