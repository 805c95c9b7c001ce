#pragma once
// Every text the analysis update shows: window texts, questions, progress
// texts, messages and their captions. They are the interface (tests, the batch
// face and translations match them byte for byte), so nothing else spells them.
#include <cstdint>
#include <string>
#include <string_view>

namespace sa::update::text {

// The procedure and its settings section.
inline constexpr std::string_view kProcedureName = "Win_AnalysisUpdate";
inline constexpr std::string_view kSettingsName = "Win_AnalysisUpdate";

// Main window.
inline constexpr std::string_view kWindowCaption = "Sales Update Processing";
inline constexpr std::string_view kHelpTopic = "~End_of_Period_Processing";
inline constexpr std::string_view kBackgroundPicture = "Panel.jpg";
inline constexpr std::string_view kWindowFont = "MS Sans Serif";
inline constexpr std::string_view kWarningLine1 =
    "This option reorganises files in a substantial way.  There is no way to";
inline constexpr std::string_view kWarningLine2 = "undo this without restoring from backup.";
inline constexpr std::string_view kImportant = "Important !";
inline constexpr std::string_view kBeforeProceeding = "Before proceeding you should:";
inline constexpr std::string_view kEnsureNoOtherUsers =
    "1. Ensure no other users are using the program.";
inline constexpr std::string_view kBackupDataFiles = "2. Backup your data files.";
inline constexpr std::string_view kOkButton = "OK";
inline constexpr std::string_view kOkIcon = "OK.ICO";
inline constexpr std::string_view kHelpButton = "&Help";
inline constexpr std::string_view kHelpIcon = "HELP.ICO";
inline constexpr std::string_view kExitButton = "E&xit";
inline constexpr std::string_view kExitIcon = "CANCEL.ICO";

// Progress window.
inline constexpr std::string_view kProgressCaption = "Processing";
inline constexpr std::string_view kProgressStart = "Processing Files";
inline constexpr std::string_view kProcessingInhead = "Processing INHEAD ";
inline constexpr std::string_view kProcessingSupphead = "Processing SUPPHEAD ";
inline constexpr std::string_view kProcessingAnalysis = "Processing ANALYSIS ";

// Questions (Yes/No, default Yes, information icon).
inline constexpr std::string_view kQuestionCaption = "Warning !";
inline constexpr std::string_view kSalesQuestion =
    "Proceed with Sales Update ? \n   Press YES  to proceed. Press NO to Abandon";
inline constexpr std::string_view kPurchasesQuestion =
    "Proceed with Purchases Update ? \n   Press YES  to proceed. Press NO to Abandon";

// Captions of the messages below.
inline constexpr std::string_view kWarningCaption = "Warning";
inline constexpr std::string_view kPostErrorCaption = "Post Error";

// Start-up ("Warning").
inline constexpr std::string_view kControlFileProblem = "There is a problem with the CONTROL file";
inline constexpr std::string_view kFinancialYearNotValid =
    "The financial year in the CONTROL file is not valid";
inline constexpr std::string_view kAlreadyRunning = "The analysis update is already running";
inline constexpr std::string_view kResetRunning =
    "Reset ALL Totals is running: try the update again when it has finished.";
// No caption.
inline constexpr std::string_view kAnalysisPeriodAddFailed = "Failed to add Analysis Period";

// Posting ("Post Error", information icon; the missing party with a beep).
inline constexpr std::string_view kCustomerNotFound = "Customer NOT found";
inline constexpr std::string_view kSupplierNotFound = "SUPPLIER NOT found";
inline constexpr std::string_view kProductNotFound = "Product NOT found";
// Before posting, when every line would be skipped ("Post Error").
inline constexpr std::string_view kProductFileEmpty =
    "The PRODUCT file is empty: import the products before posting";
// Write failures (no caption).
inline constexpr std::string_view kInsertAnalysisFailed = "INSERT ANALYSIS RECORD FAILED!";
inline constexpr std::string_view kUpdateAnalysisFailed = "UPDATE ANALYSIS RECORD FAILED!";
inline constexpr std::string_view kFlagUpdateFailed = "ANALYSIS FLAG UPDATE FAILED";
inline constexpr std::string_view kPutControlError = "PUT CONTROL ERROR";

// "Analysis value too large: invoice DOCNO, product PROCODE, MEASURE" ("Post Error").
inline constexpr std::string_view kAnalysisValueTooLargeCaption = kPostErrorCaption;
// "Control total too large: Sales MEASURE" or "... Purchases MEASURE" ("Post Error").
inline constexpr std::string_view kControlTotalTooLargeCaption = kPostErrorCaption;

// The kind words of the control total message.
inline constexpr std::string_view kSalesWord = "Sales";
inline constexpr std::string_view kPurchasesWord = "Purchases";

// The measure words of the overflow messages, in the order of the bucket
// families QTY, AMT, NET, DIS, COS.
inline constexpr std::string_view kMeasureWords[5] = {"quantity", "gross", "net", "discount",
                                                      "cost"};

inline std::string processingInhead(std::int32_t docno) {
    return std::string(kProcessingInhead) + std::to_string(docno);
}
inline std::string processingSupphead(std::int32_t docno) {
    return std::string(kProcessingSupphead) + std::to_string(docno);
}
// `eoy` as held in the record: the six characters of the analysis year.
inline std::string processingAnalysis(std::string_view eoy) {
    return std::string(kProcessingAnalysis) + std::string(eoy);
}
inline std::string analysisValueTooLarge(std::int32_t docno, std::string_view procode,
                                         std::string_view measure) {
    return "Analysis value too large: invoice " + std::to_string(docno) + ", product " +
           std::string(procode) + ", " + std::string(measure);
}
// `kind` is kSalesWord or kPurchasesWord.
inline std::string controlTotalTooLarge(std::string_view kind, std::string_view measure) {
    return "Control total too large: " + std::string(kind) + " " + std::string(measure);
}

}  // namespace sa::update::text
