// Translations read from the company: ANYTEXTLOCAL for a window's own texts,
// ANYTEXTGLOBAL for the suite's, by language; the rest shows as written.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/company.h"
#include "data/record.h"
#include "module/data_translations.h"
#include "platform/core/translation.h"

namespace {

namespace fs = std::filesystem;

void addTranslation(const char* prefix, const char* language, const char* text,
                    const char* translated) {
    const std::string p(prefix);
    sa::data::Buffer& buffer = sa::data::buffer(sa::data::file(p));
    buffer.clear();
    buffer.setText(sa::data::field(p + ":LANGUAGE"), language);
    buffer.setText(sa::data::field(p + ":TEXT"), text);
    buffer.setText(sa::data::field(p + ":TRANSLATION"), translated);
    ASSERT_EQ(buffer.insert(), sa::data::Result::Ok) << buffer.lastError();
}

TEST(DataTranslations, LocalThenGlobalThenAsWritten) {
    std::string pattern = (fs::temp_directory_path() / "sa-anytext-XXXXXX").string();
    fs::path dir = mkdtemp(pattern.data());
    sa::data::openCompany((dir / "company.db").string(), {.createIfMissing = true});
    addTranslation("ATG", "de", "Warning", "Warnung");
    addTranslation("ATG", "de", "E&xit", "&Beenden");
    addTranslation("ATL", "de", "E&xit", "&Ende");

    sa::setTranslationSource(std::make_shared<sa::module::DataTranslationSource>());
    sa::setTranslationLanguage("de");
    sa::AnyText window("Win_AnalysisUpdate");
    const std::string tooLong(300, 'x');
    struct Case {
        const char* name;
        const char* text;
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
    sa::setTranslationLanguage("fr");
    EXPECT_EQ(window.translate("Warning"), "Warning");

    sa::setTranslationLanguage("");
    sa::setTranslationSource(nullptr);
    sa::data::closeThreadConnection();
    fs::remove_all(dir);
}

}  // namespace
