#include "acquisition/FrameReader.h"
#include "acquisition/InstrumentSimulator.h"
#include "acquisition/ReceptionSession.h"
#include "app/AppState.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "support/TempDir.h"
#include "tools/CliRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace keln {
namespace {

std::vector<std::uint8_t> simulatorBytes(const SimulationOptions& options, int frames) {
    InstrumentSimulator simulator(options);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < frames; ++i)
        simulator.appendNextFrame(bytes);
    return bytes;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SimulateCommand, WritesTheSimulatorsFramesToAFile) {
    test::TempDir dir;
    struct Case {
        std::vector<std::string> args;
        SimulationOptions options;
        int frames;
    };
    SimulationOptions ramp;
    ramp.profile = LoadProfile::Ramp;
    ramp.noise = 0.02f;
    ramp.corruptRate = 0.2;
    ramp.seed = 3;
    ramp.motor.ratedPowerKw = 55;
    ramp.motor.lineVoltage = 660;
    SimulationOptions generating;
    generating.profile = LoadProfile::Generating;
    SimulationOptions miswired;
    miswired.reversedClamp = 1;
    miswired.missingVoltage = 2;
    miswired.swappedPhase = true;
    SimulationOptions openClamp;
    openClamp.scaledClamp = 2;
    openClamp.currentScale = 0.2f;
    const Case cases[] = {
        {{"--frames", "50", "--profile", "ramp", "--noise", "0.02", "--corrupt", "0.2", "--seed", "3",
          "--power", "55", "--voltage", "660"},
         ramp,
         50},
        {{"--seconds", "1", "--profile", "generating"},
         generating,
         29}, // the frames of one second of the line
        {{"--frames", "20", "--reverse-clamp", "1", "--no-voltage", "2", "--swap-phase"}, miswired, 20},
        {{"--frames", "20", "--scale-current", "2:0.2"}, openClamp, 20},
    };
    for (const Case& c : cases) {
        const auto out = dir / "frames.bin";
        std::vector<std::string> args = {"simulate", "--unpaced", "--out", pathToUtf8(out)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CliResult r = test::runCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fileBytes(out), simulatorBytes(c.options, c.frames)) << c.args.front();
    }
}

// The demo's instrument runs the motor of the example recording's motor data (7.5 kW,
// 87.75 %, no-load 0.34375 kW, 15.75 A at 380 V): unloaded it takes the no-load power,
// at full load the rated input at the rated current.
TEST(SimulateCommand, RunsTheMotorOfARecordingsMotorData) {
    test::TempDir dir;
    const std::string example = KELN_DATA_DIR "/example/example.KLN";
    struct Case {
        const char* load;
        double inputKw, amps;
    };
    for (const Case& c : {Case{"0", 0.34375, 0}, Case{"1", 7.5 / 0.8775, 15.75}}) {
        const auto out = dir / "frames.bin";
        const test::CliResult r = test::runCli({"simulate", "--unpaced", "--frames", "1", "--out",
                                                pathToUtf8(out), "--motor-of", example, "--load", c.load});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::uint8_t> bytes = fileBytes(out);
        ReceiveBuffer buffer;
        FrameReader reader(buffer, RunKind::Timed);
        buffer.arrive(bytes.data(), bytes.size());
        reader.lineEnded();
        const std::optional<RawFrame> frame = reader.nextFrame();
        ASSERT_TRUE(frame) << c.load;
        EXPECT_NEAR((*frame)[2] + (*frame)[5] + (*frame)[8], c.inputKw, 1e-3 * c.inputKw) << c.load;
        EXPECT_NEAR((*frame)[1] * std::sqrt(3.0), 380, 0.1) << c.load;
        if (c.amps > 0) {
            EXPECT_NEAR(std::abs((*frame)[0]), c.amps, 1e-3 * c.amps) << c.load;
        }
    }
    // Not a recording, or a recording's name that does not exist: refused with the reason.
    for (const std::string& bad :
         {std::string(KELN_DATA_DIR "/example/KL_fe.txt"), pathToUtf8(dir / "无.KLN")}) {
        const test::CliResult r = test::runCli({"simulate", "--unpaced", "--frames", "1", "--out",
                                                pathToUtf8(dir / "x.bin"), "--motor-of", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--motor-of"), std::string::npos) << r.err;
    }
}

TEST(SimulateCommand, RefusesBadOptions) {
    std::vector<std::vector<std::string>> cases = {{"--profile", "bogus"},
                                                   {"--frames", "3", "--seconds", "1"},
                                                   {"--pf", "2"},
                                                   {"--frames", "x"},
                                                   {"--nonsense", "1"},
                                                   {"--out"},
                                                   {"--reverse-clamp", "4"},
                                                   {"--no-voltage", "0"},
                                                   {"--scale-current", "2"},
                                                   {"--scale-current", "4:0.5"},
                                                   {"--scale-current", "1:1.5"},
                                                   {"--scale-current", "1:-0.1"},
                                                   {"--reverse-clamp"}};
#ifdef _WIN32
    cases.push_back({"--frames", "3"}); // no pseudo-terminal to create: --out is needed
#endif
    for (std::vector<std::string> args : cases) {
        args.insert(args.begin(), {"simulate", "--unpaced"});
        const test::CliResult r = test::runCli(args);
        EXPECT_EQ(r.status, 2) << args[2];
        EXPECT_NE(r.err.find("keln-cli simulate"), std::string::npos) << r.err;
    }
}

TEST(SimulateCommand, SendsOverAPseudoTerminalItCreates) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no pseudo-terminals: simulate writes to a file or a COM port there";
#else
    const std::string command = test::cliPath() + " simulate --unpaced --frames 30";
    FILE* process = popen(command.c_str(), "r");
    ASSERT_NE(process, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, process), nullptr);
    std::string device(line);
    device.erase(device.find_last_not_of("\r\n") + 1);
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;

    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0) << device;
    std::vector<std::uint8_t> received;
    const std::size_t expected = 30 * 33;
    while (received.size() < expected) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received.insert(received.end(), buffer, buffer + n);
    }
    ::close(fd);
    const int status = pclose(process);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(received, simulatorBytes(SimulationOptions{}, 30));
#endif
}

#ifndef _WIN32
// The live wiring finding for a clamp that is not closed, from a real run of the
// simulator over a pseudo-terminal, fed into a reception session as the port would.
// Each frame's time is its place on the 9600-baud line.
std::string wiringAfterPseudoTerminalRun(const std::string& options, int frames) {
    const std::string command =
        test::cliPath() + " simulate --unpaced --frames " + std::to_string(frames) + " " + options;
    FILE* process = popen(command.c_str(), "r");
    EXPECT_NE(process, nullptr);
    if (!process) return {};
    char line[256] = {};
    EXPECT_NE(std::fgets(line, sizeof line, process), nullptr);
    std::string device(line);
    device.erase(device.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(device.rfind("/dev/", 0), 0u) << device;
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY);
    EXPECT_GE(fd, 0) << device;

    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    FakeClock clock(3600);
    ReceptionSession session(state.run, state.settings, state.dataFolder, clock);
    session.prepare(RunKind::Manual);
    EXPECT_TRUE(session.begin(state.motor.parameters));
    const std::size_t expected = static_cast<std::size_t>(frames) * 33;
    std::size_t received = 0;
    while (fd >= 0 && received < expected) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        std::uint8_t buffer[33];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received += static_cast<std::size_t>(n);
        session.arrive(buffer, static_cast<std::size_t>(n));
        clock.advance(static_cast<double>(n) / kLineBytesPerSecond);
        while (session.processNext().step == ReceptionSession::Step::Frame) {
        }
    }
    if (fd >= 0) ::close(fd);
    const int status = pclose(process);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(received, expected);
    const std::string text = session.wiring().text();
    session.abandon();
    return text;
}
#endif

TEST(SimulateCommand, ClampNotClosedIsFoundOverAPseudoTerminal) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no pseudo-terminals: simulate writes to a file or a COM port there";
#else
    // Channel 2's current at a fifth: a current unbalance of 73 % with balanced voltages.
    // After 2.5 s of the line (73 frames) the finding still waits; after 4 s it shows.
    EXPECT_EQ(wiringAfterPseudoTerminalRun("--scale-current 2:0.2", 73), "");
    EXPECT_EQ(wiringAfterPseudoTerminalRun("--scale-current 2:0.2", 117),
              "第2路电流钳可能未夹好（电流不平衡度超过 50 %）");
    // A clamp that reads 20 % low (an unbalance of 14 %) and a balanced motor: nothing.
    EXPECT_EQ(wiringAfterPseudoTerminalRun("--scale-current 3:0.8 --noise 0.01", 117), "");
    EXPECT_EQ(wiringAfterPseudoTerminalRun("", 117), "");
#endif
}

} // namespace
} // namespace keln
