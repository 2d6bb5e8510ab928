#pragma once

#include "readerapi/SketchUpReaderApi.h"

#include <string>

namespace Velmar {

// The reader library of the process: loaded by name on first use, never
// unloaded, and its application object kept in one process-wide slot whose
// reference is given back at process exit.
class CVelmarSketchUpLibrary {
 public:
  enum class LoadError {
    kNone,
    kLibraryNotFound,  // the library cannot be loaded
    kEntryNotFound,    // the library has no entry
    kEntryFailed,      // the entry ran but gave no application
  };

  struct LoadResult {
    // Borrowed from the slot; null unless error is kNone.
    skp::api::Application* application = nullptr;
    LoadError error = LoadError::kNone;
    // For kEntryFailed: what the entry answered.
    std::string reason;
  };

  // The application of the slot, loading the library first when the slot is
  // empty. A failed load leaves the slot empty, so a later call tries again.
  static LoadResult GetApplication();

  // A readable text for a failing status, followed by the library's own
  // message for its last failure when it has one, e.g.
  // "the file is not a SketchUp model (status 6): <library text>".
  static std::string DescribeFailure(skp::api::Status status);

  // Tests only: the name (or absolute path) handed to the system loader
  // instead of the library's own name; an empty name restores it. Empties the
  // slot (its application is released; no library is unloaded).
  static void SetLibraryNameForTesting(const std::string& name);
  // Tests and fuzzers only: application (not null; a reference is taken) fills the slot, so
  // that reads use a library linked into the program instead of loading one.
  static void SetApplicationForTesting(skp::api::Application* application);
};

}  // namespace Velmar
