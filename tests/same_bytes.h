// EXPECT_SAME_BYTES: compares two texts byte for byte and, when they differ, reports the first
// offset at which they do, with a short stretch around it, never a diff of whole texts.
#pragma once

#include "support.h"

#include <gtest/gtest.h>

inline testing::AssertionResult SameBytesFormat(const char* ActualExpression,
                                                const char* ExpectedExpression,
                                                std::string_view Actual,
                                                std::string_view Expected) {
    const std::string Difference = ByteDifference(Actual, Expected);
    if (Difference.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << ActualExpression << " and " << ExpectedExpression << " " << Difference;
}

#define EXPECT_SAME_BYTES(Actual, Expected) EXPECT_PRED_FORMAT2(SameBytesFormat, Actual, Expected)
#define ASSERT_SAME_BYTES(Actual, Expected) ASSERT_PRED_FORMAT2(SameBytesFormat, Actual, Expected)
