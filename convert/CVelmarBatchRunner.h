#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace Velmar {

// Runs the tasks of a batch in worker processes, so that several models convert at once although
// the reader library and the scene model keep process-wide state. Each task runs in a child
// process; its outcome comes back whole, and the outcomes are handed on in task order, so the
// messages of a batch read the same at any worker count. Where processes cannot be forked, the
// tasks run one after the other in the calling process.
class CVelmarBatchRunner {
 public:
  struct Outcome {
    bool succeeded = true;
    // Whole lines for the error output.
    std::string messages;
    // What else the task has to pass back, as bytes.
    std::string entry;
    // Set when the worker process ended during the task: how it ended.
    std::string workerEnd;
  };
  // Runs task `index`; it may not write to the standard streams (they are shared).
  using Task = std::function<Outcome(std::size_t index)>;
  // Receives the outcome of task `index`, in the calling process, in index order.
  using Finished = std::function<void(std::size_t index, const Outcome& outcome)>;

  // `workers` is the most tasks run at once; below 2 every task runs in the calling process.
  explicit CVelmarBatchRunner(int workers);

  // Runs tasks 0 .. count-1 and hands each outcome to `finished`. A worker that dies during a
  // task gives that task a failed outcome saying so; the other tasks go on. `startOrder`, when
  // not empty, is a permutation of the indices giving the order in which tasks start (the
  // longest first keeps every worker busy to the end); outcomes still come in index order.
  void Run(std::size_t count, const Task& task, const Finished& finished,
           std::span<const std::size_t> startOrder = {}) const;

  // The processors this process may run on (at least 1).
  static int AvailableProcessors();

 private:
  int m_workers;
};

}  // namespace Velmar
