/*
 * Checks UniqueFd on real pipe ends: ownership moves with the object, move assignment closes the
 * descriptor held before, Close and Release each end ownership, and a failed close still leaves
 * the object empty while returning -1 with errno set.
 */
#include "base/UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace qv::base {
namespace {

bool IsOpen(int fd) {
    // fcntl with F_GETFD returns -1 for a descriptor number that is not open, so this tells open
    // from closed.
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesExactlyOnceWhateverOwnsIt) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int read = ends[0];
    const int write = ends[1];
    {
        UniqueFd first(read);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.Get(), read);

        UniqueFd third(write);
        third = std::move(second);  // closes write, takes read
        EXPECT_FALSE(IsOpen(write));
        EXPECT_TRUE(IsOpen(read));
        EXPECT_EQ(third.Get(), read);
    }
    EXPECT_FALSE(IsOpen(read));
}

TEST(UniqueFd, CloseAndReleaseEndOwnership) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd closed(ends[0]);
    EXPECT_EQ(closed.Close(), 0);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(IsOpen(ends[0]));
    EXPECT_EQ(closed.Close(), 0);  // nothing left to close

    int released = -1;
    {
        UniqueFd owner(ends[1]);
        // Release hands the descriptor back without closing it, so it is still open after owner is
        // destroyed and the test closes it itself.
        released = owner.Release();
    }
    EXPECT_TRUE(IsOpen(released));
    ::close(released);
}

TEST(UniqueFd, CloseReportsAFailedClose) {
    UniqueFd bad(1 << 20);  // not an open descriptor
    errno = 0;
    EXPECT_EQ(bad.Close(), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace qv::base
