#include <cstdio>

int main() {
  std::fputs("skp2obj: conversion is not available yet\n", stderr);
  return 2;
}
