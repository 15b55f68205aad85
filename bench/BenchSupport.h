#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace keln::bench {

// A recording of n samples (a motor cycling between idling and full load, with noise,
// rare spikes and short stretches of generating), written once into the benchmarks'
// cache folder and kept there for later runs: $KELN_BENCH_CACHE, or bench-cache in the
// build folder.
std::filesystem::path cachedRecording(std::uint64_t samples);

// CPU seconds (user and system) of this process, and of its ended children.
double processCpuSeconds();
double childCpuSeconds();
double wallSeconds();

// Runs keln-cli with the arguments (shell words, quoted by the caller); false when it
// does not end with status 0.
bool runCli(const std::string& arguments);
std::string quoted(const std::filesystem::path& path);

double median(std::vector<double> values);

// One comparable line per measure: MEASURE name: keln X s, bare Y s, ratio R.
void printMeasure(const std::string& name, double keln, double bare);

} // namespace keln::bench
