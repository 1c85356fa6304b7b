// Runs a command and writes its peak memory (KiB) and exit status to a file:
//   gq_peak OUT_FILE COMMAND [ARG ...]
// A process started straight from a large one (the benchmark, with every picture it has
// loaded) is reported with that parent's peak, since the kernel counts the memory the child
// shared before its exec; started from this small program, the command's own peak shows.
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) < 0) return 1;
    FILE* out = fopen(argv[1], "w");
    if (!out) return 1;
    fprintf(out, "%ld %d\n", usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    fclose(out);
    return 0;
}
