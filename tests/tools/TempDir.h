/*
 * Creating the object makes a uniquely named directory, and paths, writes and listings all build
 * on the name kept from then on. The destructor lists the folder, deletes what it finds and only
 * then removes the folder, because rmdir fails on one that still has entries.
 */
#pragma once
// A temporary folder for the data tool's files, emptied and removed at the end.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir()
    {
        // An array and not a pointer to a literal, since mkdtemp writes the chosen name over the
        // X's.
        char dir[] = "/tmp/prismvale_datatool_XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
        m_dir = dir;
    }
    ~TempDir()
    {
        for (const std::string& name : Files()) std::remove((m_dir + "/" + name).c_str());
        rmdir(m_dir.c_str());
    }
    // A copy would remove the same folder a second time, while the other still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        Write(name, std::string(bytes.begin(), bytes.end()));
    }
    // The names in the folder, sorted.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(m_dir.c_str())) {
            while (dirent* e = readdir(d)) {
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_dir;
};
