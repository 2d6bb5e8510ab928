#include "convert/CVelmarBatchRunner.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#define VELMAR_BATCH_FORKS 1
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <thread>

namespace Velmar {

namespace {

void RunInProcess(std::size_t count, const CVelmarBatchRunner::Task& task,
                  const CVelmarBatchRunner::Finished& finished) {
  for (std::size_t index = 0; index < count; ++index) {
    finished(index, task(index));
  }
}

#ifdef VELMAR_BATCH_FORKS

// What goes over a worker's socket: the parent sends a task index (8 bytes), the worker answers
// with index, success, message length and entry length (8 bytes each) followed by the message
// and entry bytes.
constexpr std::size_t kHeaderSize = 4 * sizeof(std::uint64_t);

bool SendAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL: a worker that died must not take the parent with it through SIGPIPE.
    const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    bytes += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Reads exactly `size` bytes; false at the end of the stream or on an error.
bool ReceiveAll(int fd, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t received = recv(fd, bytes, size, 0);
    if (received < 0 && errno == EINTR) {
      continue;
    }
    if (received <= 0) {
      return false;
    }
    bytes += received;
    size -= static_cast<std::size_t>(received);
  }
  return true;
}

[[noreturn]] void WorkerMain(int fd, const CVelmarBatchRunner::Task& task) {
  std::uint64_t index = 0;
  while (ReceiveAll(fd, &index, sizeof index)) {
    const CVelmarBatchRunner::Outcome outcome = task(static_cast<std::size_t>(index));
    const std::uint64_t header[4] = {index, outcome.succeeded ? 1U : 0U, outcome.messages.size(),
                                     outcome.entry.size()};
    if (!SendAll(fd, header, sizeof header) ||
        !SendAll(fd, outcome.messages.data(), outcome.messages.size()) ||
        !SendAll(fd, outcome.entry.data(), outcome.entry.size())) {
      break;
    }
  }
  // _exit: the parent's atexit handlers and static destructors are not the worker's to run, and
  // every output file was closed by its task.
  _exit(0);
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::optional<std::size_t> task;
  std::string received;
};

std::string DescribeEnd(pid_t pid) {
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = waitpid(pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped != pid) {
    return "it could not be waited for";
  }
  if (WIFSIGNALED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    return std::string("it was ended by signal ") + std::to_string(WTERMSIG(status)) +
           (name != nullptr ? std::string(" (") + name + ")" : std::string());
  }
  return "it exited with status " + std::to_string(WEXITSTATUS(status));
}

class ForkedRun {
 public:
  ForkedRun(std::size_t count, const CVelmarBatchRunner::Task& task,
            const CVelmarBatchRunner::Finished& finished, std::span<const std::size_t> startOrder)
      : m_count(count),
        m_task(task),
        m_finished(finished),
        m_startOrder(startOrder),
        m_outcomes(count) {}

  ~ForkedRun() {
    for (Worker& worker : m_workers) {
      Retire(worker);
    }
  }

  ForkedRun(const ForkedRun&) = delete;
  ForkedRun& operator=(const ForkedRun&) = delete;

  void Run(int workers) {
    const std::size_t wanted = std::min(m_count, static_cast<std::size_t>(workers));
    for (std::size_t i = 0; i < wanted; ++i) {
      Spawn();
    }
    while (m_flushed < m_count) {
      if (m_workers.empty()) {
        // No worker could be started (or restarted). Every task handed out has its outcome, as
        // its worker came back or was lost; the rest runs here.
        for (; m_next < m_count; ++m_next) {
          m_outcomes[TaskAt(m_next)] = m_task(TaskAt(m_next));
        }
        Flush();
        return;
      }
      for (Worker& worker : m_workers) {
        if (!worker.task && worker.fd >= 0) {
          Assign(worker);
        }
      }
      Wait();
      Flush();
      std::erase_if(m_workers, [](const Worker& worker) { return worker.fd < 0; });
      for (; m_lost > 0; --m_lost) {
        if (m_next < m_count) {
          Spawn();
        }
      }
    }
  }

 private:
  void Spawn() {
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
      return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      return;
    }
    if (pid == 0) {
      // The sockets of the other workers stay with the parent: a worker holding them open would
      // hide their end from it.
      for (const Worker& other : m_workers) {
        close(other.fd);
      }
      close(fds[0]);
      WorkerMain(fds[1], m_task);
    }
    close(fds[1]);
    m_workers.push_back({pid, fds[0], std::nullopt, {}});
  }

  void Assign(Worker& worker) {
    if (m_next >= m_count) {
      // Nothing left: closing the socket tells the worker to end.
      Retire(worker);
      return;
    }
    const std::size_t task = TaskAt(m_next);
    const auto index = static_cast<std::uint64_t>(task);
    if (SendAll(worker.fd, &index, sizeof index)) {
      worker.task = task;
      ++m_next;
    }
    // A worker that cannot take the task has died; Wait sees its socket end.
  }

  void Wait() {
    std::vector<pollfd> polled;
    for (const Worker& worker : m_workers) {
      polled.push_back({worker.fd, POLLIN, 0});
    }
    if (poll(polled.data(), polled.size(), -1) < 0) {
      return;  // EINTR: look again
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].revents != 0) {
        Read(m_workers[i]);
      }
    }
  }

  void Read(Worker& worker) {
    char buffer[65536];
    const ssize_t received = recv(worker.fd, buffer, sizeof buffer, 0);
    if (received < 0 && errno == EINTR) {
      return;
    }
    if (received <= 0) {
      Lose(worker);
      return;
    }
    worker.received.append(buffer, static_cast<std::size_t>(received));
    while (worker.received.size() >= kHeaderSize) {
      std::uint64_t header[4];
      std::memcpy(header, worker.received.data(), kHeaderSize);
      const std::size_t available = worker.received.size() - kHeaderSize;
      if (available < header[2] || available - header[2] < header[3]) {
        break;
      }
      if (header[0] < m_count && worker.task == header[0]) {
        m_outcomes[header[0]] =
            CVelmarBatchRunner::Outcome{header[1] != 0,
                                        worker.received.substr(kHeaderSize, header[2]),
                                        worker.received.substr(kHeaderSize + header[2], header[3]),
                                        {}};
        worker.task.reset();
      }
      worker.received.erase(0, kHeaderSize + header[2] + header[3]);
    }
  }

  // The worker's socket ended: it has exited or died.
  void Lose(Worker& worker) {
    close(worker.fd);
    worker.fd = -1;
    const std::string end = DescribeEnd(worker.pid);
    worker.pid = -1;
    if (worker.task) {
      CVelmarBatchRunner::Outcome lost;
      lost.succeeded = false;
      lost.workerEnd = end;
      m_outcomes[*worker.task] = std::move(lost);
      worker.task.reset();
    }
    ++m_lost;
  }

  void Retire(Worker& worker) {
    if (worker.fd >= 0) {
      close(worker.fd);
      worker.fd = -1;
    }
    if (worker.pid > 0) {
      DescribeEnd(worker.pid);
      worker.pid = -1;
    }
  }

  std::size_t TaskAt(std::size_t position) const {
    return m_startOrder.empty() ? position : m_startOrder[position];
  }

  void Flush() {
    while (m_flushed < m_count && m_outcomes[m_flushed]) {
      m_finished(m_flushed, *m_outcomes[m_flushed]);
      m_outcomes[m_flushed].reset();
      ++m_flushed;
    }
  }

  std::size_t m_count;
  const CVelmarBatchRunner::Task& m_task;
  const CVelmarBatchRunner::Finished& m_finished;
  std::span<const std::size_t> m_startOrder;
  std::vector<std::optional<CVelmarBatchRunner::Outcome>> m_outcomes;
  std::vector<Worker> m_workers;
  // Position in the start order of the next task to hand out.
  std::size_t m_next = 0;
  std::size_t m_flushed = 0;
  // Workers lost since the last look, to be replaced while tasks remain.
  int m_lost = 0;
};

#endif

}  // namespace

CVelmarBatchRunner::CVelmarBatchRunner(int workers) : m_workers(workers) {}

void CVelmarBatchRunner::Run(std::size_t count, const Task& task, const Finished& finished,
                             std::span<const std::size_t> startOrder) const {
  assert(startOrder.empty() || startOrder.size() == count);
#ifdef VELMAR_BATCH_FORKS
  if (m_workers >= 2 && count >= 2) {
    ForkedRun run(count, task, finished, startOrder);
    run.Run(m_workers);
    return;
  }
#endif
  RunInProcess(count, task, finished);
}

int CVelmarBatchRunner::AvailableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return std::max(1, CPU_COUNT(&set));
  }
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace Velmar
