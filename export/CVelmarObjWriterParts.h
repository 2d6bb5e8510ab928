#pragma once

// The OBJ writer's parallel formatting: the parts of a block formatted on several threads into
// memory files and written in order. Included by the files that write the writer's lines.

#include "export/CVelmarObjWriter.h"
#include "export/CVelmarOutputFile.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Velmar {

template <typename WritePart>
void CVelmarObjWriter::WriteParts(const std::vector<Part>& parts, std::uint64_t items,
                                  const WritePart& writePart) {
  const std::size_t threadCount = static_cast<std::size_t>(std::max(m_options.threads, 1));
  if (threadCount <= 1 || items < kThreadedItems || parts.size() < 2) {
    for (std::size_t p = 0; p < parts.size(); ++p) {
      writePart(m_obj, p);
    }
    return;
  }
  // Runs of parts of about a part's items each, so that a model of many small objects is not
  // handed out object by object.
  std::vector<std::size_t> runStarts;
  std::size_t runItems = kItemsPerPart;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (runItems >= kItemsPerPart) {
      runStarts.push_back(p);
      runItems = 0;
    }
    // An empty part still writes a line or two.
    runItems += std::max<std::size_t>(parts[p].end - parts[p].begin, 1);
  }
  runStarts.push_back(parts.size());
  const std::size_t count = runStarts.size() - 1;
  const std::size_t threads = std::min(threadCount, count);
  // Parts are formatted into a ring of memory files, at most window ahead of the one being
  // written, and written strictly in order: the file is the same as from one thread.
  const std::size_t window = 2 * threads;
  while (m_partFiles.size() < window) {
    auto file = std::make_unique<CVelmarOutputFile>();
    file->OpenInMemory();
    m_partFiles.push_back(std::move(file));
  }
  for (const auto& file : m_partFiles) {
    file->SetPrecision(m_options.precision);
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t written = 0;
  std::vector<bool> isDone(count, false);
  std::exception_ptr failure;
  const auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return failure || next >= count || next < written + window; });
      if (failure || next >= count) {
        return;
      }
      const std::size_t p = next++;
      lock.unlock();
      try {
        for (std::size_t part = runStarts[p]; part < runStarts[p + 1]; ++part) {
          writePart(*m_partFiles[p % window], part);
        }
      } catch (...) {
        lock.lock();
        if (!failure) {
          failure = std::current_exception();
        }
        changed.notify_all();
        return;
      }
      lock.lock();
      isDone[p] = true;
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  try {
    for (std::size_t t = 0; t < threads; ++t) {
      workers.emplace_back(work);
    }
  } catch (...) {
    // No thread to spare: the ones started finish the work.
    if (workers.empty()) {
      throw;
    }
  }
  {
    std::unique_lock lock(mutex);
    while (written < count) {
      changed.wait(lock, [&] { return failure || isDone[written]; });
      if (failure) {
        break;
      }
      lock.unlock();
      m_obj.WritePart(*m_partFiles[written % window]);
      lock.lock();
      ++written;
      changed.notify_all();
    }
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace Velmar
