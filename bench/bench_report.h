// How a benchmark hands its figures to the table bench/main.cpp prints: our figure and the figure of
// what it is measured against (a peer library, a memory floor, real time), in the unit of the table
// row, with their ratio. Peers are timed in the same run, alternating with ours batch by batch, so a
// ratio compares the same moment of a noisy machine.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace benchreport {

using Clock = std::chrono::steady_clock;

// Counters read by the table: "value" (ours), "peer", and "ratio", which is always "how many times
// better ours is": peer / value for times and sizes, value / peer for rates.
void SetPair(benchmark::State &state, double value, double peer, bool lowerIsBetter);
void SetValue(benchmark::State &state, double value);

// Times ours and the peer in alternation: call Ours() and Peer() around each half of an iteration.
class Alternation {
  public:
    void StartOurs() { start_ = Clock::now(); }
    void StartPeer() {
        Clock::time_point now = Clock::now();
        ours_ += now - start_;
        start_ = now;
    }
    void Stop() { peer_ += Clock::now() - start_; }
    double OursSeconds() const { return std::chrono::duration<double>(ours_).count(); }
    double PeerSeconds() const { return std::chrono::duration<double>(peer_).count(); }

    // Both as time per unit (units = iterations x units per iteration), scaled by `scale` (1e9 for ns).
    void ReportTimePerUnit(benchmark::State &state, double unitsPerIteration, double scale) const;

  private:
    Clock::time_point start_;
    Clock::duration ours_{}, peer_{};
};

// A finished child: its peak resident set in bytes and what it printed.
struct ChildResult {
    bool ok = false;
    double peakBytes = 0;
    std::string output; // what the child wrote to its standard output
    std::string error;  // why it failed
};

// Runs argv (argv[0] a path) with the given extra environment entries ("NAME=value"), waits for it and
// reports its peak resident size and standard output; ok is false when it could not run or exited
// with a non-zero status. Standard error passes through.
ChildResult RunChild(const std::vector<std::string> &argv, const std::vector<std::string> &environment);

// The child mode RunChild starts children through: runs argv[0] with argv (given without this mode's
// own arguments), waits, and prints its peak resident size last. Returns the child's exit status.
int MeasureChild(int argc, char **argv);

// This executable's own path, for running it in a child mode.
std::string SelfPath();

// The benchmarks that run the demo game (bench_game.cpp). They are registered last, from main, so the
// engine state they leave and the GL context they make touch no other benchmark.
void RegisterGameBenchmarks();

// A child process of the demo benchmarks: the process exit status, or -1 when argv names no child mode.
int RunChildMode(int argc, char **argv);

} // namespace benchreport
