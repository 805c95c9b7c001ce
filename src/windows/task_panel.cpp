/*
 * Turns a layout of groups and tasks into a window and runs a task's procedure when its button is
 * accepted. init() resolves each procedure through the lookup and keeps the outcome in tasks_;
 * takeEvent() then matches an event's control id against the group ids and those records, and
 * toggles, refuses or starts. Runs are counted in a TaskRuns shared by the panel, its caller and
 * the task threads, so the counts can outlive the panel. A single-instance panel claims the
 * caller's atomic number in init() and gives it back in kill().
 */
#include "windows/task_panel.h"

#include "platform/core/threads.h"
#include "platform/window/suite_flags.h"
#include "update/update_lock.h"

namespace sa::windows {

void TaskRuns::started() {
    std::lock_guard lock(mutex_);
    ++running_;
    ++started_;
}

// Each started() needs exactly one finished(), or wait() never returns. The lock is dropped before
// the notify so that a woken waiter can take it at once.
void TaskRuns::finished(bool ok) {
    {
        std::lock_guard lock(mutex_);
        --running_;
        if (!ok)
            ++failed_;
    }
    done_.notify_all();
}

void TaskRuns::wait() {
    std::unique_lock lock(mutex_);
    // Returns at once when nothing runs; a task started during the wait prolongs it.
    done_.wait(lock, [&] { return running_ == 0; });
}

int TaskRuns::startedCount() const {
    std::lock_guard lock(mutex_);
    return started_;
}

int TaskRuns::failedCount() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

bool readsTheAnalysis(const TaskEntry& task) {
    // A search from position 0 backwards can match only at the start, so this is a prefix test.
    return task.procedure.rfind("RPT_", 0) == 0;
}

std::string groupId(std::size_t group) {
    return "?Group" + std::to_string(group + 1);
}

long panelThreadNumber() {
    static std::atomic<long> last{0};
    // Set at a thread's first call and kept for its life. Numbers begin at 1, which leaves 0 to
    // mean that no panel holds the instance.
    thread_local const long number = ++last;
    return number;
}

TaskPanel::TaskPanel(const PanelLayout& layout, ProcedureLookup lookup, std::atomic<long>* instance,
                     std::atomic<window::WindowHandle>* instanceWindow)
    : WindowProcedure(layout.settingsName),
      layout_(layout),
      lookup_(std::move(lookup)),
      instance_(instance),
      instanceWindow_(instanceWindow) {}

PanelRun TaskPanel::run() {
    result_.response = WindowProcedure::run();
    return result_;
}

bool TaskPanel::init() {
    if (!WindowProcedure::init())
        return false;
    // One panel at a time, unless the caller asks for a record selection.
    // The compare-and-set makes two calls at once open one window between them.
    if (instance_ && request() != Request::SelectRecord) {
        // The exchange succeeds only from 0, so a second panel on the same thread is refused as
        // well.
        long expected = 0;
        if (!instance_->compare_exchange_strong(expected, panelThreadNumber())) {
            // The handle is still 0 between another panel's claim and the opening of its window;
            // this call is then refused with nothing to activate.
            if (window::WindowHandle open = instanceWindow_ ? instanceWindow_->load() : 0)
                window::backend().activate(open);
            return false;
        }
        // kill() releases the claim only when this is set, so a refused panel leaves the holder's
        // claim alone.
        ownsInstance_ = true;
    }

    window::WindowDesc desc(layout_.caption, layout_.settingsName);
    desc.font = "MS Sans Serif";
    desc.icon = layout_.icon;
    for (std::size_t g = 0; g < layout_.groups.size(); ++g) {
        const GroupEntry& group = layout_.groups[g];
        desc.taskGroup(group.header, groupId(g));
        desc.last().hidden = group.header.empty();
        // Only the value 1 enables a flagged group.
        const bool flagOn = group.flag.empty() || window::suiteFlag(group.flag) == 1;
        for (const auto& task : group.tasks) {
            TaskBody body = lookup_ ? lookup_(task.procedure) : TaskBody{};
            std::string tip = task.tip;
            if (!body)
                tip = "Not in this version of SA (" + task.procedure + ")";
            const std::string id = window::buttonId(task.text);
            desc.task(groupId(g), task.text, task.icon, tip, id);
            const bool usable = flagOn && body != nullptr;
            desc.last().disabled = !usable;
            // The entry pointer leads into the caller's layout, which must outlive the panel. The
            // body is moved away here, so usable has to be worked out before.
            tasks_.push_back({&task, id, g, std::move(body), usable});
        }
    }
    closed_.assign(layout_.groups.size(), false);
    window::Window& w = open(std::move(desc));
    if (ownsInstance_ && instanceWindow_)
        instanceWindow_->store(w.handle());
    result_.opened = true;
    return true;
}

void TaskPanel::toggle(std::size_t group) {
    closed_[group] = !closed_[group];
    for (const auto& task : tasks_) {
        if (task.group == group)
            window()->setHidden(task.id, closed_[group]);
    }
}

void TaskPanel::refuse(const std::string& text) {
    ++result_.refused;
    window::MessageBox::show("\"" + text + "\" cannot be used here.", layout_.caption,
                             window::Icon::Exclamation);
}

void TaskPanel::refuseDuringUpdate(const std::string& text) {
    ++result_.refused;
    window::MessageBox::show(
        "The analysis update is running: \"" + text + "\" can start when it has finished.",
        layout_.caption, window::Icon::Exclamation);
}

void TaskPanel::start(Task& task) {
    // The thread's closure holds its own reference to the counts, since the panel may be gone when
    // the task ends.
    std::shared_ptr<TaskRuns> runs = result_.tasks;
    // Counted before the launch, so a wait() that follows cannot miss a thread that has yet to
    // begin.
    runs->started();
    if (task.entry->how == TaskStart::Direct) {
        bool ok = false;
        try {
            ok = task.body();
        } catch (...) {
            // An exception counts as a failed run before it travels on; otherwise running_ would
            // stay above 0.
            runs->finished(false);
            throw;
        }
        runs->finished(ok);
        // The procedure cleared the name when it ended; errors now are the panel's.
        if (ErrorClass* errors = currentErrors())
            errors->setProcedureName(settingsName());
        return;
    }
    TaskBody body = task.body;
    long number = startProcedureThread(task.entry->procedure, [body, runs] {
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
            runs->finished(false);
            throw;
        }
        runs->finished(ok);
    });
    // Without a thread the closure never runs, so its finished() is made up for here: the task
    // counts as started and as failed.
    if (number == 0) {
        runs->finished(false);
        window::MessageBox::show("No thread could be started for \"" + task.entry->text + "\".",
                                 layout_.caption, window::Icon::Stop);
    }
}

TaskPanel::Flow TaskPanel::takeEvent(const window::Event& event) {
    if (event.kind == window::EventKind::Accepted) {
        for (std::size_t g = 0; g < layout_.groups.size(); ++g) {
            if (event.control != groupId(g))
                continue;
            // A group without a header has no events of its own.
            if (!layout_.groups[g].header.empty())
                toggle(g);
            return Flow::Continue;
        }
        for (auto& task : tasks_) {
            if (event.control != task.id)
                continue;
            // Usability was settled in init(), but the update lock is asked at each click, so a
            // refused report can start later.
            if (!task.usable)
                refuse(task.entry->text);
            else if (readsTheAnalysis(*task.entry) && update::UpdateLock::heldHere())
                refuseDuringUpdate(task.entry->text);
            else
                start(task);
            return Flow::Continue;
        }
        refuse(event.control);
        return Flow::Continue;
    }
    return WindowProcedure::takeEvent(event);
}

void TaskPanel::kill() {
    WindowProcedure::kill();
    if (ownsInstance_) {
        // The handle goes before the number: once the number is 0 another panel may claim it and
        // store its own handle, which must not be wiped.
        if (instanceWindow_)
            instanceWindow_->store(0);
        // Cleared only while it still holds this thread's number.
        long mine = panelThreadNumber();
        // The number is per thread, so kill() has to run on the thread that ran init() for the
        // claim to be released.
        instance_->compare_exchange_strong(mine, 0);
        ownsInstance_ = false;
    }
}

}  // namespace sa::windows
