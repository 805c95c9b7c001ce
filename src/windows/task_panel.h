#pragma once
// A task panel: groups of tasks under headers that open and close them. A
// task's procedure is found by its export name through the lookup the
// module hands in, so a task whose procedure the module lacks is shown
// unusable. Reports and the update start on threads of their own (the
// host's close-down waits for them); the utilities and the product browse
// run on the panel's thread, which waits for them.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace sa::windows {

enum class TaskStart { NewThread, Direct };

struct TaskEntry {
    std::string text;
    std::string tip;
    std::string icon;
    std::string procedure;  // export name
    TaskStart how = TaskStart::NewThread;
};

struct GroupEntry {
    std::string header;  // blank: no header and no task; every event ignored
    std::string flag;    // usable only while this suite flag is 1; blank: always
    std::vector<TaskEntry> tasks;
};

struct PanelLayout {
    std::string caption;
    std::string settingsName;
    std::string icon;
    std::vector<GroupEntry> groups;  // in control order, 1 to 5
};

// A task's procedure run on the calling thread; false when its run failed.
using TaskBody = std::function<bool()>;
// The body of the procedure with that export name; empty when there is none.
using ProcedureLookup = std::function<TaskBody(const std::string& name)>;

// The tasks one panel started, shared with their threads.
class TaskRuns {
  public:
    void started();
    void finished(bool ok);
    // Until every task started so far has returned.
    void wait();
    int startedCount() const;
    int failedCount() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable done_;
    int running_ = 0;
    int started_ = 0;
    int failed_ = 0;
};

struct PanelRun {
    Response response = Response::RequestCancelled;
    bool opened = false;  // false: another call's panel was brought to the front instead
    int refused = 0;      // clicks on tasks that cannot be used (now), or that name no task
    std::shared_ptr<TaskRuns> tasks = std::make_shared<TaskRuns>();
};

// Reports read the analysis, so none starts while the update posts into it.
bool readsTheAnalysis(const TaskEntry& task);

// Control ids: a group's header "?Group1" ... "?Group5"; a task's is
// window::buttonId of its text ("?CustomerAnalysis").
std::string groupId(std::size_t group);

class TaskPanel : public window::WindowProcedure {
  public:
    // `instance`: the module-wide thread number of a single-instance panel
    // (null: every call opens a window). `instanceWindow` beside it lets a
    // later call bring that window to the front.
    TaskPanel(const PanelLayout& layout, ProcedureLookup lookup, std::atomic<long>* instance,
              std::atomic<window::WindowHandle>* instanceWindow);

    PanelRun run();

  protected:
    bool init() override;
    Flow takeEvent(const window::Event& event) override;
    void kill() override;

  private:
    struct Task {
        const TaskEntry* entry;
        std::string id;
        std::size_t group;
        TaskBody body;
        bool usable;
    };
    void toggle(std::size_t group);
    void start(Task& task);
    void refuse(const std::string& text);
    void refuseDuringUpdate(const std::string& text);

    const PanelLayout& layout_;
    ProcedureLookup lookup_;
    std::atomic<long>* instance_;
    std::atomic<window::WindowHandle>* instanceWindow_;
    bool ownsInstance_ = false;
    std::vector<Task> tasks_;
    std::vector<bool> closed_;
    PanelRun result_;
};

// The thread number the single-instance rule keeps: 1, 2, ... per thread.
long panelThreadNumber();

}  // namespace sa::windows
