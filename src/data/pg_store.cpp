// The PostgreSQL store.
#include "data/store.h"

namespace sa::data::detail {
namespace {

// Never repeats the name: a URL may carry a password.
class RefusedBackend final : public Backend {
  public:
    void setUp(const std::string&, const CompanyOptions&) const override {
        throw CompanyError("PostgreSQL companies are not supported by this build");
    }
    std::unique_ptr<Store> connect(const std::string& name, const CompanyOptions& options,
                                   std::uint64_t) const override {
        setUp(name, options);
        return nullptr;
    }
    std::unique_ptr<HeldLock> runLock(const std::string&, const std::string&) const override {
        return nullptr;
    }
    std::string display(const std::string&) const override { return "PostgreSQL"; }
};

}  // namespace

const Backend& postgresBackend() {
    static const RefusedBackend backend;
    return backend;
}

}  // namespace sa::data::detail
