// A POSIX file descriptor closed on every way out of the scope that owns it. Serves the file
// writers and readers that work on descriptors (atomic writes, the credential file). One owner;
// any thread.
#pragma once

#include <unistd.h>

namespace strata::base {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  // Negative when the call that made it failed (errno says why) or after Close.
  int get() const { return fd_; }
  // Closes now and returns close()'s result: a failed close can mean lost data.
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

}  // namespace strata::base
