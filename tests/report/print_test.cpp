// Printing for real: a private CUPS server on a loopback port, with a queue
// whose device is a file; and clear errors, never a hang, without one.
#include <gtest/gtest.h>

#include <iostream>

#include "report/sample.h"
#include "support/cups_server.h"
#include "support/files.h"

namespace sa::report {
namespace {

using testing::runSample;
using testing::sampleLayout;

int pagesIn(const std::string& pdf) {
    int n = 0;
    for (std::size_t i = pdf.find("/Type /Page"); i != std::string::npos;
         i = pdf.find("/Type /Page", i + 1))
        if (pdf.compare(i, 12, "/Type /Pages") != 0)
            ++n;
    return n;
}

class Printing : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!cups_.missing().empty())
            GTEST_SKIP() << cups_.missing();
        server_ = cups_.server();
    }

    std::string printedDocument() { return cups_.printed("sa-file"); }

    sa::test::PrivateCups cups_;
    std::string server_;
};

TEST_F(Printing, TheNamedQueueGetsEveryPage) {
    auto printer = makePrinter({.queue = "sa-file", .server = server_});
    Result r = runSample(sampleLayout(), *printer);
    ASSERT_EQ(r.outcome, Outcome::Done);
    std::string doc = printedDocument();
    ASSERT_EQ(doc.rfind("%PDF-", 0), 0u) << "nothing reached " << cups_.folder();
    EXPECT_EQ(pagesIn(doc), r.pages);
}

// The copies the print dialog settled go with the job; one copy is the
// server's default and is not named.
TEST_F(Printing, CopiesGoWithTheJob) {
    for (int copies : {1, 3}) {
        auto printer = makePrinter({.queue = "sa-file", .server = server_, .copies = copies});
        ASSERT_EQ(runSample(sampleLayout(), *printer).outcome, Outcome::Done);
    }
    ASSERT_EQ(cups_.jobs("sa-file", 2), 2);
    const std::string attributes = cups_.jobAttributes("sa-file");
    const auto named = attributes.find("copies");
    ASSERT_NE(named, std::string::npos);
    // IPP: the name, then the value's length (4) and the integer itself.
    EXPECT_EQ(attributes.substr(named + 6, 6), std::string("\0\4\0\0\0\3", 6));
    EXPECT_EQ(attributes.find("copies", named + 1), std::string::npos);
}

TEST_F(Printing, TheDefaultQueueWhenNoneIsNamed) {
    auto printer = makePrinter({.server = server_});
    Result r = runSample(sampleLayout(), *printer);
    ASSERT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(pagesIn(printedDocument()), r.pages);
}

TEST_F(Printing, AnUnknownQueueIsNamed) {
    auto printer = makePrinter({.queue = "no-such-queue", .server = server_});
    try {
        runSample(sampleLayout(), *printer);
        FAIL() << "printed to a queue that does not exist";
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-queue"), std::string::npos) << e.what();
    }
}

struct NoServer {
    const char* name;
    bool listening;  // a port that accepts and then never answers
};

TEST(PrintingWithoutServer, AClearErrorAndNoHang) {
    const NoServer cases[] = {{"nothing listening", false}, {"a server that never answers", true}};
    for (const NoServer& c : cases) {
        SCOPED_TRACE(c.name);
        sa::test::LoopbackSocket socket(c.listening);
        std::string server = "127.0.0.1:" + std::to_string(socket.port);
        auto printer = makePrinter({.server = server, .timeoutMs = 1000});
        try {
            runSample(sampleLayout(), *printer);
            FAIL() << "no error";
        } catch (const ReportError& e) {
            std::string what = e.what();
            EXPECT_EQ(what.rfind("Cannot print", 0), 0u) << what;
            EXPECT_NE(what.find(server), std::string::npos) << what;
            std::cout << "  " << c.name << ": " << what << "\n";
        }
    }
}

}  // namespace
}  // namespace sa::report
