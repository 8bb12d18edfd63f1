/*
 * Runs a program as a child process and collects its results for the tests. The standard streams
 * are files in a scratch directory, so output of any length needs no reading while the child runs.
 * runProgram spawns, waits and reads the files back; runTool and runResolveJson only prepare
 * arguments for it. A scratch directory must outlive the child that uses files in it. Trouble with
 * starting or waiting throws, while a child that fails is reported through its status.
 */
#include "ToolRunner.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace clitest {

ScratchDir::ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/terravex-cli-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the real
    // name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch directory");
    }
    dir = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error code remove_all reports file system errors there instead of throwing from a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& content) const {
    const std::string file = dir + "/" + name;
    std::ofstream out(file, std::ios::binary);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + file);
    }
    return file;
}

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const std::vector<std::string>& environment) {
    ScratchDir scratch;
    // Written even for empty input, so the child meets an end of file and never waits on the
    // tests' own standard input.
    const std::string in = scratch.write("stdin", input);
    const std::string out = scratch.path() + "/stdout";
    const std::string err = scratch.path() + "/stderr";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The given entries precede the inherited ones, so a lookup that takes the first match finds
    // the test's value.
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        envp.push_back(*entry);
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number; 0 means the child was started.
    if (spawned != 0) {
        throw std::runtime_error("cannot run " + program);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("lost the process of " + program);
        }
    }
    RunResult result;
    // A child killed by signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

RunResult runTool(const std::vector<std::string>& args, const std::string& input,
                  const std::vector<std::string>& environment) {
    return runProgram(TERRAVEX_TOOL, args, input, environment);
}

const char* const SERVER_CONFIG = R"(<?xml version="1.0"?>
<CrsConfiguration>
  <CRS>EPSG:4326</CRS>
  <CRS>CRS:84</CRS>
  <CRS numberOfDecimalPlaces="2">EPSG:25832</CRS>
  <CRS mapToEpsgCode="31467" axisOrder="EN" numberOfDecimalPlaces="1"
       suppressDuplicatCoordinates="true">GK3</CRS>
  <CRS>EPSG:3857</CRS>
</CrsConfiguration>
)";

std::string projDir() {
    return TERRAVEX_TEST_DATA_DIR "/proj";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    // Empty lines are kept, and a final line feed adds none: "a\n\nb\n" gives "a", "" and "b".
    while (std::getline(in, line)) {
        result.push_back(line);
    }
    return result;
}

RunResult runResolveJson(const std::vector<std::string>& identifiers,
                         const std::vector<std::string>& options) {
    ScratchDir scratch;
    std::vector<std::string> args{"resolve",    "--json",
                                  "--proj-dir", projDir(),
                                  "--config",   scratch.write("config.xml", SERVER_CONFIG)};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), identifiers.begin(), identifiers.end());
    return runTool(args);
}

} // namespace clitest
