// The helpers of bench_report.h: the table's counters, alternating timers and child processes.
#include "bench/bench_report.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

extern char **environ;

namespace benchreport {

void SetPair(benchmark::State &state, double value, double peer, bool lowerIsBetter) {
    state.counters["value"] = value;
    state.counters["peer"] = peer;
    if (value > 0 && peer > 0) state.counters["ratio"] = lowerIsBetter ? peer / value : value / peer;
}

void SetValue(benchmark::State &state, double value) {
    state.counters["value"] = value;
}

void Alternation::ReportTimePerUnit(benchmark::State &state, double unitsPerIteration, double scale) const {
    const double units = double(state.iterations()) * unitsPerIteration;
    if (units <= 0) return;
    SetPair(state, OursSeconds() / units * scale, PeerSeconds() / units * scale, true);
}

// The peak resident size a parent sees through wait4 includes, on Linux, the memory of the process
// that spawned the child (the high-water mark of the address space it replaced at exec). A benchmark
// process is large, so children are started through a small copy of this executable that forks the
// real child and reports its peak on the last line of standard output.
static const char kPeakTag[] = "\n@quill-bench-peak-kb=";

ChildResult RunChild(const std::vector<std::string> &argv, const std::vector<std::string> &environment) {
    ChildResult result;
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) env.push_back(*e);
    for (const std::string &extra : environment) env.push_back(extra);
    std::vector<std::string> measured = {SelfPath(), "--child-measure"};
    measured.insert(measured.end(), argv.begin(), argv.end());
    std::vector<char *> args, envp;
    for (const std::string &a : measured) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        result.error = std::string("pipe: ") + strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid;
    int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed) {
        close(out[0]);
        result.error = "cannot run " + measured[0] + ": " + strerror(failed);
        return result;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0)
            result.output.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.error = argv[0] + " failed (status " + std::to_string(status) + ")";
        return result;
    }
    size_t tag = result.output.rfind(kPeakTag);
    if (tag == std::string::npos) {
        result.error = argv[0] + ": no peak size reported";
        return result;
    }
    result.peakBytes = std::stod(result.output.substr(tag + sizeof kPeakTag - 1)) * 1024.0;
    result.output.erase(tag);
    result.ok = true;
    return result;
}

int MeasureChild(int argc, char **argv) {
    if (argc < 1) return 2;
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    printf("%s%ld\n", kPeakTag, usage.ru_maxrss); // Linux reports kilobytes
    fflush(stdout);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

std::string SelfPath() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = 0;
    return path;
}

} // namespace benchreport
