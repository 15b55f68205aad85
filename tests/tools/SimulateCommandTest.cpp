#include "acquisition/InstrumentSimulator.h"
#include "support/TempDir.h"
#include "tools/CliRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keln {
namespace {

int exitStatus(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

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
        std::string args;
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
    const Case cases[] = {
        {"--frames 50 --profile ramp --noise 0.02 --corrupt 0.2 --seed 3 --power 55 --voltage 660", ramp, 50},
        {"--seconds 1 --profile generating", generating, 29}, // the frames of one second of the line
        {"--frames 20 --reverse-clamp 1 --no-voltage 2 --swap-phase", miswired, 20},
    };
    for (const Case& c : cases) {
        const auto out = dir / "frames.bin";
        const std::string command = test::cliPath() + " simulate --unpaced --out " + out.string() + " " + c.args;
        ASSERT_EQ(exitStatus(std::system(command.c_str())), 0) << command;
        EXPECT_EQ(fileBytes(out), simulatorBytes(c.options, c.frames)) << c.args;
    }
}

TEST(SimulateCommand, RefusesBadOptions) {
    for (const char* args :
         {"--profile bogus", "--frames 3 --seconds 1", "--pf 2", "--frames x", "--nonsense 1", "--out",
          "--reverse-clamp 4", "--no-voltage 0", "--reverse-clamp"}) {
        const std::string command = test::cliPath() + " simulate --unpaced " + args + " 2>/dev/null";
        EXPECT_EQ(exitStatus(std::system(command.c_str())), 2) << args;
    }
}

TEST(SimulateCommand, SendsOverAPseudoTerminalItCreates) {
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
    EXPECT_EQ(exitStatus(pclose(process)), 0);
    EXPECT_EQ(received, simulatorBytes(SimulationOptions{}, 30));
}

} // namespace
} // namespace keln
