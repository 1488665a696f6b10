// The settings files, byte for byte, and their readers on hand-edited and damaged files.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "../support/app_fixture.h"
#include "platform/panels/combo.h"
#include "settings/settings.h"
#include "ui/connection_page.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

// Drives the window's panels and the settings functions against a program directory, then compares
// the bytes on disk, the control values and the popup log with what is expected. SetUp points the
// settings at programDir, so a test can plant a file there, call a loader and look at W() for the
// result. Saves start either from a commit event fired on a control or from a direct call.
// SettingsSaves builds on the same fixture and puts one entry point in front of three files, so
// that each of them goes through the same replacement and failure cases. Reading the popup log
// also empties it, so the expected counts depend on where the log was last taken.
class Settings : public AppTest {
 protected:
  // The base fixture is set up first. The server field is then made a combo box, which History
  // needs to read its items, and the port list is filled for the tests that pick a COM port by
  // value.
  void SetUp() override {
    AppTest::SetUp();
    UseSettingsIn(programDir.path());
    platform::Combo_NewComboBox(W().panels.interfacep, ui::INTERFACEP_SERVER);
    W().connection.FillComPortList();
  }
  // Returns the drop-down's items in index order, so the front element is the top entry. The
  // vector is sized from the item count first because the loop writes each name into an existing
  // element; a count of 0 gives an empty vector.
  std::vector<std::string> History() {
    int count = 0;
    platform::Combo_GetComboAttribute(W().panels.interfacep, ui::INTERFACEP_SERVER, platform::ComboAttr::ItemCount, count);
    std::vector<std::string> items(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      platform::Combo_GetValueFromIndex(W().panels.interfacep, ui::INTERFACEP_SERVER, i, items[i]);
    return items;
  }
  // Setting the text and firing the commit are two steps, as with a user typing and then
  // confirming. The tests rely on the commit to update the list and rewrite IPComboBox.cfg.
  void EnterServer(const std::string& name) {
    platform::SetCtrlVal(W().panels.interfacep, ui::INTERFACEP_SERVER, name);
    platform::FireCtrlEvent(W().panels.interfacep, ui::INTERFACEP_SERVER, platform::EVENT_COMMIT);
  }
  // Builds the expected bytes of one history entry: 100 bytes padded with NUL, then CR LF, 102 in
  // all. "alpha" gives 5 letters, 95 NULs and the line end.
  static std::string Record(const std::string& name) {
    std::string r(100, '\0');
    // The copy adds no terminator, so a name of 100 characters or more fills the field without any
    // NUL. The minimum keeps the copy within the 100 bytes.
    name.copy(r.data(), std::min<std::size_t>(name.size(), 100));
    return r + "\r\n";
  }
};

TEST_F(Settings, LinkSettingsAreWrittenAsFiveLines) {
  const int p = W().panels.interfacep;
  // Interface 1 is the choice that shows the server and TCP port fields, 0 the serial one (see
  // InterfaceChoiceShowsItsFields). The COM port and baud index are saved all the same.
  platform::SetCtrlVal(p, ui::INTERFACEP_INTERFACE, 1);
  platform::SetCtrlVal(p, ui::INTERFACEP_COM_PORT, 3);
  platform::SetCtrlVal(p, ui::INTERFACEP_BAUD, 4);
  platform::SetCtrlVal(p, ui::INTERFACEP_SERVER, "sensor.example");
  platform::SetCtrlVal(p, ui::INTERFACEP_TCP_PORT, "5000");
  platform::FireCtrlEvent(p, ui::INTERFACEP_ACCEPT, platform::EVENT_COMMIT);
  // The line order is the format: interface, COM port, baud index, server name, TCP port. The
  // reader has no keys to go by, only the position.
  EXPECT_EQ(programDir.read("ComSettings.cfg"), "1\r\n3\r\n4\r\nsensor.example\r\n5000\r\n");
  EXPECT_EQ(W().link().settings.serverName, "sensor.example");
  EXPECT_TRUE(PanelShown(W().panels.parap));
}

// Numbers may have blanks around them and a plus sign, so " +7 " reads as 7, while "COM3" reads as
// 0. Texts keep their blanks, so " 5000" stays as it is. Lines that are missing give 0 or an empty
// text. What follows a NUL or the length limit is dropped up to the line end, and the next line is
// still read as the next value.
TEST_F(Settings, LinkSettingsReaderTakesHandEditedFiles) {
  struct Row {
    const char* what;
    // A std::string rather than a C string, because one row holds a NUL in the middle; its length
    // of 15 is given explicitly so that the bytes behind the NUL are kept.
    std::string file;
    int interface, com, baud;
    // Null in the row with overlong lines, whose expected texts are built in the loop instead.
    const char* server;
    const char* port;
  } rows[] = {
      {"CR LF", "1\r\n3\r\n2\r\nhost\r\n5000\r\n", 1, 3, 2, "host", "5000"},
      {"LF and blanks", "  1\n +7 \n2\nhost name\n 5000\n", 1, 7, 2, "host name", " 5000"},
      {"COM3 is not a number", "0\nCOM3\n1\nh\n1\n", 0, 0, 1, "h", "1"},
      {"empty fifth line", "1\n1\n4\nhost\n\n", 1, 1, 4, "host", ""},
      {"missing lines", "1\n", 1, 0, 0, "", ""},
      {"NUL ends a text", std::string("1\n1\n1\nab\0cd\n80\n", 15), 1, 1, 1, "ab", "80"},
      {"long lines are cut", "1\n1\n1\n" + std::string(300, 'x') + "\n" + std::string(40, '9') + "\n", 1, 1, 1,
       nullptr, nullptr},
  };
  // The rows share one link object, so a value the loader left alone would show up from the row
  // before. "missing lines" follows a row with COM port 1, baud 4 and "host", and still expects 0,
  // 0 and empty texts.
  for (const auto& r : rows) {
    programDir.write("ComSettings.cfg", r.file);
    settings::LoadLinkSettings(W().files, W().link());
    EXPECT_EQ(W().link().settings.interface, r.interface) << r.what;
    EXPECT_EQ(W().link().settings.comPort, r.com) << r.what;
    EXPECT_EQ(W().link().settings.baudIndex, r.baud) << r.what;
    if (r.server) {
      EXPECT_EQ(W().link().settings.serverName, r.server) << r.what;
      EXPECT_EQ(W().link().settings.tcpPortText, r.port) << r.what;
    } else {
      // The limits are 255 characters for the server and 31 for the port. The port being all nines
      // shows that the 45 surplus x were skipped and not taken for the next line.
      EXPECT_EQ(W().link().settings.serverName, std::string(255, 'x')) << r.what;
      EXPECT_EQ(W().link().settings.tcpPortText, std::string(31, '9')) << r.what;
    }
    // Loading also fills the controls, so the page and the link settings must agree afterwards.
    EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_SERVER), W().link().settings.serverName) << r.what;
    EXPECT_EQ(Value(W().panels.interfacep, ui::INTERFACEP_INTERFACE), r.interface) << r.what;
  }
  // A missing file differs from an empty one: the numbers go to the defaults 0, 1, 1 instead of 0,
  // 0, 0, and the server name is left untouched.
  std::filesystem::remove(programDir / "ComSettings.cfg");
  W().link().settings.serverName = "kept";
  settings::LoadLinkSettings(W().files, W().link());
  EXPECT_EQ((std::vector<int>{W().link().settings.interface, W().link().settings.comPort, W().link().settings.baudIndex}),
            (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(W().link().settings.serverName, "kept");
}

TEST_F(Settings, ServerHistoryNewestFirstNoDuplicatesAtMostTen) {
  for (const char* n : {"alpha", "beta", "gamma"}) EnterServer(n);
  EXPECT_EQ(History(), (std::vector<std::string>{"gamma", "beta", "alpha"}));
  EXPECT_EQ(programDir.read("IPComboBox.cfg"), Record("gamma") + Record("beta") + Record("alpha"));
  // Committing a name already in the list moves it to the top; the others keep their relative
  // order.
  EnterServer("beta");
  EXPECT_EQ(History(), (std::vector<std::string>{"beta", "gamma", "alpha"}));
  // A commit in the server field also dims Accept.
  EXPECT_EQ(Dimmed(W().panels.interfacep, ui::INTERFACEP_ACCEPT), 1);
  // With alpha, beta and gamma this makes 14 different names. The ten newest are host10 down to
  // host1, so host0 falls out along with the three older names.
  for (int i = 0; i < 11; ++i) EnterServer("host" + std::to_string(i));
  EXPECT_EQ(History().size(), 10u);
  EXPECT_EQ(History().front(), "host10");
  EXPECT_EQ(History().back(), "host1");
  // Ten records of 102 bytes each.
  EXPECT_EQ(programDir.read("IPComboBox.cfg").size(), 1020u);
  EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_SERVER), "host10");  // the field keeps its text
}

// A second window started from the same program directory rewrites the file from its own list
// between this window's commits: a commit here keeps its names, the committed one on top.
TEST_F(Settings, ServerHistoryMergesWhatAnotherWindowCommitted) {
  const auto file = [](const std::vector<std::string>& names) {
    std::string bytes;
    for (const auto& n : names) bytes += Record(n);
    return bytes;
  };
  EnterServer("alpha");
  // Changes the file behind the window's back: its own list still holds only "alpha", so the other
  // two names can reach it only by being read from the file during the next commit.
  programDir.write("IPComboBox.cfg", file({"other2", "other1", "alpha"}));
  EnterServer("gamma");
  // The committed name comes first, then the file's names in the file's order. "alpha" is in both
  // the file and the window's list but appears once.
  EXPECT_EQ(History(), (std::vector<std::string>{"gamma", "other2", "other1", "alpha"}));
  EXPECT_EQ(programDir.read("IPComboBox.cfg"), file({"gamma", "other2", "other1", "alpha"}));

  // A name the other window moved is taken once, where this commit puts it.
  programDir.write("IPComboBox.cfg", file({"other3", "alpha", "gamma", "other2", "other1"}));
  // "other1" is last in the file and becomes first in the list; the four others follow in the
  // order the file gives them, not the order this window had.
  EnterServer("other1");
  EXPECT_EQ(History(), (std::vector<std::string>{"other1", "other3", "alpha", "gamma", "other2"}));

  // Ten at most, the newest kept; the field keeps what was typed.
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("host" + std::to_string(i));
  programDir.write("IPComboBox.cfg", file(ten));
  EnterServer("mine");
  std::vector<std::string> expected{"mine"};
  // "mine" takes one place, which leaves nine for host0 to host8, and host9 drops out. The names
  // this window listed before are gone too, as the file's names fill the remaining places.
  expected.insert(expected.end(), ten.begin(), ten.begin() + 9);
  EXPECT_EQ(History(), expected);
  EXPECT_EQ(programDir.read("IPComboBox.cfg"), file(expected));
  EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_SERVER), "mine");

  // Without a file (removed meanwhile) this window's own list is written.
  std::filesystem::remove(programDir / "IPComboBox.cfg");
  EnterServer("last");
  // The list was "mine" and host0 to host8. Putting "last" on top makes eleven, so host8 at the
  // end has to go.
  expected.insert(expected.begin(), "last");
  expected.pop_back();
  EXPECT_EQ(programDir.read("IPComboBox.cfg"), file(expected));
}

TEST_F(Settings, ServerHistoryReaderSkipsEmptyRecordsAndKeepsLongNames) {
  const std::string longName(100, 'n');
  // The empty record in the middle must neither end the reading nor become an item. The
  // 100-character name has no NUL behind it, so the reader has to stop at the field's width rather
  // than look for a terminator.
  programDir.write("IPComboBox.cfg", Record("first") + Record("") + Record(longName) + Record("last"));
  settings::LoadServerHistory(W().files, W().panels.interfacep, ui::INTERFACEP_SERVER);
  EXPECT_EQ(History(), (std::vector<std::string>{"first", longName, "last"}));
  // Entering a name of more than 100 characters keeps its first 100 in the record.
  EnterServer(std::string(120, 'z'));
  // The first 102 bytes are the newest record, since the committed name is written on top.
  EXPECT_EQ(programDir.read("IPComboBox.cfg").substr(0, 102), Record(std::string(100, 'z')));
}

TEST_F(Settings, ServerHistoryReaderSurvivesJunk) {
  std::string junk(50000, '\0');
  // One letter every seventh byte with NULs between them, for example 'a' at 0, 'h' at 7 and 'o'
  // at 14. There are no line ends where the records should have theirs.
  for (std::size_t i = 0; i < junk.size(); i += 7) junk[i] = static_cast<char>('a' + i % 26);
  programDir.write("IPComboBox.cfg", junk);
  settings::LoadServerHistory(W().files, W().panels.interfacep, ui::INTERFACEP_SERVER);
  // Only the limits are checked, as no particular names are expected from such a file: at most ten
  // items, none longer than a record's 100 bytes.
  EXPECT_LE(History().size(), 10u);
  for (const auto& item : History()) EXPECT_LE(item.size(), 100u);
}

TEST_F(Settings, WindowGeometryIsWrittenExactlyAndRestored) {
  const int w = W().panels.mainp;
  // The position is passed as top, left and the size as height, width, while the file lists left
  // before top and width before height. The four different numbers would reveal a swap.
  platform::SetPanelPos(w, 50, 100);
  platform::SetPanelSize(w, 548, 790);
  settings::SaveWindowGeometry(W().files, W().panels.mainp);
  EXPECT_EQ(programDir.read("PanelSettings.cfg"),
            "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n"
            "[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = 100\r\n"
            "MAINPANEL TOP = 50\r\nMAINPANEL WIDTH = 790\r\nMAINPANEL HEIGHT = 548\r\n\r\n");

  struct Row {
    const char* what;
    std::string file;
    // Three outcomes occur. {5, 5, 800, 560} means the file was refused as a whole, even if some
    // of its values were readable. {10, 40, 790, 548} replaces a position that is off the screen,
    // changing left as well even if only the top was bad. Otherwise the file's values apply, and a
    // missing width becomes 790 instead of keeping the current 800.
    std::vector<int> expected;  // left, top, width, height after loading
  } rows[] = {
      {"all values", "[GENERAL INFO]\nFILE TYPE: = \"Panel Settings\"\n[PANEL POSITION]\n"
                     "MAINPANEL FULLSCREEN = 0\nMAINPANEL LEFT = 30\nMAINPANEL TOP = 60\n"
                     "MAINPANEL WIDTH = 900\nMAINPANEL HEIGHT = 600\n", {30, 60, 900, 600}},
      {"missing width", "[GENERAL INFO]\nFILE TYPE: = \"Panel Settings\"\n[PANEL POSITION]\n"
                        "MAINPANEL FULLSCREEN = 0\nMAINPANEL LEFT = 30\nMAINPANEL TOP = 60\n"
                        "MAINPANEL HEIGHT = 600\n", {30, 60, 790, 600}},
      {"lower-case type", "[GENERAL INFO]\nFILE TYPE: = \"panel settings\"\n[PANEL POSITION]\n"
                          "MAINPANEL FULLSCREEN = 0\nMAINPANEL LEFT = 1\nMAINPANEL TOP = 2\n", {5, 5, 800, 560}},
      {"unreadable fullscreen", "[GENERAL INFO]\nFILE TYPE: = \"Panel Settings\"\n[PANEL POSITION]\n"
                                "MAINPANEL FULLSCREEN = x\nMAINPANEL LEFT = 1\n", {5, 5, 800, 560}},
      {"damaged to megabytes", "[GENERAL INFO]\nFILE TYPE: = \"Panel Settings\"\n[PANEL POSITION]\n"
                               "MAINPANEL FULLSCREEN = 0\nMAINPANEL LEFT = 1\nMAINPANEL TOP = 2\n" +
                                   std::string(2 << 20, 'x'),
       {5, 5, 800, 560}},
      {"off every screen", "[GENERAL INFO]\nFILE TYPE: = \"Panel Settings\"\n[PANEL POSITION]\n"
                           "MAINPANEL FULLSCREEN = 0\nMAINPANEL LEFT = -5000\nMAINPANEL TOP = -5000\n",
       {10, 40, 790, 548}},
      // A title bar above the top of the screen could not be grabbed.
      {"title bar off the screen", "[GENERAL INFO]\nFILE TYPE: = \"Panel Settings\"\n[PANEL POSITION]\n"
                                   "MAINPANEL FULLSCREEN = 0\nMAINPANEL LEFT = 200\nMAINPANEL TOP = 0\n",
       {10, 40, 790, 548}},
  };
  for (const auto& r : rows) {
    // Each row starts from a place and size that differ from the defaults, so that a refused file
    // can be told from one that led to the default geometry.
    platform::SetPanelPos(w, 5, 5);
    platform::SetPanelSize(w, 560, 800);  // the window is never smaller than 790 x 548
    programDir.write("PanelSettings.cfg", r.file);
    settings::LoadWindowGeometry(W().files, W().panels.mainp);
    std::vector<int> got(4);
    // Read in the order of the expected vectors, not in the argument order of SetPanelPos and
    // SetPanelSize.
    platform::GetPanelAttribute(w, platform::PanelAttr::Left, got[0]);
    platform::GetPanelAttribute(w, platform::PanelAttr::Top, got[1]);
    platform::GetPanelAttribute(w, platform::PanelAttr::Width, got[2]);
    platform::GetPanelAttribute(w, platform::PanelAttr::Height, got[3]);
    EXPECT_EQ(got, r.expected) << r.what;
  }

  // Negative positions are written with their sign.
  platform::SetPanelPos(w, -20, -300);
  settings::SaveWindowGeometry(W().files, W().panels.mainp);
  const std::string text = programDir.read("PanelSettings.cfg");
  // The line end belongs to the search text, so that the whole number is compared and not just its
  // beginning.
  EXPECT_NE(text.find("MAINPANEL LEFT = -300\r\n"), std::string::npos);
  EXPECT_NE(text.find("MAINPANEL TOP = -20\r\n"), std::string::npos);

  programDir.write("PanelSettings.cfg", "[GENERAL INFO]\nFILE TYPE: = \"Panel Settings\"\n[PANEL POSITION]\n"
                                        "MAINPANEL FULLSCREEN = 2\nMAINPANEL LEFT = 1\n");
  // FULLSCREEN 2 brings up the maximised state, where the normal window above was saved as 0.
  settings::LoadWindowGeometry(W().files, W().panels.mainp);
  int zoom = 0;
  platform::GetPanelAttribute(w, platform::PanelAttr::ZoomState, zoom);
  EXPECT_EQ(zoom, platform::ZOOM_MAXIMISED);
}

TEST_F(Settings, ParameterFileRoundTripAndRefusals) {
  // Gives each index its own value, up to 15000, so that a shifted or swapped line would show. The
  // next three lines then replace some of them: two mode codes that dim fields on loading, and the
  // largest 16-bit value.
  for (int i = 0; i < ParameterCount; ++i) W().link().parameters[i] = static_cast<std::uint16_t>(i * 1000);
  W().link().parameters[1] = 1;   // DYN
  W().link().parameters[8] = 3;   // EXT
  W().link().parameters[15] = 65535;
  W().parameters.WriteParameterPage(W().link().parameters);
  const auto file = programDir / "set.ini";
  // The file dialog takes its answer from this queue, so the answer must be queued before the call
  // that opens the dialog. With nothing queued the dialog counts as cancelled, which the end of
  // this test uses.
  platform::QueueFileSelectAnswer(2, file);
  settings::SaveParameterFile(W().files, W().link());
  std::string expected;
  char line[16];
  for (int i = 0; i < ParameterCount; ++i) {
    // Each value is right-aligned in ten columns, so 3000 gets six blanks in front. With CR LF and
    // the terminator that is 13 bytes, which fits the buffer of 16.
    std::snprintf(line, sizeof line, "%10u\r\n", static_cast<unsigned>(W().link().parameters[i]));
    expected += line;
  }
  EXPECT_EQ(programDir.read("set.ini"), expected);
  EXPECT_EQ(W().files.parameterFilePath, file);

  // Clears the values, the page and the dimming, so that everything checked after the load must
  // have come from the file.
  W().link().parameters = {};
  W().parameters.WriteParameterPage(W().link().parameters);
  W().parameters.ApplyParameterDimming();
  platform::QueueFileSelectAnswer(1, file);
  settings::LoadParameterFile(W().files, W().link());
  EXPECT_EQ(W().link().parameters[15], 65535);
  EXPECT_EQ(W().link().parameters[3], 3000);
  // A load fills the words meant for the frame as well as the parameters; the two must not drift
  // apart.
  EXPECT_EQ(W().link().frameParameterWords[15], 65535);
  EXPECT_EQ(Dimmed(W().panels.parap, ui::PARAP_POWER), 1);       // DYN loaded
  EXPECT_EQ(Dimmed(W().panels.parap, ui::PARAP_TEACH_VALUE), 1);  // EXT loaded

  // Hand-edited: LF, blanks around values, a trailing empty line.
  std::string edited;
  for (int i = 0; i < ParameterCount; ++i) edited += "  " + std::to_string(i + 1) + " \n";
  programDir.write("edited.ini", edited + "\n");
  platform::QueueFileSelectAnswer(1, programDir / "edited.ini");
  settings::LoadParameterFile(W().files, W().link());
  EXPECT_EQ(W().link().parameters[0], 1);
  EXPECT_EQ(W().link().parameters[15], 16);
  // One dialog each for the save and the two loads. A fourth entry would be an error message.
  // Taking the log here also empties it, so the loop below starts from zero.
  EXPECT_TRUE(platform::TakePopupLog().size() == 3);  // three dialogs, no message

  // Holds 1 to 16 from the edited file. A refused file must leave both arrays exactly like this,
  // with no values taken over from the lines before the bad one.
  const auto before = W().link().parameters;
  const auto frameBefore = W().link().frameParameterWords;
  // Covers too few values, NUL bytes, 65536 (one above the 16-bit range), a letter, a seventeenth
  // value and a negative one. Where a line is put in front of edited.substr(...), the first line
  // of the good file has been cut off, so the count stays right and only that line is at fault.
  // "+1" is refused here, although the link settings accept a plus sign.
  const std::string bad[] = {"1\n2\n3\n", std::string(16 * 3, '\0'), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n65536\n",
                             "a\n" + edited, edited + "17\n", "-1\n" + edited.substr(edited.find('\n') + 1),
                             // text far behind the values and the blank lines, a value line with more than a number
                             edited + std::string(80, '\n') + "junk\n",
                             "1" + std::string(80, ' ') + "2\n" + edited.substr(edited.find('\n') + 1),
                             "+1\n" + edited.substr(edited.find('\n') + 1)};
  for (const auto& content : bad) {
    programDir.write("bad.ini", content);
    platform::QueueFileSelectAnswer(1, programDir / "bad.ini");
    settings::LoadParameterFile(W().files, W().link());
    EXPECT_EQ(W().link().parameters, before);
    EXPECT_EQ(W().link().frameParameterWords, frameBefore);
    const auto log = platform::TakePopupLog();
    // The file dialog comes first and the message second, hence index 1 below.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].title, "ATTENTION!");
  }
  // Cancel changes nothing and says nothing.
  settings::LoadParameterFile(W().files, W().link());
  EXPECT_EQ(platform::TakePopupLog().size(), 1u);
  // A save that cannot write says so.
  platform::QueueFileSelectAnswer(2, programDir / "no-such-dir" / "x.ini");
  settings::SaveParameterFile(W().files, W().link());
  const auto log = platform::TakePopupLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].title, "ATTENTION!");
}

// The three settings files and what saves each: Accept, a server-name commit, closing the window.
struct SettingsSave {
  const char* file;
  bool box;  // a failure is shown in a box (the window stays); the closing window only on stderr
};
// The names serve three purposes: Save picks its action by them, the loops build paths from them,
// and Leftovers ignores them.
constexpr SettingsSave kSaves[] = {{"ComSettings.cfg", true}, {"IPComboBox.cfg", true}, {"PanelSettings.cfg", false}};

class SettingsSaves : public Settings {
 protected:
  // Runs the action that saves the given file; any name but the first two ends in the geometry
  // branch. The same server name is used each time, so repeated saves give the same bytes and can
  // be compared with an earlier result.
  void Save(const std::string& file) {
    if (file == "ComSettings.cfg") {
      platform::SetCtrlVal(W().panels.interfacep, ui::INTERFACEP_SERVER, "sensor.example");
      platform::FireCtrlEvent(W().panels.interfacep, ui::INTERFACEP_ACCEPT, platform::EVENT_COMMIT);
    } else if (file == "IPComboBox.cfg") {
      EnterServer("sensor.example");
    } else {
      settings::SaveWindowGeometry(W().files, W().panels.mainp);
    }
  }
  // Names in the program directory besides the resource and settings files: no temporary file
  // may stay behind.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    // Looks at the directory's own entries only, without descending into folders.
    for (const auto& e : std::filesystem::directory_iterator(programDir.path())) {
      const std::string name = e.path().filename().string();
      if (name != "OvantisV30.uir" &&
          std::none_of(std::begin(kSaves), std::end(kSaves), [&](const auto& s) { return name == s.file; }))
        names.push_back(name);
    }
    return names;
  }
};

TEST_F(SettingsSaves, ReplaceAFifoOrASymlinkInsteadOfWritingThroughIt) {
  // A directory of its own for the link's target, so that the target is not counted among the
  // leftovers in the program directory.
  const testsupport::TempDir elsewhere;
  for (const auto& save : kSaves) {
    const auto path = programDir / save.file;
    // An ordinary save first, to get the bytes that the later saves must reproduce.
    Save(save.file);
    const std::string written = programDir.read(save.file);
    ASSERT_FALSE(written.empty()) << save.file;

    // A FIFO: the old way opened it and hung for good without a reader. With a reader waiting,
    // a write through it would not hang but leave the FIFO in the file's place.
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer, and the read below
    // could block too.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Save(save.file);
    char byte;
    // A result of 0 means there is no writer, and -1 that nothing is there to read. Only 1 would
    // show that a byte went through the FIFO.
    EXPECT_LE(read(reader, &byte, 1), 0) << save.file << ": written into the FIFO";
    close(reader);
    // Asserted, so that a FIFO left in place ends the test instead of blocking the read below.
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << save.file;
    EXPECT_EQ(programDir.read(save.file), written) << save.file;

    // A symlink: the link is replaced, its target stays as it was.
    elsewhere.write("target", "someone else's file\n");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(elsewhere / "target", path);
    Save(save.file);
    EXPECT_EQ(elsewhere.read("target"), "someone else's file\n") << save.file;
    // symlink_status does not follow links, so a link left in place would be reported as a link
    // even though its target is a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << save.file;
    EXPECT_EQ(programDir.read(save.file), written) << save.file;
    EXPECT_TRUE(platform::TakePopupLog().empty()) << save.file;
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(SettingsSaves, FailedSavesKeepTheEarlierFileAndAreReported) {
  struct Failure {
    const char* what;
    // arrange makes the save fail and undo restores normal conditions. Both get the file's path,
    // which the disk limit has no use for.
    std::function<void(const std::filesystem::path&)> arrange, undo;
  } failures[] = {
      // A full disk: no file may grow beyond 4 bytes while the save runs.
      {"full disk",
       [](const std::filesystem::path&) {
         // Going over the file size limit raises SIGXFSZ, which ends the process by default. With
         // the signal ignored, the write fails with an error that the save can report.
         signal(SIGXFSZ, SIG_IGN);
         // Only the soft limit is lowered. The hard limit stays unlimited, so undo can raise the
         // soft one again without special rights.
         const rlimit small{4, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [](const std::filesystem::path&) {
         const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &none);
       }},
      // A folder in the file's place cannot be replaced by a file.
      {"folder in its place",
       [](const std::filesystem::path& p) {
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
         // A file inside keeps the folder from being removed as an empty directory, so it has to
         // survive the save.
         std::ofstream(p / "inside") << "earlier\r\n";
       },
       [](const std::filesystem::path& p) {
         EXPECT_TRUE(std::filesystem::is_directory(p));
         std::filesystem::remove_all(p);
       }},
  };
  for (const auto& failure : failures) {
    for (const auto& save : kSaves) {
      const auto path = programDir / save.file;
      programDir.write(save.file, "earlier\r\n");
      failure.arrange(path);
      Save(save.file);
      // The size limit holds for the whole process, so it is lifted before the test does anything
      // else with files.
      failure.undo(path);
      const std::string where = std::string(failure.what) + ", " + save.file;
      // In the folder case, undo has removed what stood at this path, so there is no earlier file
      // left to compare.
      if (std::string(failure.what) == "full disk") {
        EXPECT_EQ(programDir.read(save.file), "earlier\r\n") << where;
      }
      const auto log = platform::TakePopupLog();
      if (save.box) {
        ASSERT_EQ(log.size(), 1u) << where;
        EXPECT_EQ(log[0].title, "ATTENTION!") << where;
        // The box has to name the full path, not just say that something failed.
        EXPECT_NE(log[0].text.find(path.string()), std::string::npos) << where << ": " << log[0].text;
      } else {
        EXPECT_TRUE(log.empty()) << where;
      }
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << failure.what;
  }

  // At exit every file whose last save failed is named on standard error; one saved since is not.
  Save("IPComboBox.cfg");
  // The last undo removed this file, so the commit writes the window's own list: one name, one
  // record of 102 bytes. This success must clear the earlier failure before shutdown.
  ASSERT_EQ(programDir.read("IPComboBox.cfg").size(), 102u);
  // Capturing has to begin before ShutDown, which prints the names of the files that failed.
  testing::internal::CaptureStderr();
  W().ShutDown();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find((programDir / "ComSettings.cfg").string()), std::string::npos) << err;
  EXPECT_NE(err.find((programDir / "PanelSettings.cfg").string()), std::string::npos) << err;
  EXPECT_EQ(err.find("IPComboBox.cfg"), std::string::npos) << err;
}

TEST_F(Settings, ServerHistoryReaderStopsAtTheTenthName) {
  // Twelve names, then a 100 MB tail of empty records (sparse: it costs no disk).
  std::string names;
  for (int i = 0; i < 12; ++i) names += Record("host" + std::to_string(i));
  programDir.write("IPComboBox.cfg", names);
  // Growing the file fills it with NUL bytes, which the reader sees as empty records behind the
  // 1224 bytes of names.
  std::filesystem::resize_file(programDir / "IPComboBox.cfg", 100u << 20);
  rusage before{}, after{};
  // ru_maxrss is a peak that never goes down, so the difference between the two readings is what
  // loading added to it. The limit of 20 * 1024 kB is a fifth of the file's size.
  getrusage(RUSAGE_SELF, &before);
  settings::LoadServerHistory(W().files, W().panels.interfacep, ui::INTERFACEP_SERVER);
  getrusage(RUSAGE_SELF, &after);
  std::vector<std::string> expected;
  // The file's order counts, so host0 to host9 are kept and host10 and host11 are left out.
  for (int i = 0; i < 10; ++i) expected.push_back("host" + std::to_string(i));
  EXPECT_EQ(History(), expected);
  // Peak memory (kB) did not grow by anything like the file's size.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 20 * 1024);
}

TEST_F(Settings, ConnectionPageEditsDimAcceptAndBaudChange) {
  struct Row {
    int control;
    // Expected dimming after a commit in the control. All five dim Accept, but only the interface
    // and the COM port also dim the baud change button.
    int accept, change;
  } rows[] = {{ui::INTERFACEP_INTERFACE, 1, 1}, {ui::INTERFACEP_COM_PORT, 1, 1},
              {ui::INTERFACEP_BAUD, 1, 0}, {ui::INTERFACEP_SERVER, 1, 0}, {ui::INTERFACEP_TCP_PORT, 1, 0}};
  const int p = W().panels.interfacep;
  for (const auto& r : rows) {
    // Both buttons are enabled again for each row, so the state checked afterwards comes from that
    // row's event alone.
    platform::SetCtrlAttribute(p, ui::INTERFACEP_ACCEPT, platform::CtrlAttr::Dimmed, 0);
    platform::SetCtrlAttribute(p, ui::INTERFACEP_CHANGE_BAUD, platform::CtrlAttr::Dimmed, 0);
    platform::FireCtrlEvent(p, r.control, platform::EVENT_COMMIT);
    EXPECT_EQ(Dimmed(p, ui::INTERFACEP_ACCEPT), r.accept) << r.control;
    EXPECT_EQ(Dimmed(p, ui::INTERFACEP_CHANGE_BAUD), r.change) << r.control;
  }
}

TEST_F(Settings, InterfaceChoiceShowsItsFields) {
  const int p = W().panels.interfacep;
  auto visible = [p](int c) {
    // Starts at -1, so that a query that set nothing would match neither expected value.
    int v = -1;
    platform::GetCtrlAttribute(p, c, platform::CtrlAttr::Visible, v);
    return v;
  };
  for (int interface : {1, 0}) {
    platform::SetCtrlVal(p, ui::INTERFACEP_INTERFACE, interface);
    platform::FireCtrlEvent(p, ui::INTERFACEP_INTERFACE, platform::EVENT_COMMIT);
    // The commit alone changes the link's interface; Accept is not needed for that.
    EXPECT_EQ(W().link().settings.interface, interface);
    // The serial fields and the network fields exclude each other: interface 0 gives 1 for the
    // first group and 0 for the second, interface 1 the reverse.
    const int serial = interface == 0 ? 1 : 0;
    EXPECT_EQ(visible(ui::INTERFACEP_COM_PORT), serial);
    EXPECT_EQ(visible(ui::INTERFACEP_BAUD), serial);
    EXPECT_EQ(visible(ui::INTERFACEP_CHANGE_BAUD), serial);
    EXPECT_EQ(visible(ui::INTERFACEP_SERVER), 1 - serial);
    EXPECT_EQ(visible(ui::INTERFACEP_TCP_PORT), 1 - serial);
  }
  platform::SetCtrlVal(p, ui::INTERFACEP_ID, "Line 3, sensor A");
  platform::FireCtrlEvent(p, ui::INTERFACEP_ID, platform::EVENT_COMMIT);
  // The identification committed on the connection page also appears on the recording panel.
  EXPECT_EQ(Status(W().panels.recp, ui::RECP_ID), "Line 3, sensor A");
}

TEST_F(Settings, ComPortListNamesTheDevices) {
  std::string label;
  platform::SetCtrlVal(W().panels.interfacep, ui::INTERFACEP_COM_PORT, 17);
  platform::GetCtrlVal(W().panels.interfacep, ui::INTERFACEP_COM_PORT, label);
  // rfind with position 0 tests for a prefix, so the label may go on after the device name. The
  // control's value stays the plain number 17.
  EXPECT_EQ(label.rfind("COM17  /dev/ttyUSB0", 0), 0u) << label;
  EXPECT_EQ(Value(W().panels.interfacep, ui::INTERFACEP_COM_PORT), 17);
}

}  // namespace
