#include "convert/CVelmarBatchRunner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace {

using Velmar::CVelmarBatchRunner;

struct Seen {
  std::size_t index;
  CVelmarBatchRunner::Outcome outcome;
};

std::vector<Seen> RunBatch(int workers, std::size_t count, const CVelmarBatchRunner::Task& task,
                           const std::vector<std::size_t>& startOrder = {}) {
  std::vector<Seen> seen;
  CVelmarBatchRunner(workers).Run(
      count, task,
      [&](std::size_t index, const auto& outcome) {
        seen.push_back({index, outcome});
      },
      startOrder);
  return seen;
}

TEST(BatchRunner, OutcomesComeBackWholeAndInTaskOrderAtAnyWorkerCount) {
  // Later tasks finish first, and one message is larger than a pipe holds at once.
  const auto task = [](std::size_t index) {
    usleep(static_cast<useconds_t>((8 - index) * 2000));
    std::string messages = "task " + std::to_string(index) + "\n";
    if (index == 3) {
      messages += std::string(200000, 'x') + "\n";
    }
    return CVelmarBatchRunner::Outcome{
        index % 2 == 0, messages, "entry " + std::to_string(index), {}};
  };
  const std::vector<std::size_t> backwards = {7, 6, 5, 4, 3, 2, 1, 0};
  for (int workers : {1, 2, 5, -2}) {
    SCOPED_TRACE(workers);
    // -2: two workers, starting with the last task.
    const std::vector<Seen> seen =
        workers < 0 ? RunBatch(-workers, 8, task, backwards) : RunBatch(workers, 8, task);
    ASSERT_EQ(seen.size(), 8U);
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].index, i);
      EXPECT_EQ(seen[i].outcome.succeeded, i % 2 == 0);
      EXPECT_EQ(seen[i].outcome.messages, task(i).messages);
      EXPECT_EQ(seen[i].outcome.entry, task(i).entry);
      EXPECT_EQ(seen[i].outcome.workerEnd, "");
    }
  }
}

TEST(BatchRunner, TasksRunInOtherProcessesAndADeadWorkerFailsOnlyItsTask) {
  const pid_t parent = getpid();
  const std::vector<Seen> seen = RunBatch(2, 6, [parent](std::size_t index) {
    if (index == 2) {
      std::raise(SIGKILL);
    }
    return CVelmarBatchRunner::Outcome{getpid() != parent, std::to_string(index), {}, {}};
  });
  ASSERT_EQ(seen.size(), 6U);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].index, i);
    if (i == 2) {
      EXPECT_FALSE(seen[i].outcome.succeeded);
      EXPECT_NE(seen[i].outcome.workerEnd.find("signal 9"), std::string::npos)
          << seen[i].outcome.workerEnd;
    } else {
      EXPECT_TRUE(seen[i].outcome.succeeded) << "ran in a worker process";
      EXPECT_EQ(seen[i].outcome.messages, std::to_string(i));
    }
  }
}

}  // namespace
