/*
 * Builds the window's objects, switches its left-hand pages, dims the controls around a sensor
 * transaction and tells the user how the sensor's RAM stands against its EEPROM. Callers bracket
 * work on the link with BusyDimming(1) and BusyDimming(0); the second call also refreshes what the
 * window says about RAM and unsent values. The RAM functions draw on link_.knowledge and keep no
 * state of their own. Pages and marker are reached through the handles in panels, so LoadPanels
 * has to come first.
 */
#include "window.h"

#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"

namespace ui {
namespace {

constexpr int kButtonShown = 0xC0C0C0;
constexpr int kButtonOther = 0xE0E0E0;

}  // namespace

// Members are built in the order window.h declares them, so observer_ exists before link_ takes
// its address and outlives it at destruction.
Window::Window()
    : observer_(*this),
      link_(&observer_),
      main(*this),
      connection(*this),
      parameters(*this),
      data(*this),
      graph(*this),
      recorder(*this),
      teach(*this),
      compare(*this),
      report(*this) {
  files.message = [](const std::string& title, const std::string& text) { platform::MessagePopup(title, text); };
}

Window::~Window() = default;

void Window::ShowPage(int page) {
  using platform::CtrlAttr;
  // Clearing all three buttons and panels first means no caller has to know which page was up.
  for (int b : {MAINP_CONNECTION_PAGE, MAINP_PARAMETER_PAGE, MAINP_RECORDER_PAGE})
    platform::SetCtrlAttribute(panels.mainp, b, CtrlAttr::ButtonColor, kButtonOther);
  platform::HidePanel(panels.interfacep);
  platform::HidePanel(panels.parap);
  platform::HidePanel(panels.recp);
  switch (page) {
    case PAGE_CONNECTION:
      platform::SetCtrlAttribute(panels.mainp, MAINP_CONNECTION_PAGE, CtrlAttr::ButtonColor, kButtonShown);
      // Both buttons are dimmed again each time the page is shown, whatever state they were left
      // in.
      platform::SetCtrlAttribute(panels.interfacep, INTERFACEP_ACCEPT, CtrlAttr::Dimmed, 1);
      platform::SetCtrlAttribute(panels.interfacep, INTERFACEP_CHANGE_BAUD, CtrlAttr::Dimmed, 1);
      platform::DisplayPanel(panels.interfacep);
      break;
    case PAGE_PARAMETERS:
      platform::SetCtrlAttribute(panels.mainp, MAINP_PARAMETER_PAGE, CtrlAttr::ButtonColor, kButtonShown);
      platform::DisplayPanel(panels.parap);
      break;
    case PAGE_RECORDER:
      platform::SetCtrlAttribute(panels.mainp, MAINP_RECORDER_PAGE, CtrlAttr::ButtonColor, kButtonShown);
      platform::DisplayPanel(panels.recp);
      break;
    default: break;
  }
}

void Window::BusyDimming(int on) {
  // Built on each call because the panel handles are only known once the panels are loaded.
  const struct {
    int panel, control;
  } controls[] = {
      {panels.mainp, MAINP_GO},         {panels.mainp, MAINP_SEND},
      {panels.mainp, MAINP_GET},        {panels.mainp, MAINP_RAM},
      {panels.mainp, MAINP_EEPROM},     {panels.mainp, MAINP_FILE},
      {panels.interfacep, INTERFACEP_TRY_TO_CONNECT}, {panels.interfacep, INTERFACEP_BAUD},
      {panels.recp, RECP_FILE_BUTTON},  {panels.recp, RECP_MODE},
      {panels.recp, RECP_START_TIMED},  {panels.recp, RECP_START_TRIGGERED},
  };
  for (const auto& c : controls)
    platform::SetCtrlAttribute(c.panel, c.control, platform::CtrlAttr::Dimmed, on);
  // Every transaction the user starts ends here: the marker follows what it showed of the sensor.
  if (on == 0) {
    ShowRamNotStored();
    parameters.MarkUnsentValues();
  }
  platform::ProcessSystemEvents();
}

void Window::ShowRamNotStored() {
  const auto& known = link_.knowledge;
  const bool told = known.RamStoredKnown();
  // Where it cannot be told, the marker says so in grey instead of saying nothing.
  platform::SetCtrlVal(panels.mainp, MAINP_RAM_NOT_STORED, told ? "RAM NOT STORED IN EEPROM" : "RAM VS EEPROM NOT KNOWN");
  platform::SetCtrlAttribute(panels.mainp, MAINP_RAM_NOT_STORED, platform::CtrlAttr::TextColor, told ? 0xC05000 : 0x606060);
  // Hidden only when the knowledge is certain and RAM matches EEPROM; RamNotStored() is asked only
  // when told is true.
  platform::SetCtrlAttribute(panels.mainp, MAINP_RAM_NOT_STORED, platform::CtrlAttr::Visible,
                             !told || known.RamNotStored() ? 1 : 0);
}

namespace {

// "POWER 800, POWER MODE 0, ..." for a message box.
std::string Values(const setup::ParameterSet& set) {
  std::string text;
  for (int i = 0; i < sensorlink::ParameterCount; ++i)
    text += (i ? ", " : "") + setup::ParameterLabel(i) + " " + std::to_string(set[static_cast<std::size_t>(i)]);
  return text;
}

}  // namespace

void Window::OfferToRestoreLostRam() {
  auto& known = link_.knowledge;
  if (link_.LastOutcome() != sensorlink::Outcome::Ok || !known.LostRam() || !known.Ram()) return;
  // A copy, so the values named in the question are the ones put on the page, even if the link's
  // knowledge changes meanwhile.
  const auto lost = *known.LostRam();
  if (!platform::ConfirmPopup("ATTENTION!", "This sensor's RAM lost values when its EEPROM was read: " + Values(lost) +
                                                ".\nSend them to its RAM again?")) {
    // Forgetting them makes the check at the top return early next time. This path skips
    // BusyDimming(0), so the marker is refreshed by hand.
    known.ForgetLostRam();
    ShowRamNotStored();
    return;
  }
  parameters.ShowOnPage(lost);
  // SendParameters takes no arguments, so the target is set in link_ beforehand and the user's own
  // choice put back afterwards.
  const auto target = link_.transferTarget;
  link_.transferTarget = sensorlink::TARGET_RAM;
  BusyDimming(1);
  link_.SendParameters();
  BusyDimming(0);
  link_.transferTarget = target;
}

void Window::TellIfRamLost(bool lostBefore) {
  const auto& known = link_.knowledge;
  // lostBefore keeps a loss that was already known from being announced again.
  if (lostBefore || !known.LostRam()) return;
  const auto& lost = *known.LostRam();
  parameters.ShowOnPage(lost);
  // Left is the lost value, right what RAM holds now: 800 lost and 750 held gives "POWER 750
  // instead of 800". With RAM unknown or no difference it stays empty and the message omits that
  // part.
  std::string taken;
  if (known.Ram())
    for (const auto& d : setup::Differences(lost, *known.Ram()))
      taken += (taken.empty() ? "" : ", ") + setup::ParameterLabel(d.word) + " " + std::to_string(d.right) +
               " instead of " + std::to_string(d.left);
  platform::MessagePopup("ATTENTION!", "Reading the EEPROM replaced the values in the sensor's RAM, and writing them back "
                                       "failed" + (taken.empty() ? "" : ": the sensor took " + taken) +
                                       ".\nThe RAM held: " + Values(lost) +
                                       ".\nThe parameter page shows these values again; SEND restores them.");
}

}  // namespace ui
