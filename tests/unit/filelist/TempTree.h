#pragma once

#include <functional>
#include <string>
#include <vector>

// A temporary folder tree for one test, removed afterwards. Paths given to it are relative to its
// root and use "/".
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return m_root; }
    std::string path(const std::string& relative) const { return m_root + "/" + relative; }

    void file(const std::string& relative, const std::string& content = "x\n") const; // creates parents
    void folder(const std::string& relative) const;
    void link(const std::string& relative, const std::string& target) const;
    void fifo(const std::string& relative) const;
    void chmod(const std::string& relative, unsigned mode) const;
    // Hands the file or folder to the unprivileged user that runUnprivileged() switches to.
    void giveToUnprivileged(const std::string& relative) const;

    // The names in a folder in the order the file system lists them.
    std::vector<std::string> listing(const std::string& relative) const;

    // Strips the root (and the separator after it) from each path.
    std::string relative(const std::string& path) const;

private:
    std::string m_root;
};

// Runs body as an unprivileged user when the tests run as root (permissions mean nothing to root),
// in a child process; as the current user otherwise. Returns what body returned.
std::string runUnprivileged(const std::function<std::string()>& body);
bool runningAsRoot();

// Joins lines with "\n" after each.
std::string joinLines(const std::vector<std::string>& lines);
