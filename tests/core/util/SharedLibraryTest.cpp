// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util/SharedLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace brivane {
namespace {

TEST(SharedLibrary, FindsWhatTheLibraryHasAndSaysWhatItLacks) {
    {
        SharedLibrary zlib("libz.so.1");
        decltype(&::zlibVersion) version = nullptr;
        zlib.find("zlibVersion", version);
        ASSERT_TRUE(zlib.keep()) << zlib.failure();
        ASSERT_NE(version, nullptr);
        EXPECT_STREQ(version(), ::zlibVersion());
    }
    {
        SharedLibrary zlib("libz.so.1");
        decltype(&::zlibVersion) version = nullptr, missing = nullptr;
        zlib.find("brivane_no_such_function", missing);
        zlib.find("zlibVersion", version);
        EXPECT_EQ(missing, nullptr);
        EXPECT_FALSE(zlib.keep()) << "a library without every function is not used";
        EXPECT_EQ(zlib.failure(), "libz.so.1 has no brivane_no_such_function");
    }
    {
        SharedLibrary absent("libbrivane-no-such-library.so.7");
        decltype(&::zlibVersion) version = nullptr;
        absent.find("zlibVersion", version);
        EXPECT_EQ(version, nullptr);
        EXPECT_FALSE(absent.keep());
        EXPECT_NE(absent.failure().find("libbrivane-no-such-library.so.7"), std::string::npos) << absent.failure();
    }
}

}  // namespace
}  // namespace brivane
