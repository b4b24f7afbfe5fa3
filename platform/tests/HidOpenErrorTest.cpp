/*
 * Checks how hidOpenError sorts a system errno into a HidOpenError kind, and how describe joins
 * the system's words, the number and the backend's text.
 */
#include "platform/hid/HidBus.h"

#include <gtest/gtest.h>

#include <cerrno>

using platform::HidOpenError;

TEST(HidOpenError, TheSystemErrorSaysWhatKindOfFailureItIs)
{
    struct Case {
        int systemError;
        HidOpenError::Kind kind;
    };
    // Two errnos map to PermissionDenied and three to NotFound; EIO, EBUSY and 0 all fall to
    // Failed, and the errno is printed on a mismatch.
    for (const Case& c :
         {Case{EACCES, HidOpenError::Kind::PermissionDenied}, Case{EPERM, HidOpenError::Kind::PermissionDenied},
          Case{ENOENT, HidOpenError::Kind::NotFound}, Case{ENODEV, HidOpenError::Kind::NotFound},
          Case{ENXIO, HidOpenError::Kind::NotFound}, Case{EIO, HidOpenError::Kind::Failed},
          Case{EBUSY, HidOpenError::Kind::Failed}, Case{0, HidOpenError::Kind::Failed}})
        EXPECT_EQ(platform::hidOpenError(c.systemError, "x").kind, c.kind) << c.systemError;
}

TEST(HidOpenError, DescriptionCarriesTheSystemsWordsTheNumberAndTheBackendsText)
{
    EXPECT_EQ(platform::hidOpenError(EACCES, "/dev/hidraw0: Failed to open").describe(),
              "Permission denied (errno 13; /dev/hidraw0: Failed to open)");
    // With error 0 neither system words nor a number appear, and a default HidOpenError describes
    // itself as no error.
    EXPECT_EQ(platform::hidOpenError(0, "hidapi could not be initialised").describe(),
              "failed (hidapi could not be initialised)");
    EXPECT_EQ(HidOpenError{}.describe(), "no error");
}
