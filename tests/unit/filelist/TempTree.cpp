/*
 * Implements the TempTree test helper, which makes a unique folder under the system temp
 * directory, builds files, folders, links and FIFOs in it, changes their modes and owners, and
 * removes it all on destruction. runUnprivileged, when run as root, forks a child that drops to
 * the unprivileged user and returns body's text through a pipe.
 */
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Used as both the user and the group id, so what giveToUnprivileged hands over belongs to the
// same user that runUnprivileged becomes.
constexpr uid_t kUnprivileged = 65534; // nobody
}

TempTree::TempTree() {
    std::string pattern = (fs::temp_directory_path() / "gs_tree_XXXXXX").string();
    // mkdtemp fills in the X's in place and creates the folder with mode 0700, which the chmod
    // below opens up.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    // Readable by the unprivileged user that permission tests switch to.
    ::chmod(m_root.c_str(), 0755);
}

TempTree::~TempTree() {
    std::error_code ignored;
    // Locked folders must be opened again before they can be removed.
    for (auto it = fs::recursive_directory_iterator(m_root, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Each directory is opened before the iterator descends into it, so a locked subfolder
        // becomes enterable in time. Symlinks are skipped so that targets outside the tree keep
        // their modes, and the error_code overloads keep the destructor from throwing.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(m_root, ignored);
}

void TempTree::file(const std::string& relative, const std::string& content) const {
    const fs::path target = path(relative);
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
}

void TempTree::folder(const std::string& relative) const {
    fs::create_directories(path(relative));
}

void TempTree::link(const std::string& relative, const std::string& target) const {
    fs::create_directories(fs::path(path(relative)).parent_path());
    fs::create_symlink(target, path(relative));
}

void TempTree::fifo(const std::string& relative) const {
    // A failed ASSERT here returns only from this helper, not from the calling test.
    ASSERT_EQ(::mkfifo(path(relative).c_str(), 0644), 0);
}

void TempTree::chmod(const std::string& relative, unsigned mode) const {
    ASSERT_EQ(::chmod(path(relative).c_str(), mode), 0);
}

void TempTree::giveToUnprivileged(const std::string& relative) const {
    if (runningAsRoot()) {
        ASSERT_EQ(::chown(path(relative).c_str(), kUnprivileged, kUnprivileged), 0);
    }
}

std::vector<std::string> TempTree::listing(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(relative.empty() ? m_root : path(relative)))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string TempTree::relative(const std::string& path) const {
    // A starts-with test on the root plus "/": "<root>/sub/d.csv" gives "sub/d.csv", while the
    // root itself and paths outside it come back unchanged.
    if (path.rfind(m_root + "/", 0) == 0)
        return path.substr(m_root.size() + 1);
    return path;
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

std::string runUnprivileged(const std::function<std::string()>& body) {
    if (!runningAsRoot())
        return body();
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        int status = 1;
        // Supplementary groups and the group are dropped before the user, since after setuid the
        // child could no longer change them; if any step fails, the child exits with 1 without
        // running body.
        if (::setgroups(0, nullptr) == 0 && ::setgid(kUnprivileged) == 0 && ::setuid(kUnprivileged) == 0) {
            const std::string out = body();
            status = ::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
        }
        ::close(fds[1]);
        ::_exit(status);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t got = 0;
    // The parent closed its write end first, so read returns 0 once the child closes its own, and
    // the loop ends.
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that failed to switch or to write, or that was ended by a signal, yields "child
    // failed" in place of output.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines)
        out += line + "\n";
    return out;
}
