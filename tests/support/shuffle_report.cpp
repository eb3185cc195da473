// Linked into every test program. When a run whose tests were shuffled fails, a test may have
// failed on what an earlier one left behind, and the order decides it: the last lines name the
// failed tests again with the seed and the command that runs the program in the same order.
#include <errno.h>  // program_invocation_name

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

class ShuffledRunReport final : public testing::EmptyTestEventListener {
public:
    // The seed moves on to the next repetition's when an iteration ends: it is taken at the start.
    void OnTestIterationStart(const testing::UnitTest& unit, int) override { seed_ = unit.random_seed(); }
    void OnTestIterationEnd(const testing::UnitTest& unit, int) override {
        if (!unit.Passed()) failedSeed_ = seed_;
    }
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        if (!GTEST_FLAG_GET(shuffle) || unit.Passed()) return;
        std::string failed;
        for (int i = 0; i < unit.total_test_suite_count(); ++i) {
            const testing::TestSuite* suite = unit.GetTestSuite(i);
            for (int j = 0; j < suite->total_test_count(); ++j) {
                const testing::TestInfo* test = suite->GetTestInfo(j);
                if (!test->result()->Failed()) continue;
                failed += failed.empty() ? "" : ", ";
                failed += std::string(test->test_suite_name()) + "." + test->name();
            }
        }
        if (unit.ad_hoc_test_result().Failed()) failed += failed.empty() ? "(outside any test)" : ", (outside any test)";
        const std::string filter = GTEST_FLAG_GET(filter);
        std::printf("\nShuffled run failed with seed %d: %s\nThe same order again: %s --gtest_shuffle "
                    "--gtest_random_seed=%d%s\n",
                    failedSeed_, failed.c_str(), program_invocation_name, failedSeed_,
                    filter == "*" ? "" : (" '--gtest_filter=" + filter + "'").c_str());
        std::fflush(stdout);
    }

private:
    int seed_ = 0;
    int failedSeed_ = 0;
};

[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ShuffledRunReport);
    return true;
}();

}  // namespace
