/* Runs a command and prints its figures on one line of standard output:
 *   wall_s cpu_s peak_kB exit
 * wall seconds from just before the start to the child's end, processor seconds (user + system,
 * the child and what it waited for) and the child's peak resident memory in kilobytes. The
 * command's standard output goes to /dev/null; its standard error is this program's.
 *
 * A started process's peak cannot read below the size of the process it was started from (the
 * kernel counts the memory of the copy it began as). Started from a script, a small program's
 * peak would read as the interpreter's; started from this program, it reads as low as about a
 * megabyte, which ReadWholeFile run the same way shows. */

#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Seconds(struct timeval time) {
  return (double)time.tv_sec + (double)time.tv_usec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: RunMeasured COMMAND [ARGUMENT...]\n");
    return 2;
  }
  struct timespec start;
  struct timespec end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 2;
  }
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
    execv(argv[1], argv + 1);
    perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    perror("wait4");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double wall =
      (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%.6f %.6f %ld %d\n", wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
         usage.ru_maxrss, code);
  return 0;
}
