#pragma once
// Translations from the company's files: a window's own texts from
// ANYTEXTLOCAL, the suite's from ANYTEXTGLOBAL, by language and text.
#include "platform/core/translation.h"

namespace sa::module {

class DataTranslationSource : public TranslationSource {
  public:
    // Reads with the calling thread's buffers; a company that cannot be read
    // (none open, a file missing) gives no translation: the text shows as written.
    std::optional<std::string> find(std::string_view language, std::string_view scope,
                                    std::string_view text) override;
};

}  // namespace sa::module
