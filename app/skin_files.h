// The skin pictures (sup/*.dat, 24-bit BMP files written by app/tools/skingen at build time):
// names, sizes and the colours they are drawn in. No Qt here: the generator uses it too.
#pragma once

#include <array>
#include <cstdint>

namespace vantrel::skin {

struct TSkinFile {
  const char* Name;
  int Width;
  int Height;
};

// Main window background, nine-slice source: the top 130 rows hold the header (logo at the top
// left, 265 x 130 copied as it is); rows sh-30..sh the footer.
inline constexpr TSkinFile kFace{"Face.dat", 320, 220};
// Dialog background, nine-slice source: 40 header rows, 20 bottom rows.
inline constexpr TSkinFile kFace2{"Face2.dat", 120, 120};

inline constexpr std::array<TSkinFile, 26> kSkinFiles = {{
    kFace,
    kFace2,
    {"SupBtn1_1.dat", 120, 58},  // BtnAddImages up, hot, disabled
    {"SupBtn1_2.dat", 120, 58},
    {"SupBtn1_3.dat", 120, 58},
    {"SupBtn2_1.dat", 120, 58},  // BtnDelImages
    {"SupBtn2_2.dat", 120, 58},
    {"SupBtn2_3.dat", 120, 58},
    {"SupBtn3_1.dat", 90, 82},  // BtnPlay, play faces
    {"SupBtn3_2.dat", 90, 82},
    {"SupBtn3_3.dat", 90, 82},
    {"SupBtn5_1.dat", 90, 82},  // BtnPlay, stop faces (up, hot)
    {"SupBtn5_2.dat", 90, 82},
    {"SupBtn4_1.dat", 120, 36},  // BtnSave
    {"SupBtn4_2.dat", 120, 36},
    {"SupBtn4_3.dat", 120, 36},
    {"Lock.dat", 12, 36},        // ImageLock
    {"SupBtn6_1.dat", 33, 20},   // BtnSysMinSize up, hot
    {"SupBtn6_2.dat", 33, 20},
    {"SupBtn7_1.dat", 47, 20},   // main window BtnSysClose up, hot
    {"SupBtn7_2.dat", 47, 20},
    {"SupBtn8_1.dat", 47, 20},   // dialog BtnSysClose up, hot
    {"SupBtn8_2.dat", 47, 20},
    {"Process.dat", 271, 52},     // ImageProcess
    {"SupChecked_1.dat", 16, 16},  // CheckedMarkView
    {"SupChecked_2.dat", 16, 16},  // UncheckedMarkView
}};

// Colours as 0xRRGGBB.
inline constexpr uint32_t kTransparent = 0x808000;  // olive: transparent in button faces
inline constexpr uint32_t kBlue = 0x4A79A1;         // the theme blue (0xA1794A as 0xBBGGRR)
inline constexpr uint32_t kBlueDark = 0x2F5676;     // window border, header rule
inline constexpr uint32_t kBlueLight = 0x6C97BC;    // hot faces on the header
inline constexpr uint32_t kBody = 0xEEF3F8;         // window body
inline constexpr uint32_t kPanel = 0xDBE4ED;        // preview panel (0xEDE4DB as 0xBBGGRR)
inline constexpr uint32_t kWhite = 0xFFFFFF;

// Header and footer heights of the main window, and the dialogs' title strip.
inline constexpr int kMainHeader = 112;
inline constexpr int kMainFooter = 24;
inline constexpr int kDialogHeader = 32;

}  // namespace vantrel::skin
