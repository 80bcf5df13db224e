// A fresh temporary folder for one test, removed with everything in it.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gt/core/io/Environment.h"
#include "gt/core/lang/String.h"

namespace gt {
namespace test {

// Each object owns one folder made by mkdtemp under TMPDIR as core::Environment reports it, so a
// ScopedEnv change counts, or under /tmp when that is empty. Copying is deleted because two copies
// would both remove the same folder.
class TempDir {
public:
    TempDir() {
        std::string const base = core::Environment::value("TMPDIR");
        std::string pattern = (base.empty() ? std::string("/tmp") : base) + "/gt_test_XXXXXX";
        // mkdtemp fills in the six X's in place, so pattern names the folder only on success; on
        // failure m_path stays empty.
        if (::mkdtemp(&pattern[0])) m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // Make every folder writable again so that tests may leave read-only things behind.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            // Folders are made writable so that their contents can be deleted. Symlinks are
            // skipped so that chmod never follows a link out of the folder. Errors are ignored, so
            // the destructor never throws.
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
        }
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::string const& path() const { return m_path; }
    std::string path(std::string const& name) const { return m_path + "/" + name; }
    core::String str() const { return core::String::fromUtf8(m_path.c_str()); }
    core::String str(std::string const& name) const { return core::String::fromUtf8(path(name).c_str()); }

    void writeFile(std::string const& name, std::string const& content) const {
        // The temporary stream writes and closes at the end of this statement, in binary mode so
        // the bytes are unchanged, and it replaces any existing file.
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string readFile(std::string const& name) const {
        std::ifstream in(path(name), std::ios::binary);
        // Reads the whole file; a missing file gives "".
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(std::string const& name) const {
        struct stat st;
        // lstat does not follow links, so a dangling symlink still counts; folders count too.
        return ::lstat(path(name).c_str(), &st) == 0;
    }

private:
    std::string m_path;
};

}  // namespace test
}  // namespace gt
