// Where an installed program keeps its settings files: beside itself while it may write there,
// otherwise in the user's configuration folder, with the file dialogs and the record file in home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "settings/settings.h"
#include "temp_dir.h"

namespace {

// Sets an environment variable for the length of a test.
class EnvironmentValue {
 public:
  EnvironmentValue(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvironmentValue() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsLocation, ProgramDirectoryWhileWritableElseXdgConfigAndHome) {
  testsupport::TempDir dir;
  const auto home = dir / "home";
  const auto programDir = dir.path();
  // A program directory the program cannot write (even as root): one that is not there.
  const auto installed = dir / "usr-lib-ovantis";
  const struct {
    std::filesystem::path programDir;
    std::optional<std::string> xdg;
    std::filesystem::path settingsDir, userDir;
  } rows[] = {
      {programDir, (dir / "xdg").string(), programDir, programDir},
      {installed, std::nullopt, home / ".config" / "ovantis", home},
      {installed, "", home / ".config" / "ovantis", home},
      {installed, (dir / "xdg").string(), dir / "xdg" / "ovantis", home},
      {installed, "relative/config", home / ".config" / "ovantis", home},
  };
  EnvironmentValue homeValue("HOME", home.string());
  for (const auto& row : rows) {
    EnvironmentValue xdg("XDG_CONFIG_HOME", row.xdg);
    settings::Files files;
    settings::BuildPaths(files, row.programDir);
    const std::string where = row.programDir.string() + " " + row.xdg.value_or("(unset)");
    EXPECT_EQ(files.comSettingsPath, row.settingsDir / "ComSettings.cfg") << where;
    EXPECT_EQ(files.serverHistoryPath, row.settingsDir / "IPComboBox.cfg") << where;
    EXPECT_EQ(files.panelSettingsPath, row.settingsDir / "PanelSettings.cfg") << where;
    EXPECT_EQ(files.parameterFilePath, row.userDir) << where;
    EXPECT_EQ(files.recordDirectory, row.userDir) << where;
    EXPECT_TRUE(std::filesystem::is_directory(row.settingsDir)) << where;  // ready for the first save
  }
  EXPECT_FALSE(std::filesystem::exists(installed));
}

}  // namespace
