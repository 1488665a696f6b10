// The main window's own commands: page buttons, transfer target, SEND, GET, its panel events, and
// its branding.
#pragma once

#include <cstdint>

namespace ui {

class Window;

constexpr int kMainWidth = 790;
constexpr int kMainHeight = 548;

class MainCommands {
 public:
  explicit MainCommands(Window& window) : w_(window) {}

  int CBF_MAINP(int panel, int control, int event);
  int CBF_ButtonConnect(int panel, int control, int event);
  int CBF_ButtonPara(int panel, int control, int event);
  int CBF_SelectRAM(int panel, int control, int event);
  int CBF_SelectEEPROM(int panel, int control, int event);
  int CBF_SelectFILE(int panel, int control, int event);
  int CBF_ButtonSend(int panel, int control, int event);
  int CBF_ButtonGet(int panel, int control, int event);

  // Branding variant 1: title and contact labels, decoration colour and logo.
  void ApplyBranding();
  // A label on the main window; colours 0xRRGGBB, or kTransparent for the background.
  static constexpr int kTransparent = -1;
  void AddBrandingText(const char* text, int left, int top, int pointSize, int background, int textColor);

 private:
  void MarkTransferTarget();
  void TargetToggled(int control, std::uint16_t target);

  Window& w_;
};

}  // namespace ui
