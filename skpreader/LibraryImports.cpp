// The decoders the shared reader library calls without linking them: libisal (the entries of
// zipped models) and libspng and libturbojpeg (texture images). Each library is loaded on the
// first call of one of its functions, so that a model that needs none of them does not pay for
// finding, mapping and relocating it when the reader is loaded. The functions below stand in
// for the libraries' own under the same names and forward to them.
//
// A library that cannot be loaded makes its functions fail the way they report a failure (a
// null context or handle, a negative status), which the callers already turn into an error.
// A function the reader starts to call is added here, or the library's link fails
// (--no-undefined).

#include <dlfcn.h>
#include <isa-l/igzip_lib.h>
#include <spng.h>
#include <turbojpeg.h>

#include <cstddef>

namespace {

void* Isal() {
  static void* const library = dlopen(SKP_ISAL_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  return library;
}

void* Spng() {
  static void* const library = dlopen(SKP_SPNG_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  return library;
}

void* TurboJpeg() {
  static void* const library = dlopen(SKP_TURBOJPEG_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  return library;
}

// The library's function of that name; null when the library is missing or lacks it.
template <typename Function>
Function* Find(void* library, const char* name) {
  return library == nullptr ? nullptr : reinterpret_cast<Function*>(dlsym(library, name));
}

}  // namespace

// Declares `real`, the library's own function, looked up once (thread-safe, as every static).
#define SKP_IMPORTED(library, function) \
  static auto* const real = Find<decltype(::function)>(library(), #function)

extern "C" {

void isal_inflate_init(inflate_state* state) {
  SKP_IMPORTED(Isal, isal_inflate_init);
  if (real != nullptr) {
    real(state);
  }
}

int isal_inflate(inflate_state* state) {
  SKP_IMPORTED(Isal, isal_inflate);
  return real != nullptr ? real(state) : ISAL_INVALID_STATE;
}

spng_ctx* spng_ctx_new(int flags) {
  SKP_IMPORTED(Spng, spng_ctx_new);
  return real != nullptr ? real(flags) : nullptr;
}

void spng_ctx_free(spng_ctx* context) {
  SKP_IMPORTED(Spng, spng_ctx_free);
  if (real != nullptr) {
    real(context);
  }
}

int spng_set_png_buffer(spng_ctx* context, const void* bytes, std::size_t size) {
  SKP_IMPORTED(Spng, spng_set_png_buffer);
  return real != nullptr ? real(context, bytes, size) : SPNG_EINTERNAL;
}

int spng_set_chunk_limits(spng_ctx* context, std::size_t chunkSize, std::size_t cacheSize) {
  SKP_IMPORTED(Spng, spng_set_chunk_limits);
  return real != nullptr ? real(context, chunkSize, cacheSize) : SPNG_EINTERNAL;
}

int spng_set_crc_action(spng_ctx* context, int critical, int ancillary) {
  SKP_IMPORTED(Spng, spng_set_crc_action);
  return real != nullptr ? real(context, critical, ancillary) : SPNG_EINTERNAL;
}

int spng_get_ihdr(spng_ctx* context, spng_ihdr* header) {
  SKP_IMPORTED(Spng, spng_get_ihdr);
  return real != nullptr ? real(context, header) : SPNG_EINTERNAL;
}

int spng_decoded_image_size(spng_ctx* context, int format, std::size_t* size) {
  SKP_IMPORTED(Spng, spng_decoded_image_size);
  return real != nullptr ? real(context, format, size) : SPNG_EINTERNAL;
}

int spng_decode_image(spng_ctx* context, void* out, std::size_t size, int format, int flags) {
  SKP_IMPORTED(Spng, spng_decode_image);
  return real != nullptr ? real(context, out, size, format, flags) : SPNG_EINTERNAL;
}

const char* spng_strerror(int error) {
  SKP_IMPORTED(Spng, spng_strerror);
  return real != nullptr ? real(error) : "the PNG library cannot be loaded";
}

tjhandle tjInitDecompress() {
  SKP_IMPORTED(TurboJpeg, tjInitDecompress);
  return real != nullptr ? real() : nullptr;
}

int tjDestroy(tjhandle handle) {
  SKP_IMPORTED(TurboJpeg, tjDestroy);
  return real != nullptr ? real(handle) : -1;
}

int tjDecompressHeader3(tjhandle handle, const unsigned char* jpeg, unsigned long size, int* width,
                        int* height, int* subsampling, int* colorSpace) {
  SKP_IMPORTED(TurboJpeg, tjDecompressHeader3);
  return real != nullptr ? real(handle, jpeg, size, width, height, subsampling, colorSpace) : -1;
}

int tjDecompress2(tjhandle handle, const unsigned char* jpeg, unsigned long size,
                  unsigned char* out, int width, int pitch, int height, int pixelFormat,
                  int flags) {
  SKP_IMPORTED(TurboJpeg, tjDecompress2);
  return real != nullptr ? real(handle, jpeg, size, out, width, pitch, height, pixelFormat, flags)
                         : -1;
}

char* tjGetErrorStr2(tjhandle handle) {
  SKP_IMPORTED(TurboJpeg, tjGetErrorStr2);
  static char missing[] = "the JPEG library cannot be loaded";
  return real != nullptr ? real(handle) : missing;
}

int tjGetErrorCode(tjhandle handle) {
  SKP_IMPORTED(TurboJpeg, tjGetErrorCode);
  return real != nullptr ? real(handle) : TJERR_FATAL;
}

}  // extern "C"
