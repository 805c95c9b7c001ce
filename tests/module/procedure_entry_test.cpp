// Exported procedures never let an exception out into the host.
#include <gtest/gtest.h>

#include <stdexcept>

#include "module/procedure_entry.h"
#include "platform/core/error.h"
#include "platform/core/threads.h"

namespace {

// Keeps each report as "caption: text" in call order, so the test can check both the count and the
// exact wording.
class Collect : public sa::ErrorClass::Reporter {
  public:
    void showError(const std::string& caption, const std::string& text) override {
        shown.push_back(caption + ": " + text);
    }
    std::vector<std::string> shown;
};

TEST(ProcedureEntry, AnEscapingErrorIsReportedAndTheProcedureCancelled) {
    sa::ErrorClass errors;
    Collect collect;
    errors.setReporter(&collect);
    sa::setCurrentErrors(&errors);
    // Starts from RequestCompleted so that the later RequestCancelled can only come from the
    // failed run.
    sa::globalResponse() = sa::Response::RequestCompleted;
    EXPECT_NO_THROW(sa::module::runProcedure(
        "Rpt_CustomerAnalysis", [] { throw std::runtime_error("CONTROL: disk I/O error"); }));
    EXPECT_EQ(sa::globalResponse(), sa::Response::RequestCancelled);
    ASSERT_EQ(collect.shown.size(), 1u);
    EXPECT_EQ(collect.shown[0], "Error: CONTROL: disk I/O error Procedure: Rpt_CustomerAnalysis");
    // The procedure name was in the reported text, yet it is gone again once runProcedure returns,
    // even after an exception.
    EXPECT_EQ(errors.procedureName(), "");

    bool ran = false;
    sa::module::runProcedure("Win_Reindex", [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(collect.shown.size(), 1u);
    // errors is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    sa::setCurrentErrors(nullptr);
    sa::globalResponse() = sa::Response::None;
}

}  // namespace
