#include "sketchup/CVelmarSketchUpLibrary.h"

#include <cstdlib>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>
#else
#include <dlfcn.h>
#endif

namespace Velmar {

namespace {

#if defined(_WIN32)
constexpr const wchar_t* kLibraryName = L"SketchUpReader.dll";
#else
constexpr const char* kLibraryName = "libSketchUpReader.so";
#endif

// A message longer than this is cut: the library's text only decorates ours.
constexpr std::int32_t kMaxErrorTextLength = 4096;

struct ApplicationSlot {
  skp::api::Application* application = nullptr;
  std::string testLibraryName;
  bool releaseAtExitRegistered = false;
};

ApplicationSlot& Slot() {
  static ApplicationSlot slot;
  return slot;
}

void ReleaseApplication() {
  if (Slot().application != nullptr) {
    Slot().application->Release();
    Slot().application = nullptr;
  }
}

// Resolves the entry of the library; null when the library or the entry is
// missing, with error telling which.
GetSketchUpSkpApplicationFn LoadEntry(CVelmarSketchUpLibrary::LoadError& error) {
  const std::string& testName = Slot().testLibraryName;
#if defined(_WIN32)
  const std::wstring name =
      testName.empty() ? std::wstring(kLibraryName) : std::filesystem::path(testName).wstring();
  HMODULE library = LoadLibraryW(name.c_str());
  if (library == nullptr) {
    error = CVelmarSketchUpLibrary::LoadError::kLibraryNotFound;
    return nullptr;
  }
  auto* entry = reinterpret_cast<void*>(GetProcAddress(library, kSketchUpReaderEntryName));
#else
  // RTLD_LAZY: a conversion calls a small part of the library and of what it
  // links, so binding every symbol up front is start-up time spent for
  // nothing; the library is linked with --no-undefined, so what it calls is
  // there. The executables carry RUNPATH $ORIGIN, so the library beside them
  // is found by name.
  void* library =
      dlopen(testName.empty() ? kLibraryName : testName.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    error = CVelmarSketchUpLibrary::LoadError::kLibraryNotFound;
    return nullptr;
  }
  void* entry = dlsym(library, kSketchUpReaderEntryName);
#endif
  if (entry == nullptr) {
    error = CVelmarSketchUpLibrary::LoadError::kEntryNotFound;
    return nullptr;
  }
  return reinterpret_cast<GetSketchUpSkpApplicationFn>(entry);
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string LastErrorText() {
  skp::api::Application* application = Slot().application;
  if (application == nullptr) {
    return {};
  }
  std::int32_t length = 0;
  const skp::api::Status sized = application->GetLastErrorText(nullptr, 0, &length);
  if ((sized != skp::api::Status::kOk && sized != skp::api::Status::kBufferTooSmall) ||
      length <= 0) {
    return {};
  }
  if (length > kMaxErrorTextLength) {
    length = kMaxErrorTextLength;
  }
  std::vector<char16_t> buffer(static_cast<std::size_t>(length));
  std::int32_t written = 0;
  const skp::api::Status status = application->GetLastErrorText(buffer.data(), length, &written);
  if (status == skp::api::Status::kBufferTooSmall) {
    // The text grew or is longer than we take: keep what fits.
    written = length;
  } else if (status != skp::api::Status::kOk || written < 0) {
    return {};
  }
  if (written > length) {
    written = length;
  }
  return ToUtf8(std::u16string(buffer.data(), static_cast<std::size_t>(written)));
}

const char* StatusText(skp::api::Status status) {
  using skp::api::Status;
  switch (status) {
    case Status::kOk:
      return "no error";
    case Status::kFailed:
      return "the reader library failed";
    case Status::kInvalidArgument:
      return "the reader library rejected an argument";
    case Status::kOutOfRange:
      return "an index is out of range";
    case Status::kNoInterface:
      return "the object lacks a required interface";
    case Status::kFileNotFound:
      return "the file cannot be opened";
    case Status::kNotSketchUp:
      return "the file is not a SketchUp model";
    case Status::kUnsupported:
      return "the model is not supported by the reader library";
    case Status::kCorrupt:
      return "the model is damaged";
    case Status::kOutOfMemory:
      return "out of memory";
    case Status::kNoData:
      return "the data is missing";
    case Status::kWriteFailed:
      return "writing the texture files failed";
    case Status::kBufferTooSmall:
      return "a text is too long";
  }
  return "unknown status";
}

}  // namespace

CVelmarSketchUpLibrary::LoadResult CVelmarSketchUpLibrary::GetApplication() {
  LoadResult result;
  ApplicationSlot& slot = Slot();
  if (slot.application != nullptr) {
    result.application = slot.application;
    return result;
  }
  const GetSketchUpSkpApplicationFn entry = LoadEntry(result.error);
  if (entry == nullptr) {
    return result;
  }
  skp::api::Application* application = nullptr;
  const std::int32_t code = entry(&application);
  if (code != static_cast<std::int32_t>(skp::api::Status::kOk) || application == nullptr) {
    if (application != nullptr) {
      application->Release();
    }
    result.error = LoadError::kEntryFailed;
    result.reason = std::string(kSketchUpReaderEntryName) +
                    " failed: " + StatusText(static_cast<skp::api::Status>(code)) + " (status " +
                    std::to_string(code) + ")";
    return result;
  }
  slot.application = application;
  if (!slot.releaseAtExitRegistered) {
    // Registered after the library was loaded, so the release runs before the
    // library's own statics are destroyed.
    std::atexit(ReleaseApplication);
    slot.releaseAtExitRegistered = true;
  }
  result.application = application;
  return result;
}

std::string CVelmarSketchUpLibrary::DescribeFailure(skp::api::Status status) {
  std::string text = StatusText(status);
  text += " (status " + std::to_string(static_cast<std::int32_t>(status)) + ")";
  const std::string libraryText = LastErrorText();
  if (!libraryText.empty()) {
    text += ": " + libraryText;
  }
  return text;
}

void CVelmarSketchUpLibrary::SetLibraryNameForTesting(const std::string& name) {
  ReleaseApplication();
  Slot().testLibraryName = name;
}

void CVelmarSketchUpLibrary::SetApplicationForTesting(skp::api::Application* application) {
  ReleaseApplication();
  application->AddRef();
  ApplicationSlot& slot = Slot();
  slot.application = application;
  if (!slot.releaseAtExitRegistered) {
    std::atexit(ReleaseApplication);
    slot.releaseAtExitRegistered = true;
  }
}

}  // namespace Velmar
