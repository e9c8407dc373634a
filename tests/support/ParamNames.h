// Readable names for the cases of parameterised tests: gtest takes letters, digits and '_' only, and
// without a name it numbers the cases and prints their bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testsupport {

// Letters and digits kept, every run of anything else one '_' (none at the ends); "empty" for none.
std::string TestName(std::string_view text);
// A number as a name: "12", "Minus1", "0_25" (at most three decimals).
std::string NumberName(double value);

// Names each case by its own `name` member.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return TestName(info.param.name);
    }
};

}  // namespace testsupport
