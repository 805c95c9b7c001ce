#pragma once
// Translations from the company's files: a window's own texts from
// ANYTEXTLOCAL, the suite's from ANYTEXTGLOBAL, by language and text.
#include <string>
#include <vector>

#include "platform/core/translation.h"

namespace sa::module {

class DataTranslationSource : public TranslationSource {
  public:
    // Reads with the calling thread's buffers; a company that cannot be read
    // (none open, a file missing) gives no translation: the text shows as written.
    std::optional<std::string> find(std::string_view language, std::string_view scope,
                                    std::string_view text) override;
    // A window's translations (a scope) go to ANYTEXTLOCAL, the suite's (no
    // scope) to ANYTEXTGLOBAL, one row per language and text, all in one
    // transaction on the calling thread's connection: a refused entry (a
    // text longer than the file holds, a lock held too long) leaves the
    // file as it was and throws TranslationError naming the file and text.
    void save(std::string_view language, std::string_view scope,
              const std::vector<TranslationEntry>& entries) override;
};

// The languages ANYTEXTLOCAL and ANYTEXTGLOBAL hold texts for, sorted;
// none when the company cannot be read.
std::vector<std::string> translationLanguages();

}  // namespace sa::module
