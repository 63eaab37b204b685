#pragma once
// What this process (and the children it starts meanwhile) writes to standard error while
// this lives, kept in a temporary file instead of reaching the terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

class TCapturedStderr {
public:
    TCapturedStderr()
    {
        char pattern[] = "/tmp/trevask-stderr-XXXXXX";
        file_ = mkstemp(pattern);
        path_ = pattern;
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_, STDERR_FILENO);
    }
    ~TCapturedStderr()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(file_);
        unlink(path_.c_str());
    }
    TCapturedStderr(const TCapturedStderr&) = delete;
    TCapturedStderr& operator=(const TCapturedStderr&) = delete;

    std::string Text() const
    {
        std::fflush(stderr);
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    int file_ = -1;
    int saved_ = -1;
    std::string path_;
};
