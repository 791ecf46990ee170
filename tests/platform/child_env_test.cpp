/*
 * Variables are set in the test process and `env` is run with the environment from
 * without_program_secrets(). Each name must show up in the child's output only when
 * is_program_secret_variable rejects it. The cases pair withheld names with near misses that pass,
 * such as the same prefix without the underscore or with something in front.
 */
#include "platform/child_env.h"

#include <gtest/gtest.h>

#include "support/fake_tools.h"

namespace zorv::platform {
namespace {

TEST(ChildEnv, TheProgramsOwnConfigurationNeverReachesAChild) {
  struct Case {
    const char* name;
    bool reaches_child;
  };
  const Case cases[] = {
      {"GOOGLE_CLIENT_SECRET", false}, {"MONGODB_URI", false},    {"ZORV_INHOUSE_API_KEY", false},
      {"ZORV_SOMETHING_NEW", false},   {"GOOGLE_CLIENT_ID", true}, {"ZORVISH", true},
      {"MY_ZORV_VALUE", true},
  };
  std::vector<std::unique_ptr<testing::ScopedEnv>> set;
  // Each ScopedEnv is kept alive in the vector until the end of the test, so the variables stay
  // set while the child runs.
  for (const Case& c : cases) set.push_back(std::make_unique<testing::ScopedEnv>(c.name, "value-of-test"));

  ProcessSpec spec;
  spec.argv = {"env"};
  spec.env = without_program_secrets();
  auto out = run_process(spec);
  ASSERT_TRUE(out) << out.error().text;
  ASSERT_TRUE(out->success());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_program_secret_variable(c.name), !c.reaches_child);
    // A name counts as seen only at the start of a line and followed by "=", so it can't match
    // inside a longer name.
    const bool seen = out->stdout_text.find(std::string("\n") + c.name + "=") != std::string::npos ||
                      out->stdout_text.starts_with(std::string(c.name) + "=");
    EXPECT_EQ(seen, c.reaches_child);
  }
}

}  // namespace
}  // namespace zorv::platform
