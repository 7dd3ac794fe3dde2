#pragma once

// Files the terminal tests hand to the program as its standard input or output.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace floyd_test {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct temporary_file {
    std::string path;
    explicit temporary_file(const std::string& contents = "") {
        char name[] = "/tmp/floyd-test-XXXXXX";
        const int fd = mkstemp(name);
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

} // namespace floyd_test
