// For the gateway tests: what every call through the stand-in host must
// leave behind.
#pragma once

#include <gtest/gtest.h>

#include "standin/standin.h"
#include "tests/module_loader.h"

// Nothing leaked, nothing written past the output slots.
inline void ExpectClean(const standin::Outcome& outcome) {
    EXPECT_EQ(outcome.leakedBlocks, 0u);
    EXPECT_EQ(outcome.leakedArrays, 0u);
    EXPECT_TRUE(outcome.slotGuardsIntact);
}
