#pragma once

// Files the terminal tests hand to the program as its standard input or output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace floyd_test {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where temporary files go: TMPDIR, as the user or tools/check sets it, else /tmp.
inline std::string temporary_folder() {
    const char* const folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// The C type by a one-word name, declared and formatted like any other type.
using file_status = struct stat;

// Whether every user can reach into `folder`: each folder on its path lets others through.
inline bool reachable_by_everyone(const std::string& folder) {
    std::string at = folder;
    while (!at.empty()) {
        file_status facts{};
        if (stat(at.c_str(), &facts) != 0 || (facts.st_mode & S_IXOTH) == 0) {
            return false;
        }
        const std::size_t slash = at.find_last_of('/');
        at.resize(slash == std::string::npos ? 0 : slash);
    }
    return true;
}

struct temporary_file {
    std::string path;
    explicit temporary_file(const std::string& contents = "") {
        std::string name = temporary_folder() + "/floyd-test-XXXXXX";
        const int fd = mkstemp(name.data());
        path = name;
        if (fd >= 0) {
            const bool written = write(fd, contents.data(), contents.size()) ==
                                 static_cast<ssize_t>(contents.size());
            close(fd);
            EXPECT_TRUE(written) << path;
        }
    }
    ~temporary_file() { std::remove(path.c_str()); }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
};

// A copy of the program in a folder of its own that every user can reach: the build tree may lie
// where another user cannot (root's home is mode 0700), and a test that runs the program as
// that user must still find it. So it goes under TMPDIR only where every user reaches that.
struct reachable_copy {
    std::string folder;
    std::string path;
    explicit reachable_copy(const std::string& program) {
        const std::string parent =
            reachable_by_everyone(temporary_folder()) ? temporary_folder() : "/tmp";
        std::string name = parent + "/floyd-program-XXXXXX";
        if (mkdtemp(name.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp";
            return;
        }
        folder = name;
        path = folder + "/floyd";
        {
            std::ifstream in(program, std::ios::binary);
            std::ofstream out(path, std::ios::binary);
            out << in.rdbuf();
        }
        EXPECT_EQ(chmod(folder.c_str(), 0755), 0) << folder;
        EXPECT_EQ(chmod(path.c_str(), 0755), 0) << path;
    }
    ~reachable_copy() {
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    reachable_copy(const reachable_copy&) = delete;
    reachable_copy& operator=(const reachable_copy&) = delete;
};

} // namespace floyd_test
