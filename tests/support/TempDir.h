// A scratch directory for one test, removed with everything in it at the end.
#pragma once

#include <string>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

namespace Terravex {
namespace test {

class TempDir {
public:
    TempDir()
        : path(boost::filesystem::temp_directory_path() /
               boost::filesystem::unique_path("terravex-test-%%%%-%%%%-%%%%")) {
        boost::filesystem::create_directories(path);
    }
    ~TempDir() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string str() const { return path.string(); }
    // The path of name inside the directory.
    std::string operator/(const std::string& name) const { return (path / name).string(); }

    // Writes content (binary, exactly as given) to name and returns its path.
    std::string write(const std::string& name, const std::string& content) const;
    // Creates the subdirectory name and returns its path.
    std::string makeDir(const std::string& name) const;

private:
    boost::filesystem::path path;
};

inline std::string TempDir::write(const std::string& name, const std::string& content) const {
    const boost::filesystem::path file = path / name;
    boost::filesystem::create_directories(file.parent_path());
    boost::filesystem::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file.string();
}

inline std::string TempDir::makeDir(const std::string& name) const {
    boost::filesystem::create_directories(path / name);
    return (path / name).string();
}

} // namespace test
} // namespace Terravex
