// The entry codec's arithmetic that stored files and segment choice depend on.
#include "database/entry_codec.h"

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

using dbcodec::FixedModulo;

TEST(EntryCodec, FixedModuloMatchesTheRemainderForEveryDivisorAndValue) {
    const std::uint32_t divisors[] = {1, 2, 3, 7, 10, 11, 100, 1000, 4096, 65535, 65537, 1000003, 0x7FFFFFFFu,
                                      0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    std::mt19937 random(24);
    for (std::uint32_t d : divisors) {
        FixedModulo modulo(d);
        EXPECT_EQ(modulo.Divisor(), d);
        // The edges around the divisor and the top of the range, then random values.
        std::uint32_t values[] = {0, 1, d - 1, d, d + 1, 2 * d - 1, 2 * d, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu,
                                  0xFFFFFFFFu, 0xFFFFFFFFu - d, 0xFFFFFFFFu / d * d};
        for (std::uint32_t v : values) ASSERT_EQ(modulo.Of(v), v % d) << v << " mod " << d;
        for (int i = 0; i < 20000; i++) {
            std::uint32_t v = static_cast<std::uint32_t>(random());
            ASSERT_EQ(modulo.Of(v), v % d) << v << " mod " << d;
        }
    }
}
