// keln-cli: the command-line companion of the KELN program.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: keln-cli <command> [options]\n"
    "\n"
    "options:\n"
    "  --help       show this help\n"
    "  --version    show the program version\n";

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("keln-cli %s\n", KELN_VERSION);
        return 0;
    }
    std::fprintf(stderr, "keln-cli: unknown command '%s'\n\n%s", command.c_str(), kUsage);
    return 2;
}
