// The layer rule of src/: a file includes only the layers its folder may use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "house/layer_check.h"
#include "support/files.h"

namespace sa::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

TEST(Layers, EverySourceFileIncludesOnlyWhatItsLayerMayUse) {
    LayerRules rules = LayerRules::parse(readFile(SA_SOURCE_DIR "/tests/house/layers.txt"));
    // A table of nothing but comments parses without error, so this stops before the check lists
    // every source file as a problem.
    ASSERT_FALSE(rules.uses.empty());
    auto problems = rules.check(SA_SOURCE_DIR "/src");
    EXPECT_THAT(problems, IsEmpty())
        << joined(problems) << "(the allowed uses are in tests/house/layers.txt)";
}

// The rows differ so that the cases can tell them apart: app may use one header of module but not
// the whole layer, core may use nothing outside itself, and module has no library.
const char* kTable = R"(# a small tree
core:
data:   core <soci/
gui:    core <Q
app:    core data gui module/export_table.h <Q
module: core data
)";

// Each case adds one file to a small tree of five headers and compares what the check reports for
// it.
TEST(Layers, FindsEachKindOfWrongInclude) {
    struct Case {
        const char* file;
        const char* text;
        // Part of the expected line. A case that sets it must give exactly one problem, so a
        // second report fails it too.
        const char* problem;  // empty: allowed
    };
    const Case cases[] = {
        {"data/a.cpp", "#include \"core/x.h\"\n", ""},
        {"data/a.cpp", "// lower\n#include \"app/y.h\"\n",
         "src/data/a.cpp:2: includes \"app/y.h\" of layer app, which data may not use"},
        {"data/a.cpp", "#  include \"data/b.h\"\n#include \"b.h\"\n", ""},
        {"data/a.cpp", "#include \"../app/y.h\"\n", "of layer app, which data may not use"},
        {"data/pg/a.cpp", "#include \"data/b.h\"\n#include \"core/x.h\"\n", ""},
        {"data/pg/a.cpp", "#include \"module/lifecycle.h\"\n",
         "src/data/pg/a.cpp:1: includes \"module/lifecycle.h\" of layer module, which data"},
        {"app/a.cpp", "#include \"module/export_table.h\"\n", ""},
        {"app/a.cpp", "#include \"module/lifecycle.h\"\n", "which app may not use"},
        {"app/a.cpp", "#include \"not/ours.h\"\n#include <vector>\n#include <QWidget>\n", ""},
        {"data/a.cpp", "#include <soci/soci.h>\n#include <queue>\n", ""},
        {"core/a.h", "#include <soci/soci.h>\n",
         "src/core/a.h:1: includes <soci/soci.h>, a library core may not use"},
        {"module/a.cpp", "#include <QtWidgets/QDialog>\n", "a library module may not use"},
        {"extra/a.cpp", "#include \"core/x.h\"\n", "src/extra/a.cpp: its folder is in no layer"},
    };
    LayerRules rules = LayerRules::parse(kTable);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + "\n" + c.text);
        TempDir tree("sa-layers");
        // These headers must exist on disk, because the check passes over a quoted include it
        // cannot find; "not/ours.h" is left out to show that. They include nothing, so every
        // problem comes from the case's own file.
        for (const char* header :
             {"core/x.h", "data/b.h", "app/y.h", "module/export_table.h", "module/lifecycle.h"})
            writeFile(tree.file("src/" + std::string(header)), "#pragma once\n");
        writeFile(tree.file("src/" + std::string(c.file)), c.text);
        auto problems = rules.check(tree.file("src"));
        if (*c.problem == '\0')
            EXPECT_THAT(problems, IsEmpty()) << joined(problems);
        else
            EXPECT_THAT(problems, ElementsAre(HasSubstr(c.problem)));
    }
}

TEST(Layers, RefusesATableItCannotRead) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c :
         {Case{"core:\ndata core\n", "line 2: a layer is written \"folder:\""},
          Case{"core:\n# note\ncore: data\n", "line 3: layer core is named twice"}}) {
        SCOPED_TRACE(c.text);
        try {
            LayerRules::parse(c.text);
            // Reached only when parse returns normally; without it, a table accepted by mistake
            // would pass the test.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

}  // namespace
}  // namespace sa::test
