// The sheets of a headless run drawn side by side: worker processes, forked once the run is set
// up, each draw the sheets handed to them, while their standard output and standard error are
// recorded and written out by the run in the order a one-at-a-time run would have written them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glyphgrid {

/// The number of CPUs this process may run on (its affinity mask), at least 1.
int32_t UsableCpuCount();

/// True when this process runs one thread only, so that a forked copy of it is whole: a
/// back end whose library keeps threads of its own (the gl back end's renderer) cannot be
/// forked, and its run draws one sheet at a time.
bool SingleThreaded();

/// The sheets and steps of a run, in the run's order. With one worker every sheet and step
/// runs at once, in this process, as a plain loop would run it. With more, Finish draws the
/// sheets in up to `workers` worker processes at a time and writes out what each wrote once
/// every sheet and step before it is done: files, messages, their order, the problem count and
/// the exit status are those of the plain loop.
class SheetQueue {
  public:
    explicit SheetQueue(int32_t workers);
    /// Stops the workers still running (an exception is leaving the run).
    ~SheetQueue();
    SheetQueue(const SheetQueue&) = delete;
    SheetQueue& operator=(const SheetQueue&) = delete;

    /// True when sheets are drawn by worker processes.
    bool Parallel() const { return workers_ > 1; }
    /// A sheet; true from it counts it as written. It must not depend on steps added before
    /// it having run (with workers it may be drawn first). Cost is a rough measure of its work,
    /// compared only with other sheets' costs: of the last sheets to hand out, the costliest
    /// is handed out first, so that no worker is left with a large sheet after the others
    /// are done.
    void AddSheet(std::function<bool()> sheet, double cost = 0);
    /// A step of the run between sheets, such as a message.
    void AddStep(std::function<void()> step);
    /// Draws what is left and writes out what the workers wrote; the number of sheets written.
    /// An exception that a sheet threw is thrown again here, in its place in the order; a
    /// worker ended by a fault or a signal ends the process the same way, in its place.
    int32_t Finish();

  private:
    struct Entry {
        std::function<void()> step;    // a step, or
        std::function<bool()> sheet;   // a sheet
        double cost = 0;               // its rough cost
        bool handedOut = false;        // given to a worker
        std::string record;            // what the sheet's worker recorded
        bool done = false;             // the record is whole (or the worker ended)
        bool workerEnded = false;      // the worker ended on this sheet
        int status = 0;                // its wait status then
        std::string raw;               // bytes it wrote to its descriptors 1 and 2 directly
    };
    struct Worker {
        pid_t pid = -1;
        int channel = -1;   // commands to it, records from it
        int raw = -1;       // its descriptors 1 and 2
        int64_t sheet = -1; // the entry it draws, -1 when idle
        std::string buffer; // record bytes read but not yet whole
    };

    void StartWorker();
    [[noreturn]] void WorkerLoop(int channel);
    void Assign(Worker& worker);
    void Collect();
    void TakeRecords(Worker& worker);
    void WorkerEnded(Worker& worker);
    void ReplayReady();
    void Replay(Entry& entry);
    void StopWorkers();

    int32_t workers_ = 1;
    int32_t written_ = 0;
    std::vector<Entry> entries_;
    std::vector<Worker> pool_;
    size_t nextSheet_ = 0;   // the first entry not yet handed out
    int64_t sheetsLeft_ = 0; // the sheets not yet handed out
    size_t replayed_ = 0;    // the entries written out
    bool stopping_ = false;  // a sheet ended the run: no more sheets are handed out
};

}  // namespace glyphgrid
