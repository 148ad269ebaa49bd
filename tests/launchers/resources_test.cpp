// Resolving shipped files against the resource directory.
#include "fucker/resources.hpp"
#include "launch_fixture.hpp"
#include "platform/executable.hpp"

namespace veltor::testing {
namespace {

TEST(Resources, ResolveAgainstTheExecutablesFolderByDefaultWithoutOpeningAnything) {
  framework::App app(framework::Context{}, std::make_unique<FakeEngine>(), {});
  auto dir = platform::executable_dir();
  ASSERT_TRUE(dir.ok());
  auto resolved = resolve_resource(app, "resources/sing-box/win/sing-box.exe", "no exe found");
  ASSERT_TRUE(resolved.ok());
  EXPECT_EQ(*resolved, *dir / "resources" / "sing-box" / "win" / "sing-box.exe");
  EXPECT_TRUE(resolved->is_absolute());

  // The argument text of a file that does not exist is its plain path all the same.
  auto text = resolve_resource_arg(app, "resources/main/no-such-file.txt", "no file found");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, (*dir / "resources" / "main" / "no-such-file.txt").string());
}

TEST_F(LaunchTest, ArgumentTextKeepsSpacesAndCyrillicWhole) {
  auto text = resolve_resource_arg(app(), "resources/main/list-discord.txt", "no exe found");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, install_dir_.string() + "/resources/main/list-discord.txt");
  EXPECT_NE(text->find("/Мои программы/Veltor Discord/"), std::string::npos);
}

}  // namespace
}  // namespace veltor::testing
