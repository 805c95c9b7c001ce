// Translations read from the company: ANYTEXTLOCAL for a window's own texts,
// ANYTEXTGLOBAL for the suite's, by language; the rest shows as written.
#include <gtest/gtest.h>

#include "data/company.h"
#include "data/record.h"
#include "module/data_translations.h"
#include "platform/core/translation.h"
#include "support/company.h"

namespace {

// Inserts a row straight through the record buffer, without going through DataTranslationSource.
// The prefix picks both the file and its fields, so "ATG" leads to ATG:TEXT. A failed ASSERT
// leaves this helper but not the calling test.
void addTranslation(const char* prefix, const char* language, const char* text,
                    const char* translated) {
    const std::string p(prefix);
    sa::data::Buffer& buffer = sa::data::buffer(sa::data::file(p));
    // The buffer is obtained by reference and used again by the next call, so values left from an
    // earlier row are cleared first.
    buffer.clear();
    buffer.setText(sa::data::field(p + ":LANGUAGE"), language);
    buffer.setText(sa::data::field(p + ":TEXT"), text);
    buffer.setText(sa::data::field(p + ":TRANSLATION"), translated);
    ASSERT_EQ(buffer.insert(), sa::data::Result::Ok) << buffer.lastError();
}

TEST(DataTranslations, LocalThenGlobalThenAsWritten) {
    sa::test::FixtureCompany company("sa-anytext");
    addTranslation("ATG", "de", "Warning", "Warnung");
    addTranslation("ATG", "de", "E&xit", "&Beenden");
    // The same text now has a row in both files; the expected "&Ende" shows that the window's own
    // row wins.
    addTranslation("ATL", "de", "E&xit", "&Ende");

    sa::setTranslationSource(std::make_shared<sa::module::DataTranslationSource>());
    sa::setTranslationLanguage("de");
    sa::AnyText window("Win_AnalysisUpdate");
    const std::string tooLong(300, 'x');
    struct Case {
        const char* name;
        const char* text;
        // Null means that the text is expected back unchanged.
        const char* shown;
    };
    for (const auto& c : std::vector<Case>{
             {"the module's own translation", "E&xit", "&Ende"},
             {"the suite's translation", "Warning", "Warnung"},
             {"untranslated", "Important !", "Important !"},
             {"longer than the file holds", tooLong.c_str(), nullptr},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window.translate(c.text), c.shown ? c.shown : c.text);
    }
    EXPECT_EQ(sa::translate("E&xit"), "&Beenden");  // outside any window: the suite's
    // No rows exist for this language, so the German translation must not show through.
    sa::setTranslationLanguage("fr");
    EXPECT_EQ(window.translate("Warning"), "Warning");

    // Language and source are set for the whole process, so they are put back for later tests. The
    // connection is closed while the fixture company still exists.
    sa::setTranslationLanguage("");
    sa::setTranslationSource(nullptr);
    sa::data::closeThreadConnection();
}

// The editor's save: a window's translations into ANYTEXTLOCAL, the suite's
// into ANYTEXTGLOBAL, each save whole or not at all.
TEST(DataTranslations, SavedWholeOrNotAtAll) {
    sa::test::FixtureCompany company("sa-anytext");
    auto source = std::make_shared<sa::module::DataTranslationSource>();
    sa::setTranslationSource(source);
    sa::setTranslationLanguage("de");
    sa::AnyText window("Win_AnalysisUpdate");
    const auto local = sa::data::file("ATL");
    const auto global = sa::data::file("ATG");
    // Quotes and SQL in a text must be stored as plain data; the count of three below shows that
    // the table survived.
    const std::string quoted = "It's done'); DROP TABLE ANYTEXTLOCAL; --";

    window.save({{"E&xit", "&Ende"}, {"Warning", "Warnung"}, {quoted, "Fertig"}});
    EXPECT_EQ(window.translate("E&xit"), "&Ende");
    EXPECT_EQ(window.translate("Warning"), "Warnung");
    EXPECT_EQ(window.translate(quoted), "Fertig");
    EXPECT_EQ(sa::data::countRecords(local), 3);
    EXPECT_EQ(sa::data::countRecords(global), 0);

    // Changed, removed, and a removal of what was never kept.
    source->save("de", "Win_AnalysisUpdate",
                 {{"E&xit", "&Verlassen"}, {"Warning", ""}, {"Never kept", ""}});
    EXPECT_EQ(window.translate("E&xit"), "&Verlassen");
    EXPECT_EQ(window.translate("Warning"), "Warning");
    // Of three rows one was changed in place, one was removed by its empty translation, and the
    // removal of an unknown text did nothing, which leaves two.
    EXPECT_EQ(sa::data::countRecords(local), 2);

    // An empty window name sends the entries to the suite's file.
    source->save("de", "", {{"Warning", "Warnung"}});
    EXPECT_EQ(sa::data::countRecords(global), 1);
    EXPECT_EQ(window.translate("Warning"), "Warnung");  // the suite's, for every window

    const std::string tooLong(300, 'x');
    struct Refused {
        const char* name;
        std::string language;
        sa::TranslationEntry bad;
    };
    for (const auto& c : std::vector<Refused>{
             {"a text longer than the file holds", "de", {tooLong, "x"}},
             {"a translation longer than the file holds", "de", {"Print", tooLong}},
             {"a language longer than the file holds", "deutsch-schweiz", {"Print", "Drucken"}},
         }) {
        SCOPED_TRACE(c.name);
        try {
            // The good entry comes first, so it could already have been written when the bad one
            // fails; the save must then take it back.
            source->save(c.language, "Win_AnalysisUpdate", {{"Cancel", "Abbrechen"}, c.bad});
            ADD_FAILURE() << "saved";
        } catch (const sa::TranslationError& error) {
            EXPECT_NE(std::string(error.what()).find("ANYTEXTLOCAL"), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(window.translate("Cancel"), "Cancel");  // the good entry went with the bad
        EXPECT_EQ(sa::data::countRecords(local), 2);
        // A failed save must also end its transaction, or the next save would run inside it.
        EXPECT_EQ(sa::data::transactionDepth(), 0);
    }

    sa::setTranslationLanguage("");
    // Without a language there is nothing to file the entries under, so saving throws.
    EXPECT_THROW(window.save({{"Cancel", "Abbrechen"}}), sa::TranslationError);
    sa::setTranslationSource(nullptr);
    sa::data::closeThreadConnection();
}

}  // namespace
