/* The floor of a conversion's fixed cost: a process that opens a model and reads it whole into
 * memory, and does nothing else. A program that converts the model cannot start, read and exit in
 * less; bench/pipeline.py and StartupBench set our figures beside this one's. */

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ReadWholeFile FILE\n");
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL) {
    perror(argv[1]);
    return 1;
  }
  size_t capacity = 1 << 16;
  size_t size = 0;
  unsigned char* bytes = malloc(capacity);
  while (bytes != NULL) {
    size += fread(bytes + size, 1, capacity - size, file);
    if (size < capacity) {
      break;
    }
    unsigned char* larger = realloc(bytes, capacity * 2);
    if (larger == NULL) {
      free(bytes);
      bytes = NULL;
      break;
    }
    bytes = larger;
    capacity *= 2;
  }
  const int failed = bytes == NULL || ferror(file);
  fclose(file);
  /* The bytes are looked at once, so that the read cannot be left out. */
  unsigned sum = 0;
  for (size_t i = 0; bytes != NULL && i < size; ++i) {
    sum += bytes[i];
  }
  free(bytes);
  if (failed) {
    fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  return sum == 1 && size == 0 ? 1 : 0;
}
