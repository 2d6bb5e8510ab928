// A library that loads but lacks the reader's entry.
extern "C" __attribute__((visibility("default"))) int VelmarNotTheEntry() {
  return 0;
}
