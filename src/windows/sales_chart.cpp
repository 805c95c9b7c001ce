/*
 * Reads twelve months of this year's and last year's sales for a chosen subject and shows them in
 * a window as two series. salesFigures() does the reading and can be called without the window.
 * The window turns its fields into a subject, asks for the figures, then either sets the chart or
 * empties it and says what was not found. The opening subject and later choices share that path
 * through show(), and the last result is what salesChart() returns.
 */
#include "windows/sales_chart.h"

#include <climits>
#include <optional>

#include "data/company.h"
#include "data/record.h"
#include "platform/core/picture.h"
#include "platform/core/utf8.h"
#include "platform/window/window.h"
#include "reports/frame/period_line.h"
#include "reports/monthly_layout.h"

namespace sa::windows {
namespace {

using lookups::ChartOf;
using lookups::ChartSubject;
using window::Icon;
using window::MessageBox;

constexpr const char* kSettingsName = "SalesChart";
constexpr const char* kCaption = "Sales Chart";
// The monthly reports' money in whole units, with the sign their rows name ("This Year $").
constexpr const char* kAmountPicture = "N$-14";

// The option's values, as its radios store them.
const char* optionValue(ChartOf of) {
    // There is no default case, so a compiler can warn when an enumerator is added. Company leaves
    // the switch to reach the shared return, which also serves a value outside the enumeration.
    switch (of) {
        case ChartOf::Customer:
            return "Customer";
        case ChartOf::Product:
            return "Product";
        case ChartOf::Company:
            break;
    }
    return "Company";
}

// One record's twelve buckets of this year and of last year.
struct Buckets {
    reports::Buckets thisYear, lastYear;
    void addInto(const data::Buffer& record, SalesFigures& figures) const {
        // Periods count from 1 and the arrays from 0, so period 1 goes to index 0 and period 12 to
        // index 11. Adding rather than assigning lets the company total run over many customers; a
        // single record simply adds to zero.
        for (int period = 1; period <= 12; ++period) {
            figures.thisYear[static_cast<std::size_t>(period - 1)] +=
                thisYear.month(record, period);
            figures.lastYear[static_cast<std::size_t>(period - 1)] +=
                lastYear.month(record, period);
        }
    }
};

const Buckets& customerBuckets() {
    static const Buckets buckets{reports::Buckets("CUS:AMT"), reports::Buckets("CUS:LY_AMT")};
    return buckets;
}

const Buckets& productBuckets() {
    static const Buckets buckets{reports::Buckets("PRO:SALES_AMT"),
                                 reports::Buckets("PRO:LY_SALES_AMT")};
    return buckets;
}

// Uses the same picture as the customer entry and as its parsing in chosen(), so a number put into
// the field by init() can be read back from it.
std::string customerNumber(std::int32_t number) {
    return formatPicture(Decimal(number), "N06");
}

}  // namespace

SalesFigures salesFigures(const ChartSubject& subject) {
    // The ids are looked up on the first call and kept, so later calls go straight to reading.
    static const data::FileId kControl = data::file("CONTROL");
    static const data::FileId kCustomer = data::file("CUSTOMER");
    static const data::FileId kProduct = data::file("PRODUCT");
    static const data::FieldId kYearStart = data::field("CTL:YEARSTART");
    static const data::FieldId kCompanyName = data::field("CTL:CONAME");
    static const data::FieldId kCusNo = data::field("CUS:CUSNO");
    static const data::FieldId kCusName = data::field("CUS:NAME");
    static const data::FieldId kProCode = data::field("PRO:PROCODE");
    static const data::FieldId kProDesc = data::field("PRO:DESC");
    static const data::KeyId kByCustomer = data::key("CUS:CUSNO_KEY");
    static const data::KeyId kByProduct = data::key("PRO:PROCODE_KEY");

    // The year start, the company and its customers as of one moment.
    data::ReadSnapshot snapshot;
    SalesFigures figures;
    // Buffers of our own: the caller's (a report's, a pick list's) stay where they are.
    data::Buffer control(kControl);
    control.clear();
    // Without a control record the chart still goes ahead: the buffer is cleared again, and the
    // headings and company name come from its cleared fields.
    if (control.next() != data::Result::Ok)
        control.clear();
    // Filled before the subject is looked up, so the months are set even when found stays false.
    figures.months = reports::layout::periodHeadings(control.date(kYearStart));
    switch (subject.of) {
        case ChartOf::Company: {
            // Set before a customer is read: a company with no customers is still found and charts
            // twelve zeroes for each year.
            figures.found = true;
            figures.name = std::string(control.text(kCompanyName));
            data::Buffer customer(kCustomer);
            customer.clear();
            customer.position(kByCustomer);
            while (customer.next() == data::Result::Ok)
                customerBuckets().addInto(customer, figures);
            break;
        }
        case ChartOf::Customer: {
            data::Buffer customer(kCustomer);
            customer.clear();
            // The key field has to be set after the clear and before the fetch, since the fetch
            // looks the record up by what the buffer holds.
            customer.setNumber(kCusNo, subject.customer);
            // Leaving here keeps found false and the amounts at zero; show() turns that into the
            // message.
            if (customer.tryFetch(kByCustomer) != data::Result::Ok)
                break;
            figures.found = true;
            figures.name =
                customerNumber(subject.customer) + " " + std::string(customer.text(kCusName));
            customerBuckets().addInto(customer, figures);
            break;
        }
        case ChartOf::Product: {
            // A code longer than the field is no product's.
            if (textWidth(subject.product) > 10)
                break;
            data::Buffer product(kProduct);
            product.clear();
            product.setText(kProCode, subject.product);
            if (product.tryFetch(kByProduct) != data::Result::Ok)
                break;
            figures.found = true;
            // The code comes from the fetched record rather than from the subject, so the chart's
            // title shows it as the file holds it.
            figures.name =
                std::string(product.text(kProCode)) + " " + std::string(product.text(kProDesc));
            productBuckets().addInto(product, figures);
            break;
        }
    }
    return figures;
}

namespace {

// Labels and both series have twelve entries matched by position, so index 0 is the first month in
// each. The values are copied, and the chart does not depend on the figures afterwards.
window::Chart chartOf(const SalesFigures& figures) {
    window::Chart chart;
    chart.title = figures.name;
    chart.labels.assign(figures.months.begin(), figures.months.end());
    chart.series = {{"This Year", {figures.thisYear.begin(), figures.thisYear.end()}},
                    {"Last Year", {figures.lastYear.begin(), figures.lastYear.end()}}};
    chart.picture = kAmountPicture;
    return chart;
}

class SalesChart : public window::WindowProcedure {
  public:
    explicit SalesChart(ChartSubject subject)
        : WindowProcedure(kSettingsName), subject_(std::move(subject)) {}
    bool shown() const { return shown_; }

  protected:
    bool init() override {
        if (!WindowProcedure::init())
            return false;
        // Held until kill(), for as long as the window can ask salesFigures() for another subject.
        files_.open(data::file("CUSTOMER"));
        files_.use(data::file("CONTROL"));
        files_.use(data::file("PRODUCT"));
        window::WindowDesc desc(kCaption, kSettingsName);
        desc.icon = "pie-chart.ico";
        desc.font = "MS Sans Serif";
        desc.group("Chart of");
        for (ChartOf of : {ChartOf::Company, ChartOf::Customer, ChartOf::Product})
            desc.radio(kChartOf, optionValue(of), optionValue(of));
        desc.prompt("Customer:");
        desc.entry(kChartCustomer, "N06");
        desc.prompt("Product:");
        desc.entry(kChartProduct, "s10");
        desc.chart(kChartControl);
        desc.okButton("&Show");
        desc.exitButton("&Close");
        desc.last().icon = "CANCEL.ICO";
        window::Window& w = open(std::move(desc));
        // The fields are filled from the caller's subject so that pressing "&Show" unchanged asks
        // for the same one again. For the company both entries stay blank.
        w.setValue(kChartOf, optionValue(subject_.of));
        if (subject_.of == ChartOf::Customer)
            w.setValue(kChartCustomer, customerNumber(subject_.customer));
        if (subject_.of == ChartOf::Product)
            w.setValue(kChartProduct, subject_.product);
        // Comes after open() because both the chart and the not-found path need the window. A
        // subject that is not found does not stop the window from opening, so another can be
        // entered.
        show(subject_);
        return true;
    }

    Flow takeEvent(const window::Event& event) override {
        if (event.kind == window::EventKind::Accepted) {
            window::Window& w = *window();
            // A number or code typed in charts that at once, as a choice does.
            if (event.control == std::string("?") + kChartCustomer)
                w.setValue(kChartOf, optionValue(ChartOf::Customer));
            // The option has to change before showChosen(), because chosen() goes by the option
            // and not by the control that sent the event. Otherwise a product code typed while
            // "Customer" is selected would chart the customer.
            if (event.control == std::string("?") + kChartProduct)
                w.setValue(kChartOf, optionValue(ChartOf::Product));
            // Handled here and not passed on; other accepted controls, "&Close" among them, go to
            // the base class.
            if (event.control == "?Show" || choosesAtOnce(event.control)) {
                showChosen();
                return Flow::Continue;
            }
        }
        return WindowProcedure::takeEvent(event);
    }

    void kill() override {
        WindowProcedure::kill();
        files_.closeAll();
    }

  private:
    // The subject the window's fields name; std::nullopt (said so) for a
    // customer number that is not one.
    std::optional<ChartSubject> chosen() {
        window::Window& w = *window();
        ChartSubject subject;
        const std::string of = trimmedBlanks(w.value(kChartOf));
        if (of == optionValue(ChartOf::Customer)) {
            subject.of = ChartOf::Customer;
            const std::string typed = trimmedBlanks(w.value(kChartCustomer));
            auto number = Picture::parse("N06").deformat(typed);
            // Checked from left to right, so number is known to hold a value before it is
            // dereferenced. A fraction such as 12.5 differs from its rounded value and is refused,
            // as are negative numbers and anything from 2147483648 up. That bound is what makes
            // the narrowing to 32 bits below lossless.
            if (typed.empty() || !number || *number != number->rounded(0) || *number < Decimal(0) ||
                *number > Decimal(INT32_MAX)) {
                notFound("Customer NOT Found", "customer number \"" + typed + "\"");
                return std::nullopt;
            }
            subject.customer = static_cast<std::int32_t>(number->toInt64());
        } else if (of == optionValue(ChartOf::Product)) {
            subject.of = ChartOf::Product;
            // Not checked here: a code that is too long or unknown is left to salesFigures(), and
            // show() reports it.
            subject.product = trimmedBlanks(w.value(kChartProduct));
        }
        return subject;
    }

    // A typed number or code, or a choice whose number or code is there.
    bool choosesAtOnce(const std::string& id) {
        const window::Control* control = window()->desc().find(id);
        // An id that is not in the window's description goes on to the base class.
        if (!control)
            return false;
        if (control->kind == window::ControlKind::Entry)
            return true;
        if (control->kind != window::ControlKind::Radio)
            return false;
        // Picking "Customer" while its number is blank only moves the option; charting then would
        // bring up a not-found message before a number could be typed. "Product" waits for its
        // code in the same way, and "Company" needs nothing more, so it charts at once.
        if (control->value == optionValue(ChartOf::Customer))
            return !trimmedBlanks(window()->value(kChartCustomer)).empty();
        if (control->value == optionValue(ChartOf::Product))
            return !trimmedBlanks(window()->value(kChartProduct)).empty();
        return true;
    }

    void showChosen() {
        // An empty result needs no handling here, since chosen() has already emptied the chart and
        // shown the message.
        if (auto subject = chosen())
            show(*subject);
    }

    void show(const ChartSubject& subject) {
        SalesFigures figures = salesFigures(subject);
        // The company is always found, so the else branch below can only mean a product.
        if (!figures.found) {
            if (subject.of == ChartOf::Customer)
                notFound("Customer NOT Found", "customer " + customerNumber(subject.customer));
            else
                notFound("Product NOT Found", "product \"" + subject.product + "\"");
            return;
        }
        window()->setChart(kChartControl, chartOf(figures));
        shown_ = true;
    }

    void notFound(const std::string& text, const std::string& detail) {
        // The flag and the chart are reset before the message appears, so the previous subject's
        // figures do not stand behind a message about another one.
        shown_ = false;
        window()->setChart(kChartControl, {});
        MessageBox::show(text, kCaption, Icon::Exclamation, detail);
    }

    ChartSubject subject_;
    data::FileUse files_;
    // Follows the latest request, not the best one: a customer charted and then a number not found
    // leaves it false, and choosing the company after that makes it true again.
    bool shown_ = false;
};

}  // namespace

ChartRun salesChart(const ChartSubject& subject) {
    SalesChart chart(subject);
    // Returns once the window has closed, so the flag read next is the final one.
    chart.run();
    return {chart.shown()};
}

}  // namespace sa::windows
