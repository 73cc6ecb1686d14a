// UniqueFd: owns a POSIX file descriptor and closes it when it goes (errno survives that close).
#pragma once

namespace pelliwick {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Gives up ownership without closing.
    int release();
    // Closes now; false when close reported an error.
    bool reset();

private:
    int m_fd = -1;
};

}  // namespace pelliwick
