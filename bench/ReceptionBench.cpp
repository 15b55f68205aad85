// The reception path: bytes from the line to frames, derived samples and the
// recording. The line carries about 29 frames a second; these measure how far above
// that one core goes, and that a day-long run does not grow in memory.
#include "acquisition/FrameReader.h"
#include "acquisition/InstrumentSimulator.h"
#include "acquisition/ReceptionSession.h"
#include "acquisition/SampleDerivation.h"
#include "acquisition/WiringCheck.h"
#include "app/AppState.h"
#include "BenchSupport.h"
#include "curves/LiveTrend.h"
#include "platform/Clock.h"
#include "platform/DrawingSurface.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace keln;

// One minute of the line: frames of a cycling motor with noise and some stray bytes.
const std::vector<std::uint8_t>& minuteOfLine() {
    static const std::vector<std::uint8_t> bytes = [] {
        SimulationOptions options;
        options.profile = LoadProfile::Cyclic;
        options.periodSeconds = 20;
        options.noise = 0.01f;
        options.corruptRate = 0.01;
        InstrumentSimulator simulator(options);
        std::vector<std::uint8_t> out;
        while (out.size() < 60 * kLineBytesPerSecond)
            simulator.appendNextFrame(out);
        return out;
    }();
    return bytes;
}

// The port hands bytes over in small pieces, as a serial driver does.
constexpr std::size_t kDelivery = 96; // a tenth of a second of the line

// The minute of the line, piece by piece, over and over.
class LineFeed {
public:
    struct Piece {
        const std::uint8_t* data;
        std::size_t size;
    };
    Piece next() {
        const auto& line = minuteOfLine();
        const Piece piece{line.data() + m_at, std::min(kDelivery, line.size() - m_at)};
        m_at = m_at + kDelivery >= line.size() ? 0 : m_at + kDelivery;
        return piece;
    }

private:
    std::size_t m_at = 0;
};

void BM_DecodeFrames(benchmark::State& state) {
    ReceiveBuffer buffer;
    FrameReader reader(buffer, RunKind::Manual);
    std::uint64_t frames = 0;
    LineFeed feed;
    for (auto _ : state) {
        const auto piece = feed.next();
        buffer.arrive(piece.data, piece.size);
        while (auto f = reader.nextFrame()) {
            benchmark::DoNotOptimize(*f);
            ++frames;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.SetBytesProcessed(static_cast<std::int64_t>(buffer.takenBytes()));
}
BENCHMARK(BM_DecodeFrames);

void BM_DecodeAndDerive(benchmark::State& state) {
    AppState app;
    resetRunStatistics(app.run.statistics);
    app.settings.ctRatio = 5;
    app.settings.ptRatio = 100;
    ReceiveBuffer buffer;
    FrameReader reader(buffer, RunKind::Manual);
    std::uint64_t frames = 0;
    LineFeed feed;
    for (auto _ : state) {
        const auto piece = feed.next();
        buffer.arrive(piece.data, piece.size);
        while (auto f = reader.nextFrame()) {
            applyTransformerRatios(*f, app.settings.ctRatio, app.settings.ptRatio, app.run.currentSample);
            const auto outcome = processLiveFrame(app.run.statistics, frames * 0.034f, app.run.currentSample, app.run.frameValues);
            benchmark::DoNotOptimize(outcome);
            ++frames;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_DecodeAndDerive);

// Everything a run does per frame except drawing: decode, scale, write the sample to
// the working file (the samples of each delivery handed to the system before the next
// is read), derive.
void BM_ReceptionPath(benchmark::State& state) {
    test::TempDir folder;
    AppState app{DataFolder(folder.path())};
    FakeClock clock;
    ReceptionSession session(app.run, app.settings, app.dataFolder, clock);
    session.prepare(RunKind::Manual);
    if (!session.begin(app.motor.parameters)) {
        state.SkipWithError(session.writeError().c_str());
        return;
    }
    LineFeed feed;
    for (auto _ : state) {
        const auto piece = feed.next();
        session.arrive(piece.data, piece.size);
        clock.advance(0.1);
        while (session.processNext().step == ReceptionSession::Step::Frame) {
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(session.framesRecorded()));
    session.finish();
}
BENCHMARK(BM_ReceptionPath);

// Seconds the reception path takes for `frames` frames, the live trend attached or not.
double receptionSeconds(std::uint64_t frames, bool withTrend, LiveTrend& trend) {
    test::TempDir folder;
    AppState app{DataFolder(folder.path())};
    FakeClock clock;
    ReceptionSession session(app.run, app.settings, app.dataFolder, clock);
    if (withTrend) session.attachTrend(&trend);
    session.prepare(RunKind::Manual);
    if (!session.begin(app.motor.parameters)) return -1;
    LineFeed feed;
    const auto start = std::chrono::steady_clock::now();
    while (session.framesRecorded() < frames) {
        const auto piece = feed.next();
        session.arrive(piece.data, piece.size);
        clock.advance(0.1);
        while (session.processNext().step == ReceptionSession::Step::Frame) {
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    session.finish();
    return seconds;
}

// The reception path with the live trend attached against the same without it: the
// trend is fed every frame whether its window is open or not.
void BM_ReceptionWithLiveTrend(benchmark::State& state) {
    constexpr std::uint64_t kFrames = 2'000'000;
    for (auto _ : state) {
        LiveTrend trend;
        std::vector<double> with, without;
        for (int round = 0; round < 3; ++round) {
            without.push_back(receptionSeconds(kFrames, false, trend));
            with.push_back(receptionSeconds(kFrames, true, trend));
        }
        const double keln = bench::median(with), bare = bench::median(without);
        bench::printMeasure("reception of 2 M frames with the live trend", keln, bare);
        state.counters["frames_per_s_with_trend"] = static_cast<double>(kFrames) / keln;
        state.counters["frames_per_s_without"] = static_cast<double>(kFrames) / bare;
        state.counters["trend_bytes_per_frame"] =
            static_cast<double>(trend.bytes()) / static_cast<double>(trend.sampleCount());
    }
}
BENCHMARK(BM_ReceptionWithLiveTrend)->Iterations(1)->Unit(benchmark::kSecond);

// A surface that only counts the lines: the redraw's own work, without a device.
class CountingSurface : public DrawingSurface {
public:
    double width() const override { return 9000 + 2200; }
    double height() const override { return 4000; }
    double pixelWidth() const override { return 7.5; } // 2× scaling
    double textWidth(const std::string& utf8) const override {
        return 100.0 * static_cast<double>(utf8.size());
    }
    double lineHeight() const override { return 220; }
    double averageCharWidth() const override { return 100; }
    std::uint64_t lines = 0;

protected:
    void drawClear() override {}
    void drawText(double, double, const std::string&) override {}
    void drawLine(double, double, double, double, Color) override { ++lines; }
    void drawRectangle(double, double, double, double, Color) override {}
    void drawFill(double, double, double, double, Color) override {}
};

// A redraw of the live trend window (two curves, a plot of 1200 device pixel columns as
// at 2× scaling) after a run of a day: the last minute, hour, and the whole run.
void BM_LiveTrendRedraw(benchmark::State& state) {
    static const LiveTrend trend = [] {
        LiveTrend t;
        const std::uint64_t frames = 29ull * 3600 * 24;
        LiveValues v{};
        for (std::uint64_t k = 0; k < frames; ++k) {
            for (int c = 0; c < kCycledCurveCount; ++c)
                v[c] = 50 + 40 * std::sin(static_cast<float>(k % 10000) / 300.0f + static_cast<float>(c)) +
                       (k % 613 == 0 ? 500.0f : 0.0f);
            t.add(static_cast<float>(k) / 29, v);
        }
        return t;
    }();
    CountingSurface box;
    LiveTrendView view;
    view.curves = {0, 6};
    view.windowSeconds = static_cast<double>(state.range(0));
    for (auto _ : state) {
        const LiveTrendPicture picture = drawLiveTrend(box, trend, view);
        benchmark::DoNotOptimize(picture);
    }
    state.counters["lines"] = static_cast<double>(box.lines) / static_cast<double>(state.iterations());
    state.counters["samples"] = static_cast<double>(trend.sampleCount());
    state.counters["trend_MiB"] = static_cast<double>(trend.bytes()) / (1024 * 1024);
}
BENCHMARK(BM_LiveTrendRedraw)->Arg(60)->Arg(3600)->Arg(0)->Unit(benchmark::kMillisecond);

// The trend alone, per frame: what the reception pays for it.
void BM_LiveTrendAdd(benchmark::State& state) {
    LiveTrend trend;
    LiveValues v{};
    float t = 0;
    for (auto _ : state) {
        for (int c = 0; c < kCycledCurveCount; ++c)
            v[c] = static_cast<float>(c) + t;
        trend.add(t, v);
        t += 1.0f / 29;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LiveTrendAdd);

// The wiring check alone, per frame, with a finding shown (the reception path above
// includes it too).
void BM_WiringCheck(benchmark::State& state) {
    SimulationOptions options;
    options.noise = 0.01f;
    options.reversedClamp = 2;
    InstrumentSimulator simulator(options);
    std::vector<RawFrame> frames(1024);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = simulator.frameAt(static_cast<double>(i) * InstrumentSimulator::frameSeconds());
    WiringCheck check;
    double seconds = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        check.addFrame(frames[i++ % frames.size()], {true, true, true}, seconds);
        seconds += InstrumentSimulator::frameSeconds();
    }
    benchmark::DoNotOptimize(check.text());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_WiringCheck);

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A run of the given hours at full line rate through the reception path, clock faked.
// Reports how far the resident memory rose above where it started: it must not depend
// on the length of the run.
void BM_LongRunMemory(benchmark::State& state) {
    const double hours = static_cast<double>(state.range(0));
    for (auto _ : state) {
        test::TempDir folder;
        AppState app{DataFolder(folder.path())};
        FakeClock clock(3600 * 9);
        ReceptionSession session(app.run, app.settings, app.dataFolder, clock);
        session.prepare(RunKind::Timed);
        app.settings.runDuration = static_cast<float>(hours * 3600);
        if (!session.begin(app.motor.parameters)) {
            state.SkipWithError(session.writeError().c_str());
            return;
        }
        const std::size_t before = residentBytes();
        std::size_t peak = before, mostHeld = 0;
        const auto deliveries = static_cast<std::uint64_t>(hours * 3600 * kLineBytesPerSecond / kDelivery);
        LineFeed feed;
        for (std::uint64_t d = 0; d < deliveries; ++d) {
            const auto piece = feed.next();
            session.arrive(piece.data, piece.size);
            clock.advance(kDelivery / kLineBytesPerSecond);
            while (session.processNext().step == ReceptionSession::Step::Frame) {
            }
            if (d % 4096 == 0) {
                peak = std::max(peak, residentBytes());
                mostHeld = std::max(mostHeld, app.run.receiveBuffer.heldBytes());
            }
        }
        peak = std::max(peak, residentBytes());
        session.finish();
        state.counters["frames"] = static_cast<double>(session.framesRecorded());
        state.counters["bytes_received"] = static_cast<double>(app.run.receiveBuffer.takenBytes());
        state.counters["rss_growth_KiB"] = static_cast<double>(peak - before) / 1024;
        state.counters["peak_rss_MiB"] = static_cast<double>(peak) / (1024 * 1024);
        state.counters["buffer_held_bytes"] = static_cast<double>(mostHeld);
        state.counters["file_MiB"] =
            static_cast<double>(std::filesystem::file_size(app.dataFolder.workingRecording())) /
            (1024 * 1024);
    }
}
BENCHMARK(BM_LongRunMemory)->Arg(1)->Arg(24)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
